// Editing an automaton in memory.
#include "ops/edit.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "ops/reach.h"
#include "ops/supcon.h"
#include "store/invariants.h"

namespace {

// The sign is tested before the cast, since a negative number cast to size_t would become huge.
// all_states (-2) is therefore never below the count.
bool below_count(const state_array& states, int32_t state) {
  return state >= 0 && static_cast<std::size_t>(state) < states.size();
}

// The order of the triple logs: state, then event, then target. merge_sorted needs both of its
// inputs sorted by the same order it is given.
bool by_state_event_target(const triple_entry& a, const triple_entry& b) {
  if (a.from != b.from) return a.from < b.from;
  if (a.event != b.event) return a.event < b.event;
  return a.to < b.to;
}

// Merges an ascending run of new entries into a sorted list in one pass, so
// a "*" over millions of states costs one merge, not one insertion each.
template <class T, class Less>
void merge_sorted(std::vector<T>& list, const std::vector<T>& run, Less less) {
  std::vector<T> merged;
  merged.reserve(list.size() + run.size());
  // An entry in both inputs comes out once: list {1, 4} and run {0, 1, 2} give {0, 1, 2, 4}. The
  // output needs its own vector because set_union may not write over its inputs.
  std::set_union(list.begin(), list.end(), run.begin(), run.end(), std::back_inserter(merged),
                 less);
  list.swap(merged);
}

// Every state below `count`, ascending.
state_list first_states(int32_t count) {
  state_list all(static_cast<std::size_t>(count));
  for (int32_t s = 0; s < count; ++s) all[static_cast<std::size_t>(s)] = s;
  return all;
}

// (state, event, target) for every state below `count`, ascending.
triple_list triples_for_states(int32_t count, uint16_t event, int32_t target) {
  triple_list run(static_cast<std::size_t>(count));
  for (int32_t s = 0; s < count; ++s) run[static_cast<std::size_t>(s)] = {s, event, target};
  return run;
}

int32_t count_of(const state_array& states) { return static_cast<int32_t>(states.size()); }

void clear_timer_data(des_state& s) {
  s.has_origin = false;
  s.origin = 0;
  s.has_timers = false;
  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
  std::vector<timer_entry>().swap(s.timers);
}

// Numbers that name no existing state are passed over without a log entry, so this adds only real
// states to log.deleted.
void log_deletions(const state_array& states, edit_log& log, const std::vector<int32_t>& deleted) {
  for (int32_t s : deleted)
    if (below_count(states, s)) insert_state(log.deleted, s);
}

// 0 means that nothing is to be recoded: no new initial state was asked for, or the one asked for
// is deleted or outside the array.
int32_t kept_initial(const state_array& states, const edit_log& log, int32_t new_initial) {
  return new_initial != 0 && is_kept_state(states, log.deleted, new_initial) ? new_initial : 0;
}

// The stages that need nothing but the state array, shared by TDS and ADS. Marks run before
// unmarks and additions before deletions, so a state or transition named in both lists ends up
// unmarked or removed.
template <class A>
void apply_common_stages(A& automaton, const edit_script& script, edit_log& log) {
  state_array& states = automaton.states;
  // Taken before the marks, which may already grow the array. With 3 states loaded, marking state
  // 5 makes 6, yet an added "*" transition still starts only from states 0 to 2.
  const int32_t load_count = count_of(states);
  for (int32_t s : script.marks) mark_edit_state(states, log, s);
  for (int32_t s : script.unmarks) unmark_edit_state(states, log, s);
  for (const edit_transition& t : script.added) add_edit_transition(states, load_count, log, t);
  for (const edit_transition& t : script.removed) delete_edit_transition(states, log, t);
}

}  // namespace

// Growing to state 5 from 3 states makes 6, filling in 3 and 4 as well. The resize may move the
// array, so a reference to a state taken earlier must not be used afterwards.
void grow_edit_states(state_array& states, int32_t s) {
  if (s < 0 || static_cast<std::size_t>(s) < states.size()) return;
  const std::size_t count = static_cast<std::size_t>(s) + 1;
  // Thrown before the resize, so the array is unchanged when the memory is refused.
  if (!can_allocate(count, sizeof(des_state))) throw std::bad_alloc();
  states.resize(count);
}

// --- Marker states ------------------------------------------------------------

