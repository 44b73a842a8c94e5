// Supcon: the supremal controllable and nonblocking part of a timed plant
// under a specification, and the pieces other procedures build on.
//
// Product states carry their pair code (N1 * spec_state + plant_state, N1 the
// plant's state count) in `state_to_pair`, so the plant component of product
// state i is state_to_pair[i] % N1. The controllability rule: each even label
// (`tick` included) of the plant state must be carried by as many of the
// product state's transitions into kept states as the plant state has with
// that label; only `tick` may fall short, and only where a forcible label
// leads to a kept state.
#pragma once

#include <cstdint>
#include <vector>

#include "ops/products.h"
#include "store/core_status.h"
#include "store/model.h"

// Gives each product state the origin and timers of its plant component.
void copy_timer_data(state_array& product, const state_array& plant,
                     const std::vector<pair_code>& state_to_pair);

struct supcon_counts {
  int64_t product_states = 0;       // explored: the meet of plant and spec
  int64_t product_transitions = 0;
};

// The whole computation: consistency of the forcible events (refused with
// inconsistent_forcible, result untouched), the meet numbered breadth-first
// from (0, 0), trim and fixpoint, the plant's forcible list cut to the labels
// of the result, and the plant's timer data carried when its state 0 has an
// origin (a plant made by the timed graph). Out of memory throws
// std::bad_alloc. An empty result (0 states) is not an error. `mode` chooses
// the product's pair map (ops/products.h); the result is the same for all.
core_status supcon(const tds& plant, const tds& spec, tds& result,
                   supcon_counts* counts = nullptr,
                   pair_map_mode mode = pair_map_mode::automatic);
