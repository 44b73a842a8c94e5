// Natural projection: erasing labels, the subset construction, reduction.
//
// Erasing a label makes its transitions silent. The null closure of a state
// is the state with every state it reaches by silent transitions alone. The
// projection is the deterministic automaton whose states are sets of states
// (subsets) closed under silent moves: subset 0 is the closure of state 0,
// and a subset's successor under a label is the closure of the targets of
// its members' transitions with that label. Subsets are numbered in order of
// discovery, expanded in that order with their labels taken in increasing
// order, so the numbering is breadth-first.
#pragma once

#include "store/model.h"

// The subset construction on one null list, in place: state k of the result
// is subset k, marked when a member is, with one transition per label that
// leaves it; vocal outputs and timer data are not carried. When no transition
// carries a label of the list, or when a target lies outside 0..n-1, the
// automaton is left exactly as it was. Out of memory throws std::bad_alloc
// (automaton as it was).
void subset_project(state_array& states, const event_list& null_labels);

// The null list that retains the labels of `image`: every label on a
// transition of the automaton that is not in the image list, ascending.
event_list null_list_of_image(const state_array& states, const event_list& image);

// The projection made reachable and state-minimal. The state count at entry
// chooses how the null list is applied: all at once below 100 states, two
// labels at a time (in list order) below 1000, one at a time from 1000 on;
// each group is one subset_project and then, when the result has two states
// or more, reach_tds and minimize_states. An empty list only reaches and
// minimizes. The caller has removed the null labels from the forcible list;
// reach_tds may remove more. Out of memory throws std::bad_alloc.
void project_events(const event_list& null_labels, state_array& states, event_list& forcible);
