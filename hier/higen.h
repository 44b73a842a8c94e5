// The high-level generator of a vocalized, untimed automaton (Higen).
//
// Its events are the vocal outputs and its behaviour the strings of outputs
// the automaton can emit: every transition is labelled by the output of the
// state it enters (0 for a silent one), and label 0 is then erased by
// projection.
#pragma once

#include "store/core_status.h"
#include "store/model.h"

// In place: the relabelled automaton H (same states, all silent, each
// (label, target) once) with its marking, determinized in the mode that
// leaves label 0 alone. `null_labels` gets 0 and the repair's fresh labels.
// labels_exhausted when the repair ran out of fresh labels (H is then not
// to be used). Throws std::bad_alloc.
core_status higen_core(state_array& states, event_list& null_labels);

// Higen of a TDS: higen_core, then the projection by the null list
// (reached and minimized), the forcible list as the projection leaves it.
// Throws std::bad_alloc.
core_status higen_tds(tds& automaton);
