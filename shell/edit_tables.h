// The tables Edit shows before each "OK?" question: entries side by side at
// the cursor, a new indented line when one is full, and at the bottom of the
// screen a paging prompt, Enter, and the table goes on on a cleared screen.
#pragma once

#include "shell/shell_only.h"

#include "store/model.h"

// Marked states, "%d" seven columns apart; " empty" when none.
void marker_table(const state_array& states);
// Forcible labels in the same layout; " empty" when none.
void forcible_table(const event_list& labels);
// Vocal states as "[%5d,%3d] "; " none" when none.
void vocal_table(const state_array& states);
// Time bounds as " %3d [%4d,%4d] " (" Inf" for 1000 above); " none" when none.
void time_bound_table(const time_bound_list& bounds);