void mark_edit_state(state_array& states, edit_log& log, int32_t state) {
  if (state == all_states) {
    for (des_state& s : states) s.status |= marked_flag;
    merge_sorted(log.marked, first_states(count_of(states)), std::less<int32_t>());
    return;
  }
  if (state < 0) return;
  // Marking a state beyond the count creates it; unmark_edit_state refuses such a state instead.
  grow_edit_states(states, state);
  states[static_cast<std::size_t>(state)].status |= marked_flag;
  insert_state(log.marked, state);
}

bool unmark_edit_state(state_array& states, edit_log& log, int32_t state) {
  if (state == all_states) {
    for (des_state& s : states) s.status = static_cast<uint16_t>(s.status & ~marked_flag);
    merge_sorted(log.unmarked, first_states(count_of(states)), std::less<int32_t>());
    return true;
  }
  // Also turns away negative numbers other than all_states, which was handled above.
  if (!below_count(states, state)) return false;
  states[static_cast<std::size_t>(state)].status &= static_cast<uint16_t>(~marked_flag);
  insert_state(log.unmarked, state);
  return true;
}

// --- Transitions ----------------------------------------------------------------

void add_edit_transition(state_array& states, int32_t load_count, edit_log& log,
                         const edit_transition& t) {
  // Refused before anything grows, so such an entry leaves neither a new state nor a log entry.
  if (t.target < 0 || (t.source < 0 && t.source != all_states)) return;
  grow_edit_states(states, t.source == all_states ? 0 : t.source);
  grow_edit_states(states, t.target);
  if (t.source != all_states) {
    insert_tran(states[static_cast<std::size_t>(t.source)].trans, t.event, t.target);
    insert_triple(log.trans_added, t.source, t.event, t.target);
    return;
  }
  // States made during this run are not among "every state".
  const int32_t existing = std::min(load_count, count_of(states));
  // With 4 states loaded and target 6, the array has grown to 7 but only states 0 to 3 get the
  // transition. The log takes one triple for each of those, not a "*" entry.
  for (int32_t s = 0; s < existing; ++s)
    insert_tran(states[static_cast<std::size_t>(s)].trans, t.event, t.target);
  merge_sorted(log.trans_added, triples_for_states(existing, t.event, t.target),
               by_state_event_target);
}

int32_t illegal_deletion_state(const state_array& states, const edit_transition& t) {
  // "*" is tested as state 0, so it is legal only if the array has a state at all. The source is
  // tested first: with 3 states, 5 to 7 reports 5.
  const int32_t source = t.source == all_states ? 0 : t.source;
  if (!below_count(states, source)) return source;
  if (!below_count(states, t.target)) return t.target;
  return -1;
}

bool delete_edit_transition(state_array& states, edit_log& log, const edit_transition& t) {
  if (illegal_deletion_state(states, t) != -1) return false;
  if (t.source != all_states) {
    delete_tran(states[static_cast<std::size_t>(t.source)].trans, t.event, t.target);
    insert_triple(log.trans_deleted, t.source, t.event, t.target);
    return true;
  }
  // Unlike an added "*", this covers states made during the run too. One triple is logged for
  // every state, whether or not it carried the transition.
  for (des_state& s : states) delete_tran(s.trans, t.event, t.target);
  merge_sorted(log.trans_deleted, triples_for_states(count_of(states), t.event, t.target),
               by_state_event_target);
  return true;
}

// --- Side lists and forcible events ------------------------------------------------

void cut_side_list(tds& automaton) {
  prune_event_list(automaton.forcible, used_events(automaton.states));
}

// Merges the labels in use into the bounds in one pass, then prunes. This relies on both lists
// ascending. Bounds for 1 and 5 with labels 1 and 3 in use become 1, 3, 5, and the prune then
// drops 5.
void cut_side_list(ads& automaton, bool transitions_edited) {
  const event_list used = used_events(automaton.states);
  if (transitions_edited) {
    time_bound_list merged;
    merged.reserve(automaton.bounds.size() + used.size());
    auto b = automaton.bounds.begin();
    for (uint16_t label : used) {
      for (; b != automaton.bounds.end() && b->event < label; ++b) merged.push_back(*b);
      // The existing bound is not copied yet: b stays on it, and either the inner loop for a later
      // label or the final insert copies it, once.
      if (b != automaton.bounds.end() && b->event == label) continue;
      merged.push_back(time_bound{label, 0, static_cast<uint16_t>(max_time_bound), 0});
    }
    merged.insert(merged.end(), b, automaton.bounds.end());
    automaton.bounds.swap(merged);
  }
  // Runs in both cases. Without edited transitions bounds can only be dropped here, so a label the
  // file left without a bound stays without one.
  prune_time_bounds(automaton.bounds, used);
}

