// Checks that several dialogs offer: the nondeterminism question of Create
// and Edit, and the tick test of the hierarchy procedures.
#pragma once

#include "shell/shell_only.h"

#include <string>

#include "store/model.h"

// The nondeterminism question and listing of Create and Edit. Esc sets
// cancel_flag; `wait_at_end` adds the "Press <Enter> to continue" wait.
void check_nondeterminism(int& cancel_flag, const state_array& states, const std::string& name,
                          bool wait_at_end);
// Nondeterministic transitions (runs of one event in a state) as triples.
triple_list nondeterministic_transitions(const state_array& states);
// 1 when label 0 (tick) occurs on any transition.
int has_tick(const state_array& states);
// The message of the hierarchy procedures for an operand with ticks; then
// return_prompt; sets `cancelled`.
void tick_refusal();
