// Supcon: the supremal controllable and nonblocking part of a timed plant
// under a specification, and the pieces other procedures build on.
//
// Product states carry their pair code (N1 * spec_state + plant_state, N1 the
// plant's state count) in `state_to_pair`, so the plant component of product
// state i is state_to_pair[i] % N1. Every operation that drops product states
// moves these entries along with the records. Even labels, `tick` included,
// may not be refused by a supervisor; `tick` alone may be, where a forcible
// event is enabled to preempt it.
#pragma once

#include <cstdint>
#include <vector>

#include "ops/products.h"
#include "store/model.h"

// Even labels (tick included) on the plant state's transitions that no
// transition of the product state carries, ascending. Targets are not looked
// at; both lists are sorted by label.
event_list missing_uncontrollable(const std::vector<des_tran>& plant_trans,
                                  const std::vector<des_tran>& product_trans);

// True when some transition carries a label of the forcible list.
bool has_forcible(const event_list& forcible, const std::vector<des_tran>& trans);

// The controllability rule at one product state over its plant state, with
// `good` holding one entry per product state (nonzero = still good): each even
// label of the plant state must be carried by as many of the product state's
// transitions into good states as the plant state has with that label; only
// `tick` may fall short, and only where a forcible label leads to a good
// state.
bool controllable_state(const des_state& plant_state, const des_state& product_state,
                        const event_list& forcible, const std::vector<uint8_t>& good);

// At every state whose `reached_flag` (read as "good") is set, removes the
// transitions into states whose flag is clear; every state whose flag is
// clear loses all its transitions.
void cut_bad_states(state_array& product);

// Cuts the product to its reachable and coreachable states, renumbered in
// their old order, with the state_to_pair entries moved along. Whenever
// states are removed the forcible list is cut to the labels still used;
// when state 0 is not coreachable nothing remains and the list is emptied.
// Survivors have both scratch flags set. True when states were removed.
bool trim_with_map(state_array& product, event_list& forcible,
                   std::vector<pair_code>& state_to_pair);

// Reduces the product, in place, to its largest part in which every state is
// reachable, coreachable and controllable by the rule above. The survivors
// keep their relative order and their transitions among themselves; the
// forcible list is cut to the labels still used when states were removed,
// and emptied with the product when state 0 cannot be kept. The plant is the
// first operand of the product.
void supcon_fixpoint(const state_array& plant, state_array& product, event_list& forcible,
                     std::vector<pair_code>& state_to_pair);

// Gives each product state the origin and timers of its plant component.
void copy_timer_data(state_array& product, const state_array& plant,
                     const std::vector<pair_code>& state_to_pair);

enum class supcon_status { done, inconsistent_forcible };

struct supcon_counts {
  int64_t product_states = 0;       // explored: the meet of plant and spec
  int64_t product_transitions = 0;
};

// The whole computation: consistency of the forcible events (refused with
// inconsistent_forcible, result untouched), the meet numbered breadth-first
// from (0, 0), trim and fixpoint, the plant's forcible list cut to the labels
// of the result, and the plant's timer data carried when its state 0 has an
// origin (a plant made by the timed graph). Out of memory throws
// std::bad_alloc. An empty result (0 states) is not an error.
supcon_status supcon(const tds& plant, const tds& spec, tds& result,
                     supcon_counts* counts = nullptr);