void edit_forcible(tds& automaton, edit_log& log, const std::vector<uint16_t>& added,
                   const std::vector<uint16_t>& deleted) {
  // The log takes the request as given, tick included, although tick is skipped below.
  log.forcible_added.insert(log.forcible_added.end(), added.begin(), added.end());
  log.forcible_deleted.insert(log.forcible_deleted.end(), deleted.begin(), deleted.end());
  for (uint16_t label : added)
    if (label != tick_event) insert_event(automaton.forcible, label);
  // Deletions come after additions, so a label in both lists ends up not forcible.
  for (uint16_t label : deleted) remove_event(automaton.forcible, label);
}

void edit_forcible(ads& automaton, edit_log& log, const std::vector<uint16_t>& added,
                   const std::vector<uint16_t>& deleted) {
  log.forcible_added.insert(log.forcible_added.end(), added.begin(), added.end());
  log.forcible_deleted.insert(log.forcible_deleted.end(), deleted.begin(), deleted.end());
  // Label 0 can reach an ADS only from a file made elsewhere; as tick it
  // cannot preempt itself, so it never becomes forcible here either.
  std::vector<uint16_t> forcible;
  for (uint16_t label : added)
    if (label != tick_event) forcible.push_back(label);
  // The flags are kept in the bounds, not in a list of their own. This is why the script runs
  // cut_side_list first: after edited transitions each label in use has a bound to carry the flag.
  set_forcible_flags(automaton.bounds, forcible, 1);
  set_forcible_flags(automaton.bounds, deleted, 0);
}

// --- Vocal outputs and time bounds ------------------------------------------------

void apply_uniform_outputs(state_array& states, const pair_list& uniform) {
  if (uniform.empty()) return;
  for (des_state& s : states) {
    // The old output is read once, so pairs do not chain: with (0, 10) and (10, 0) a state at 0
    // becomes 10 and stays there, which lets two outputs trade places.
    const int32_t old = static_cast<int32_t>(vocal_field(s));
    // Needs the pairs sorted by old output. Of (10, 11) and (10, 12) the first is found, so output
    // 10 becomes 11.
    auto pair = std::lower_bound(uniform.begin(), uniform.end(), old,
                                 [](const pair_entry& p, int32_t v) { return p.first < v; });
    if (pair != uniform.end() && pair->first == old)
      set_vocal_field(s, static_cast<unsigned>(pair->second));
  }
}

void edit_uniform_outputs(state_array& states, edit_log& log,
                          const std::vector<pair_entry>& pairs) {
  for (const pair_entry& p : pairs)
    if (!illegal_output(p.first) && !illegal_output(p.second) && p.first >= 0 && p.second >= 0)
      insert_pair(log.uniform, p.first, p.second);
  // Applies the whole uniform log, not just the new pairs, so a second call would apply the first
  // call's pairs again. The script makes one call with all its pairs.
  apply_uniform_outputs(states, log.uniform);
}

void set_edit_output(state_array& states, edit_log& log, int32_t state, uint16_t output) {
  if (state < 0 || illegal_output(output)) return;
  // An output for a state beyond the count creates that state, as marking does.
  grow_edit_states(states, state);
  set_vocal_field(states[static_cast<std::size_t>(state)], output);
  insert_pair(log.outputs, state, output);
}

void set_edit_bound(ads& automaton, edit_log& log, const edit_bound& bound) {
  // A controllable label has no upper limit of its own: a request for [2, 5] is stored as [2,
  // 1000]. For other labels the upper bound is taken as given.
  const uint16_t upper = is_controllable(bound.event) ? static_cast<uint16_t>(max_time_bound)
                                                      : bound.upper;
  auto at = std::lower_bound(automaton.bounds.begin(), automaton.bounds.end(), bound.event,
                             [](const time_bound& b, uint16_t l) { return b.event < l; });
  if (at != automaton.bounds.end() && at->event == bound.event) {
    // Only the two limits are written, so the forcible flag set by the earlier stage survives.
    at->lower = bound.lower;
    at->upper = upper;
  } else {
    // A label in use whose bound the file lacked: it gets the bound asked for.
    automaton.bounds.insert(at, time_bound{bound.event, bound.lower, upper, 0});
  }
  log.bounds_changed.push_back(bound.event);
}

