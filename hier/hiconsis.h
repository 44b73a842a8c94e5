// Output-control consistency (Outconsis) and hierarchical consistency
// (Hiconsis) of a vocalized, untimed automaton.
//
// After Outconsis every vocal output is base x 10 + digit, base 10..99: the
// digit is 1 when the silent stretch of behaviour that ends in the output
// holds a controllable (odd) event and 0 when it holds uncontrollable events
// only. A state entered both ways is split into a digit-0 state and a digit-1
// twin with the same future, so the behaviour is unchanged apart from the
// outputs. The initial state is expected silent.
#pragma once

#include "store/model.h"

// A vocal output with the control digit b (0 or 1) as its last digit; 2
// (conflicting) leaves it as it is, and so does a silent state.
void retag_output(des_state& state, unsigned digit);

// In place: the initial state freed of entering transitions, the labelling
// and splitting passes, then reach (the forcible list cut to the labels
// left) and minimization. Throws std::bad_alloc.
void outconsis_core(state_array& states, event_list& forcible);

// In place: Outconsis; then fresh two-digit outputs on the targets of the
// controllable transitions whose vocal futures are not all admissible from
// their source; then Outconsis again. True when fresh outputs ran out
// (overflow): the automaton is then left part way and must not be used.
// Throws std::bad_alloc.
bool hiconsis_core(state_array& states, event_list& forcible);
