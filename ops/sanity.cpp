// Structural soundness of a stored TDS.
#include "ops/sanity.h"

#include "store/io_desff.h"

// The loaders refuse exactly these files, so the check and the refusal can
// never disagree.
bool tds_sane(const state_array& states) { return operand_is_sound(states); }
