// Reachability, trimming and breadth-first recoding of automata in memory.
//
// All operations work in place on a state array (state k at index k, state 0
// the initial state) and never print. The scratch flags `reached_flag` and
// `coreachable_flag` of `status` are theirs to use; an operation clears the
// one it needs before it starts and may leave it set afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ops/graph.h"
#include "store/model.h"

// First-in first-out queue of state numbers. Entries before `head` are spent;
// the storage is compacted when the spent part dominates.
struct state_queue {
  std::vector<int32_t> items;
  std::size_t head = 0;
};
// Throws std::bad_alloc when the queue cannot grow; gives true.
bool enqueue_state(state_queue& queue, int32_t state);
// False when the queue is empty.
bool dequeue_state(state_queue& queue, int32_t& state);
inline bool queue_empty(const state_queue& queue) { return queue.head >= queue.items.size(); }

// Breadth-first marking from `start`. The caller clears `reached_flag` on all
// states and sets it on `start` beforehand.
void mark_reached(state_array& states, int32_t start);

// Sets `coreachable_flag` exactly on the states from which some marked state
// can be reached (marked states included); clears it everywhere else.
void mark_coreachable(state_array& states);

// Every label on a transition of the states, ascending, without duplicates.
event_list used_events(const state_array& states);

// Remove every entry whose label is not in `used`; the rest keep their order.
void prune_event_list(event_list& list, const event_list& used);
void prune_time_bounds(time_bound_list& bounds, const event_list& used);

// Cuts to the states reachable from state 0, renumbered in their old order.
// When `state_to_pair` is given, its entries move with their states (a
// product's pair_to_state map then no longer answers and should be released).
// True when states were removed (the side lists are then the caller's to prune).
bool reach_states(state_array& states, std::vector<int64_t>* state_to_pair = nullptr);
// The same for the states both reachable and coreachable; when state 0 is not
// coreachable the result has 0 states. Afterwards every state has both
// scratch flags set.
bool trim_states(state_array& states, std::vector<int64_t>* state_to_pair = nullptr);

// Reach and trim with the side list cut to the labels still used whenever
// states were removed; untouched when nothing was removed. True when states
// were removed.
bool reach_tds(state_array& states, event_list& forcible);
bool reach_ads(state_array& states, time_bound_list& bounds);
bool trim_tds(state_array& states, event_list& forcible,
              std::vector<int64_t>* state_to_pair = nullptr);
bool trim_ads(state_array& states, time_bound_list& bounds);

// Renumbers a reachable automaton in breadth-first order from state 0 (among
// the targets of one state, by stored transition order). `new_number` gets the
// map old -> new (-1 for unreached states). Timer data and scratch flags are
// dropped; marking and vocal outputs stay. Each list keeps its stored order
// and only its targets change, so two targets under one label may come out
// descending. Throws std::bad_alloc (array unchanged) when memory runs out.
void bfs_recode(state_array& states, std::vector<int32_t>& new_number);
