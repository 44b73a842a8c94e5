// Structural soundness of a stored TDS: every transition carries a label the
// system accepts and leads to an existing state.
#pragma once

#include "store/model.h"

// False when some transition has a label above 999, a negative target or a
// target not below the state count. Marks, vocal outputs and the forcible
// list are not examined; an empty array is sane.
bool tds_sane(const state_array& states);
