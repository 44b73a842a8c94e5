// The reduction's result: the classes of the supervisor as the automaton the legacy file holds.
//
// Invariant: result states are the classes numbered in ascending order of
// their representatives (the class of state 0 is state 0); within a state
// the transitions (labels below first_pseudo_event only) come in the order
// the plain algorithm's selection sorts give, without repeats; a result
// state is marked when a member is.
#pragma once

#include "reduce/classes.h"
#include "reduce/supreduce.h"

// Fills out.result, out.result_states and out.ratio from the classes of `sup`.
void build_result(const reduction_graph& sup, const class_partition& classes, reduction& out);
