// Supreduce's lower bound: the compatibility of supervisor states, row by row, and the greedy count.
//
// Two states are compatible when no word both can follow leads them to two
// different states that break the control or marking rule (a state reached
// by both at once is never a conflict). The bound removes, while any two
// states left are compatible, the state compatible with the most others left
// (the lowest number on ties), and counts the states left: they are pairwise
// incompatible, so no reduction has fewer classes.
//
// The relation takes a bit per ordered pair while that fits a budget of
// bytes, and the pairs that break the control or marking rule at once, most
// of them, are told from a few rows of states per label, never one by one.
// Above the budget, rows (the states compatible with one state) are kept up
// to it and derived from the kept rows of the state's successors; a pair
// whose rows are not kept is decided by walking the pairs its common labels
// lead to, and a row not kept is computed again when needed. Memory is
// linear in the supervisor plus the budget, and the bound is the same
// whatever the budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reduce/supreduce.h"

// The supervisor with, per state, its plant mark T (plant_marked) and its
// disabled labels D (state x owns d_set[d_start[x] .. d_start[x + 1]]).
struct lower_bound_operand {
  const reduction_graph& sup;
  const std::vector<uint8_t>& plant_marked;
  const std::vector<uint64_t>& d_start;
  const std::vector<int32_t>& d_set;
};

// slb for the operand; `budget` bytes at most for the relation
// (automatic_lower_bound_budget: see reduce/supreduce.h). Out of
// memory throws std::bad_alloc; a progress listener may stop it.
long estimate_lower_bound(const lower_bound_operand& operand, std::size_t budget);
