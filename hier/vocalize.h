// Vocal outputs on chosen transitions (Vocalize).
//
// A vocal entry names a transition by its source, event and target and asks
// for an output 10..99 on the state it enters. The target is not given the
// output itself: each (target, output) pair gets a copy of the target that
// carries the output, and only the named transitions are redirected to it,
// so the target's other entries stay silent.
#pragma once

#include <cstdint>
#include <vector>

#include "store/model.h"

constexpr int min_vocal_output = 10;
constexpr int max_vocal_output = 99;

// Entries (source, event, target, output) in the four-field order of
// insert_quad, no two equal.
using vocal_list = quad_list;

enum class redirect_outcome { absent, moved, merged };

// Replaces the transition (event, from) of a sorted list by (event, to),
// keeping the list sorted; when (event, to) is present already the first is
// only removed (merged). Nothing changes when (event, from) is absent.
redirect_outcome redirect_tran(std::vector<des_tran>& trans, uint16_t event, int32_t from,
                               int32_t to);

// In place: one copy per distinct (target, output) of the list, numbered
// from the state count on in the order of their targets and then outputs;
// a copy has its target's marking and transitions and the output; the named
// transitions enter the copies. Copying a named transition of a copied state
// appends the entry (copy, event, target, output) to the list, which stays
// sorted, so that the copies' own named transitions are redirected too.
// Ends with the states reachable from state 0, renumbered in order (the
// entries keep the numbers before that). Throws std::bad_alloc.
void vocalize_core(state_array& states, vocal_list& entries);
