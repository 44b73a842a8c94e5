// Editing an automaton in memory: every change is applied at once and
// logged as it was asked for.
//
// An edit runs in a fixed order of stages (marker states, transitions, the
// side list, forcible events, vocal outputs or time bounds, deleted states,
// recoding, reach); a script holds the entries of every stage in entry order,
// so the dialog, which applies each stage as the user finishes it, and a run
// that replays the script from the file come to the same automaton and log.
// The log is a record of requests: a change is logged even when the automaton
// already was that way.
#pragma once

#include <cstdint>
#include <vector>

#include "store/model.h"

// "*" in a state field: every state (marking, unmarking) or every state that
// existed at load (adding transitions) or every state (deleting transitions).
constexpr int32_t all_states = -2;
// Highest state number the editor accepts, and the highest transition end.
constexpr int32_t max_edit_state = max_template_states;

struct edit_log {
  state_list marked, unmarked, deleted;
  std::vector<uint16_t> forcible_added, forcible_deleted;  // entry order, repeats kept
  triple_list trans_added, trans_deleted;
  pair_list outputs;   // (state, output)
  pair_list uniform;   // (old output, new output)
  std::vector<uint16_t> bounds_changed;  // entry order, repeats kept
  bool reach = false;
};

struct edit_transition {
  int32_t source;  // all_states for "*"
  uint16_t event;
  int32_t target;
};

struct edit_bound {
  uint16_t event, lower, upper;
};

struct edit_script {
  std::vector<int32_t> marks, unmarks;  // all_states for "*"
  bool transitions_edited = false;      // the transition dialog was entered
  std::vector<edit_transition> added, removed;
  std::vector<uint16_t> forcible_added, forcible_deleted;
  std::vector<pair_entry> uniform;  // (old, new); never a value in 1..9
  std::vector<pair_entry> outputs;  // (state, output); never an output in 1..9
  std::vector<edit_bound> bounds;   // ADS
  std::vector<int32_t> deleted;
  int32_t new_initial = 0;  // 0: none
  bool reach = false;
};

// Grows the array to s + 1 states when s is not below its count; new states
// are silent, unmarked, without transitions or timer data. Throws bad_alloc
// when the memory for them cannot be had.
void grow_edit_states(state_array& states, int32_t s);

// --- Stages, each applied and logged ------------------------------------------

void mark_edit_state(state_array& states, edit_log& log, int32_t state);
// False for a state not below the count (nothing changes).
bool unmark_edit_state(state_array& states, edit_log& log, int32_t state);

void add_edit_transition(state_array& states, int32_t load_count, edit_log& log,
                         const edit_transition& t);
// The state number that makes a deletion illegal (source, else target, not
// below the count), or -1 when it is legal.
int32_t illegal_deletion_state(const state_array& states, const edit_transition& t);
// False (nothing changes) when the deletion is illegal.
bool delete_edit_transition(state_array& states, edit_log& log, const edit_transition& t);

// After the transitions: the side list follows the labels in use. An ADS
// whose transitions were edited first gets bounds [0, 1000] for every label
// in use that has none.
void cut_side_list(tds& automaton);
void cut_side_list(ads& automaton, bool transitions_edited);

// Added labels become forcible, then deleted ones stop being forcible.
void edit_forcible(tds& automaton, edit_log& log, const std::vector<uint16_t>& added,
                   const std::vector<uint16_t>& deleted);
void edit_forcible(ads& automaton, edit_log& log, const std::vector<uint16_t>& added,
                   const std::vector<uint16_t>& deleted);

// Each state whose output is the old value of a pair (the first such pair in
// (old, new) order) takes the new value; a state changes at most once.
void apply_uniform_outputs(state_array& states, const pair_list& uniform);
// Logs the pairs, then applies the uniform log.
void edit_uniform_outputs(state_array& states, edit_log& log,
                          const std::vector<pair_entry>& pairs);
void set_edit_output(state_array& states, edit_log& log, int32_t state, uint16_t output);
// 1..9 are not outputs a user may give.
inline bool illegal_output(long output) { return output >= 1 && output <= 9; }

void set_edit_bound(ads& automaton, edit_log& log, const edit_bound& bound);

// A state below the count and not in the deleted list.
bool is_kept_state(const state_array& states, const state_list& deleted, int32_t state);
// True when some state below the count is not deleted.
bool has_kept_state(const state_array& states, const state_list& deleted);

// Deleted states lose all their transitions, kept states their transitions
// into deleted states; every state keeps its number.
void drop_deleted_states(state_array& states, const state_list& deleted);
// Cuts off, from the last state backwards, each state that is not reached
// from state 0 or from `initial`, is silent, unmarked, without transitions and
// entered by no transition; stops at the first state that fails a test.
void cut_trailing_states(state_array& states, int32_t initial);
// Logs the deletions, drops them, cuts the trailing states and the side list.
// `new_initial` is kept from the cut when it names a kept state.
void delete_edit_states(tds& automaton, edit_log& log, const std::vector<int32_t>& deleted,
                        int32_t new_initial);
void delete_edit_states(ads& automaton, edit_log& log, const std::vector<int32_t>& deleted,
                        int32_t new_initial);
// State `initial` and state 0 trade numbers; every other state keeps its own.
void recode_initial(state_array& states, int32_t initial);

// The last stages: the new initial state (when it names a kept state)
// recoded to 0, the reach when asked for, and for a TDS grown beyond its
// `load_count` the timer data of state 0 cleared, since they describe the
// timed graph it no longer is.
void finish_edit(tds& automaton, int32_t load_count, edit_log& log, int32_t new_initial,
                 bool reach);
void finish_edit(ads& automaton, int32_t load_count, edit_log& log, int32_t new_initial,
                 bool reach);

// The whole script in stage order, on the automaton as loaded.
void apply_edit_script(tds& automaton, const edit_script& script, edit_log& log);
void apply_edit_script(ads& automaton, const edit_script& script, edit_log& log);