// --- Deleting states ------------------------------------------------------------

bool is_kept_state(const state_array& states, const state_list& deleted, int32_t state) {
  return below_count(states, state) && !has_state(deleted, state);
}

// Comparing sizes is enough only while `deleted` has no repeats and names existing states;
// log_deletions filters out the numbers outside the array.
bool has_kept_state(const state_array& states, const state_list& deleted) {
  return deleted.size() < states.size();
}

void drop_deleted_states(state_array& states, const state_list& deleted) {
  check_states(deleted);
  if (deleted.empty()) return;
  // A deleted state keeps no transition, and no transition enters one.
  std::vector<uint8_t> gone(states.size(), 0);
  // One byte per state makes the test for each transition a single lookup instead of a search in
  // the deleted list.
  for (int32_t d : deleted)
    if (below_count(states, d)) gone[static_cast<std::size_t>(d)] = 1;
  for (std::size_t s = 0; s < states.size(); ++s) {
    std::vector<des_tran>& trans = states[s].trans;
    if (gone[s]) {
      // The state itself stays in the array, with its status; erasing it would shift the numbers
      // that other transitions point to.
      trans.clear();
      continue;
    }
    trans.erase(std::remove_if(trans.begin(), trans.end(),
                               [&](const des_tran& t) {
                                 // The range is tested before `gone` is indexed; a transition
                                 // whose target lies outside the array is left alone.
                                 return t.target >= 0 &&
                                        static_cast<std::size_t>(t.target) < gone.size() &&
                                        gone[static_cast<std::size_t>(t.target)] != 0;
                               }),
                trans.end());
  }
}

void cut_trailing_states(state_array& states, int32_t initial) {
  if (states.empty()) return;
  // reached_flag serves as scratch here. Flags left from earlier work would keep unreached states
  // from being cut, so they are cleared first, and cleared again at the end.
  for (des_state& s : states) s.status &= static_cast<uint16_t>(~reached_flag);
  states[0].status |= reached_flag;
  mark_reached(states, 0);
  // The second walk adds to the flags of the first, so a state stays if either start reaches it.
  // It is skipped when state 0 already reaches `initial`.
  if (below_count(states, initial) && !(states[static_cast<std::size_t>(initial)].status & reached_flag)) {
    states[static_cast<std::size_t>(initial)].status |= reached_flag;
    mark_reached(states, initial);
  }
  // A state some transition enters stays, so that no transition is left
  // pointing past the end of the array. Cut states have no transitions, so
  // the entered set does not change while cutting.
  std::vector<bool> entered(states.size(), false);
  for (const des_state& s : states)
    for (const des_tran& t : s.trans)
      if (below_count(states, t.target)) entered[static_cast<std::size_t>(t.target)] = true;
  std::size_t n = states.size();
  // Only the tail is cut, as every remaining state must keep its number. With 6 states, 4 and 5
  // bare and 3 marked, 4 states remain, even if state 2 is bare. State 0 carries the reached flag,
  // so the loop stops there at the latest.
  while (n > 0) {
    const des_state& s = states[n - 1];
    if ((s.status & reached_flag) || is_vocal(s) || is_marked(s) || !s.trans.empty() ||
        entered[n - 1])
      break;
    --n;
  }
  states.resize(n);
  for (des_state& s : states) s.status &= static_cast<uint16_t>(~reached_flag);
}

void delete_edit_states(tds& automaton, edit_log& log, const std::vector<int32_t>& deleted,
                        int32_t new_initial) {
  log_deletions(automaton.states, log, deleted);
  // Works from the log, which holds only existing states, rather than from the raw request.
  drop_deleted_states(automaton.states, log.deleted);
  cut_trailing_states(automaton.states, kept_initial(automaton.states, log, new_initial));
  // The side list is cut last, because a label may have lost its last transition with the deleted
  // states. The whole sequence also runs for an empty `deleted`, so useless trailing states go
  // even then.
  cut_side_list(automaton);
}

