// Supervisor reduction: merging supervisor states that exert the same control.
//
// A supervisor state x is characterised by E(x), the labels of its outgoing
// transitions, D(x), the labels it disables (control data), M(x), whether it
// is marked, and T(x), whether the plant state it tracks is marked. Two
// states may share a class when neither enables a label the other disables
// (and, when marking counts, equal T implies equal M), and when the same
// holds, recursively, for the states their common labels lead to. Classes
// are formed greedily in a fixed order of tests, so the result, its
// numbering and the lower bound `slb` are fully determined by the input.
//
// The same core serves Localize, which drops the marking rule and the lower
// bound and brings control data of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/core_status.h"
#include "store/model.h"

enum class reduce_mode { supreduce, localize };

// How a reduction ends (store/core_status.h): done; empty_operand (plant or
// supervisor has 0 states); own_result (a supervisor of one state and at
// most one transition); or refused: target_out_of_range (a target outside
// its automaton) and unreachable (a state off the spanning tree, or no
// plant move for it). A refusal carries its failure code, which the closing
// screen shows when no sentence explains it; a code of the supervisor is
// that of the plant plus supervisor_code_offset.
constexpr int reduce_bad_operand = 4;   // with target_out_of_range
constexpr int supervisor_code_offset = 10;
constexpr int reduce_unreachable = 40;  // with unreachable

// True for the ends that leave no result to file.
inline bool reduce_refused(core_status status) {
  return status == core_status::target_out_of_range || status == core_status::unreachable;
}

// Pseudo-events: a state without outgoing transitions gets a selfloop on a
// label private to it, so that it takes part in no test and its class still
// shows in the result. Labels from first_pseudo_event on never reach a file.
constexpr int32_t supervisor_pseudo_base = 1000;
constexpr int32_t plant_pseudo_base = 5000;
constexpr int32_t first_pseudo_event = 1000;

// An operand as the reduction sees it: per state, its transitions in stored
// order (CSR: state s owns entries start[s] .. start[s + 1]), a state without
// any carrying its pseudo-transition.
struct reduction_tran {
  int32_t event;
  int32_t target;
};
struct reduction_graph {
  int32_t states = 0;
  std::vector<uint8_t> marked;       // one per state
  std::vector<uint64_t> start;       // states + 1 entries
  std::vector<reduction_tran> trans;
};

// The working copy of an automaton: target_out_of_range when a target lies
// outside it.
core_status make_reduction_graph(const state_array& states, bool is_plant, reduction_graph& graph);

// Disabled labels per supervisor state, in the order of the control data.
struct disabled_table {
  std::vector<uint64_t> start;  // supervisor states + 1 entries
  std::vector<uint16_t> events;
};
// From control data: per state its labels in stored order; states beyond
// the control data have none.
void make_disabled_table(const state_array& control, int32_t states, disabled_table& table);

struct reduction {
  double ratio = 0;         // supervisor states / result states
  long slb = 0;             // lower bound estimate (Supreduce mode)
  int32_t result_states = 0;
  // The work of the merge attempts, failed ones included: pairs the wait
  // list assumed, or classes joined when attempts are decided on classes.
  // The classes do not depend on it; it tells how soon attempts that must
  // fail are given up.
  uint64_t steps = 0;  // of the merging only, not of the lower bound
  int failure_code = 0;  // of a refusal, else 0
  // The reduced automaton as the legacy file holds it: marks and, per state,
  // its labels below first_pseudo_event in the order written.
  state_array result;
};

// How the wait list answers "is this pair assumed already": `automatic`
// takes a bit per ordered pair while n * n bits are few enough, else a hash
// set that grows with the list.
enum class wait_membership { automatic, dense, hashed };

// How merge attempts are decided: `automatic` decides them on classes
// (congruence closure) on a deterministic supervisor, as Supcon gives, and
// by the wait list of pairs otherwise; `pairs` always by the wait list.
// Both give the same classes, in both modes.
enum class merge_method { automatic, pairs };

// Bytes that the lower bound may keep of the compatibility relation (1 bit
// per ordered pair of supervisor states). With the whole of it the bound is
// quick; above the budget it keeps rows up to it and computes the others
// again when needed, much more slowly. The bound does not depend on it.
// `automatic_lower_bound_budget` takes 2 GiB (the whole relation up to
// 131,072 states), or a quarter of the memory free when the bound starts if
// that is more.
constexpr std::size_t automatic_lower_bound_budget = ~std::size_t{0};
constexpr std::size_t least_lower_bound_budget = std::size_t{2} << 30;

// The result as an automaton of the model, taken out of `out`: each state's
// list sorted by label and then target, as reading the legacy file back
// gives it (a class that joins two targets under one label may hold them
// in the other order).
state_array result_automaton(reduction& out);

// The reduction of a supervisor over its plant with the given control data.
// Gives done (`out` filled), empty_operand, own_result or unreachable.
// Out of memory throws std::bad_alloc.
core_status reduce_supervisor(const reduction_graph& plant, const reduction_graph& supervisor,
                              const disabled_table& disabled, reduce_mode mode, reduction& out,
                              wait_membership membership = wait_membership::automatic,
                              merge_method method = merge_method::automatic,
                              std::size_t lower_bound_budget = automatic_lower_bound_budget);

// The working copies of plant and supervisor, for one reduction or more.
// The plant's states are released once copied, and the supervisor's too
// unless the end is own_result or empty_operand. Gives done, or the end
// that comes before the reduction starts, with `failure_code` set on a
// refusal.
core_status make_reduction_operands(state_array& plant, state_array& supervisor, reduction_graph& plant_graph,
                                    reduction_graph& supervisor_graph, int& failure_code);

// Supreduce on automata in memory (plant first), which it releases as it
// goes: the control data, then the reduction in Supreduce mode. On done
// `out` holds the result; on own_result the supervisor itself is the
// result (moved into out.result, ratio 1, slb its state count); on
// empty_operand ratio and slb are 0; on a refusal out.failure_code is set.
core_status supreduce(state_array& plant, state_array& supervisor, reduction& out);

// Control data for a reduction: one record per supervisor state, holding
// (label, 0) for every label that some plant state paired with it in the
// meet of plant and supervisor has and the meet state lacks. With `only`
// given, labels outside that list are left out. The DAT has initial word -1
// and no forced events.
void reduction_control_data(const state_array& plant, const state_array& supervisor,
                            const event_list* only, tds& control);
