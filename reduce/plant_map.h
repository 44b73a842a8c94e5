// The spanning-tree map: each supervisor state paired with a plant state it tracks.
//
// Invariant: image[0] == 0, and for every other state y, with p its parent
// on the depth-first spanning tree of the supervisor from state 0 (first
// transitions first) and e the label of p's first transition into y,
// image[y] is the target of the first transition of plant state image[p]
// labelled e. The map exists exactly when every state is on the tree and the
// plant can follow every tree label.
#pragma once

#include <cstdint>
#include <vector>

#include "reduce/supreduce.h"

// The map of `sup` into `plant`; false when a state is off the tree or the
// plant cannot follow the tree's label.
bool map_to_plant(const reduction_graph& sup, const reduction_graph& plant, std::vector<int32_t>& image);
