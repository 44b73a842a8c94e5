// Selfloop and Complement: operations on the label set of one automaton.
//
// The complement of an automaton over a label set E marks exactly the strings
// over E that the automaton does not mark: every mark is toggled, and each
// label of E that a state lacks leads to one `dump state`, appended last,
// marked, with a selfloop on every label of E. Tick is a label like any other.
#pragma once

#include <vector>

#include "store/model.h"

// The labels of the state's transitions, ascending, without duplicates.
event_list state_labels(const des_state& state);

// The labels of `labels` (ascending) that `present` (ascending) lacks, ascending.
event_list missing_labels(const event_list& labels, const event_list& present);

// Complement over the labels used by the states together with `auxiliary`
// (which need not be sorted). Marks are toggled (vocal fields kept), a dump
// state is appended only when some state lacks a label, and the timer data of
// every state are dropped. An automaton of 0 states becomes one marked state
// with a selfloop on every label. Throws bad_alloc when memory runs out; the
// states are then in an unspecified but valid condition.
void complement_des(state_array& states, const event_list& auxiliary);

// The first bound of `added` whose interval has nothing in common with the
// bound of its label in `bounds` (larger lower bound above smaller upper
// bound), so that merging it would give an empty interval; nullptr when none.
const time_bound* conflicting_bound(const time_bound_list& bounds, const time_bound_list& added);
