// Keyboard entry of automata: Create and the entry steps other procedures share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/model.h"

enum class entry_kind { tds, ads };

// Labels as the user entered them (ascending; a label entered twice is held twice).
using entered_labels = std::vector<uint16_t>;

// State count, marker states, transitions and, for a TDS without tick, vocal
// states; `name` heads the entry screens. Esc sets `cancelled`; a state array
// that cannot be had sets mem_error. Both leave `states` empty.
void interactive_entry(state_array& states, entry_kind kind, const std::string& name);

// Lower and upper bounds for each label (ascending, no tick); inserted into
// `bounds`. A label already bounded is reported and left as it was. Esc sets
// `cancelled`.
void time_bound_entry(const event_list& labels, time_bound_list& bounds);

// Which of the nonzero labels are forcible; skipped when there are none. The
// screen heading quotes the first name slot. Esc sets `cancelled`.
void forcible_entry(const event_list& labels, entered_labels& entered);

// Sets the forcible field of the bound of every listed label that has one.
void set_forcible_flags(time_bound_list& bounds, const entered_labels& labels, uint16_t value);