void delete_edit_states(ads& automaton, edit_log& log, const std::vector<int32_t>& deleted,
                        int32_t new_initial) {
  log_deletions(automaton.states, log, deleted);
  drop_deleted_states(automaton.states, log.deleted);
  cut_trailing_states(automaton.states, kept_initial(automaton.states, log, new_initial));
  // False because nothing was added in this stage: no label can need a new bound, bounds can only
  // fall out of use.
  cut_side_list(automaton, false);
}

// Swaps the two records, then renames targets to match. With initial 3, a transition into 3 now
// enters 0 and one into 0 now enters 3.
void recode_initial(state_array& states, int32_t initial) {
  if (initial == 0 || !below_count(states, initial)) return;
  std::swap(states[0], states[static_cast<std::size_t>(initial)]);
  for (des_state& s : states) {
    bool changed = false;
    for (des_tran& t : s.trans) {
      if (t.target == 0) {
        t.target = initial;
        // The else below matters: a target just renamed from 0 to `initial` must not be turned
        // back.
        changed = true;
      } else if (t.target == initial) {
        t.target = 0;
        changed = true;
      }
    }
    // Renaming can break the order: targets 0 and 2 on the same event become 3 and 2 when initial
    // is 3. Lists without a renamed target are still sorted and are left alone.
    if (changed) std::sort(s.trans.begin(), s.trans.end(), tran_less);
  }
}

// --- The last stages and the whole script ------------------------------------------

void finish_edit(tds& automaton, int32_t load_count, edit_log& log, int32_t new_initial,
                 bool reach) {
  // Recoding comes before the reach, so that the reach sees the chosen state as state 0. The state
  // survived the trailing cut because the cut was given the same number.
  recode_initial(automaton.states, kept_initial(automaton.states, log, new_initial));
  if (reach) {
    reach_tds(automaton.states, automaton.forcible);
    log.reach = true;
  }
  // Compared after the cut and the reach: a TDS grown from 4 to 6 states and cut back to 4 keeps
  // its timer data. A count above load_count also means that state 0 exists.
  if (count_of(automaton.states) > load_count) clear_timer_data(automaton.states[0]);
}

// The load count is taken only to match the TDS form; no timer data are cleared for an ADS.
void finish_edit(ads& automaton, int32_t, edit_log& log, int32_t new_initial, bool reach) {
  recode_initial(automaton.states, kept_initial(automaton.states, log, new_initial));
  if (reach) {
    reach_ads(automaton.states, automaton.bounds);
    log.reach = true;
  }
}

void apply_edit_script(tds& automaton, const edit_script& script, edit_log& log) {
  // The checks and the load count come before the first stage, since the stages insert into sorted
  // lists and may grow the array.
  check_sorted(automaton.states);
  check_events(automaton.forcible);
  const int32_t load_count = count_of(automaton.states);
  apply_common_stages(automaton, script, log);
  cut_side_list(automaton);
  edit_forcible(automaton, log, script.forcible_added, script.forcible_deleted);
  // The uniform change comes before the single outputs, so an output given to one state is not
  // remapped by a pair.
  if (!script.uniform.empty()) edit_uniform_outputs(automaton.states, log, script.uniform);
  for (const pair_entry& p : script.outputs)
    set_edit_output(automaton.states, log, p.first, static_cast<uint16_t>(p.second));
  delete_edit_states(automaton, log, script.deleted, script.new_initial);
  finish_edit(automaton, load_count, log, script.new_initial, script.reach);
}

// The ADS form applies time bounds where the TDS form applies outputs; it does not read
// script.uniform or script.outputs.
void apply_edit_script(ads& automaton, const edit_script& script, edit_log& log) {
  check_sorted(automaton.states);
  check_bounds(automaton.bounds);
  const int32_t load_count = count_of(automaton.states);
  apply_common_stages(automaton, script, log);
  cut_side_list(automaton, script.transitions_edited);
  edit_forcible(automaton, log, script.forcible_added, script.forcible_deleted);
  // Entries are applied in order, so the last bound given for a label holds. A label that loses
  // its last transition in the next stage loses its bound there.
  for (const edit_bound& b : script.bounds) set_edit_bound(automaton, log, b);
  delete_edit_states(automaton, log, script.deleted, script.new_initial);
  finish_edit(automaton, load_count, log, script.new_initial, script.reach);
}
