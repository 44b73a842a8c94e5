// The complete isomorphism search: whether some renumbering of states that
// keeps state 0 carries one state array onto the other, and one such
// renumbering.
#pragma once

#include <cstdint>
#include <vector>

#include "store/model.h"

// True when a bijection from first to second states maps 0 to 0 and carries
// marks, vocal outputs and every transition (label and target, counted with
// multiplicity) onto the second automaton; `correspondence` then holds it
// (first state -> second state), otherwise it is empty. Decides every case,
// nondeterministic automata and interchangeable states included: the states
// of both arrays are refined together into classes by marks, outputs and
// the number of transitions of each label into each class, and where classes
// of more than one pair remain, a state of the first is tried against each
// second state of its class in turn, refining again after each choice.
// Out of memory throws std::bad_alloc.
bool find_isomorphism(const state_array& first, const state_array& second,
                      std::vector<int32_t>& correspondence);
