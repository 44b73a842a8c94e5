// State minimization: the equivalence of states and the quotient by it.
//
// Two states are equivalent when they agree in marked bit, vocal output and
// transition count, the labels of their transition lists agree index by
// index, and the targets at each index are again equivalent (the largest
// relation with these properties). On a deterministic automaton with sorted
// lists that is the usual language equivalence refined by marks and vocal
// outputs; on a nondeterministic or unsorted list it compares the lists as
// they are stored, never as sets.
#pragma once

#include <cstdint>
#include <vector>

#include "store/model.h"

// The class of every state: classes are numbered 0, 1, 2, ... in ascending
// order of their lowest states, so state 0 is in class 0. Gives the number of
// classes. Every target must lie in 0..n-1. Throws std::bad_alloc.
int32_t state_classes(const state_array& states, std::vector<int32_t>& class_of);

// Replaces the automaton by its quotient when two states at least are
// equivalent: state c of the result is class c, with the marked bit and
// vocal output of its members, the transitions (label, class of target) of
// its members sorted and without repeats, clear scratch flags and no timer
// data. When no two states are equivalent the array is left untouched. The
// caller makes the automaton reachable first when it wants unreachable
// states gone. An array with a target outside 0..n-1 is left untouched.
// Throws std::bad_alloc (array untouched) when memory runs out.
void minimize_states(state_array& states);
