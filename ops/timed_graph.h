// Timed graph: the timed transition graph (TDS) of an activity graph (ADS).
//
// A TTG state is an ATG state with one timer per transition of that state,
// in transition order, so its timer labels are those of its ATG state's
// transitions and only the values need keeping. While the graph is built the
// values of all states lie in one pool, state s's at value_start[s], beside
// flat per-state arrays (ATG state, status); a hash over (ATG state, values) finds
// the one existing state equal to a candidate, which is the state a scan of
// the states made for that ATG state would find, so the numbering is the
// breadth-first one: by number, successors in ascending transition order,
// `tick` last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/core_status.h"
#include "store/model.h"

// The update of a timer list on entering an ATG state with the
// transitions `trans` after the event `event` (0 for none): a timer whose
// label is gone is dropped, a new label gets its default timer, a kept label
// keeps its value except the event's own, which restarts at its default
// (event 0 names no event, so nothing restarts).
// Afterwards there is one entry per transition, in transition order.
void update_timers(std::vector<timer_entry>& timers, const std::vector<des_tran>& trans,
                   const time_bound_list& bounds, uint16_t event);

// Default timer of a label: its upper bound when finite, else its lower bound.
// A label without a time bound counts as [0, infinity].
uint16_t default_timer(const time_bound_list& bounds, uint16_t event);

// The graph under construction. States are numbered as they are made and
// expanded in number order. `keys` holds per state a header of four 16-bit
// words (state number, ATG state; low half first) and then its timer values;
// value_start[s] is where state s's values begin. The state being expanded
// collects its transitions in `pending` until they are complete.
struct ttg_builder {
  const state_array* atg = nullptr;
  bool mark_default_only = true;
  std::vector<time_bound> bound_of;   // by label; missing labels [0, infinity]
  std::vector<int32_t> atg_of;        // per TTG state: its ATG state
  std::vector<uint16_t> status;       // per TTG state: marked flag and vocal field
  std::vector<uint64_t> value_start;  // per TTG state: its first value in `keys`
  std::vector<uint16_t> keys;
  // Per expanded state its finished transition list, made once in the size
  // it keeps: the records take these lists over when the graph is done.
  std::vector<std::vector<des_tran>> trans_of;
  std::vector<des_tran> pending;      // transitions of the state being expanded
  std::vector<uint64_t> slots;        // hash of the states' keys (see timed_graph.cpp)
  std::size_t used_slots = 0;
  std::size_t max_states = SIZE_MAX;  // expansion stops once more states are made
  bool too_large = false;
};

// Finds or makes the successor of `source` that enters ATG state `atg_state`
// by `event` (tick: the source's own ATG state, timers counted down) and adds
// the transition to the source's pending list, in label order for tick.
// Returns the successor's number.
// Throws bad_alloc when memory runs out.
int32_t add_ttg_successor(ttg_builder& builder, int32_t source, int32_t atg_state, uint16_t event);

// The timed graph of an ADS. With `mark_default_only`, a state is marked only
// when its ATG state is and it was entered by an event with every timer at
// its default (state 0 keeps its ATG state's mark). Every state carries its
// origin and timers; the forcible list holds the forcible labels of the
// bounds that occur on a transition. Out of memory throws std::bad_alloc.
void timed_graph(const ads& atg, bool mark_default_only, tds& result);

// timed_graph, stopped as soon as the graph has more than `max_states`
// states (too_large, result empty): a graph that a file could not hold is
// not built to the end.
core_status timed_graph_within(const ads& atg, bool mark_default_only, std::size_t max_states, tds& result);
