// Entry of lists at the keyboard: answers side by side in fields (marker
// states, event lists, forcible events) and entries one to a row under a
// fixed heading (transitions, time bounds).
#pragma once

#include "shell/shell_only.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/model.h"

// Labels as the user entered them (ascending; a label entered twice is held twice).
using entered_labels = std::vector<uint16_t>;

// Where the answers of a list stand: each field `step` columns right of the
// last; a field that would start at or beyond `last_column` goes to
// `first_column` of the next row; the screen is redrawn before a field
// would reach `last_row`.
struct list_layout {
  int step;
  int last_column;
  int first_column;
  int last_row;
};
// The lists of Create: fields ten columns apart from the left edge.
inline constexpr list_layout create_list_layout{10, 75, 0, 22};

struct list_fields {
  list_layout layout;
  int row;
  int column;
};
// Fields starting on the cursor's row.
list_fields first_field(const list_layout& layout);
// Puts the cursor on the current field; first redraws the screen with
// `redraw` (which leaves the cursor where the fields start again) when the
// field would reach the last row.
void place_field(list_fields& fields, const std::function<void()>& redraw);
void next_field(list_fields& fields);

// Rows of an entry screen: a fixed heading of `heading_rows` rows on top,
// one entry per row below. At the bottom the screen moves up one row and the
// heading is redrawn. Gives the row for the next entry.
int entry_row(int heading_rows, const std::function<void()>& heading);

// True for Esc, which then sets `cancelled`: the answer check of every entry.
bool escaped(int key);

// Labels -1..999 into `labels` (sorted, repeats ignored) until -1; without
// tick, 0 is not accepted (the labels of an ADS). False after Esc, which sets
// `cancelled`.
bool enter_labels(event_list& labels, list_fields& fields, const std::function<void()>& redraw,
                  bool tick_allowed = true);

// Lower and upper bounds for each label (ascending, no tick); inserted into
// `bounds`. A label already bounded is reported and left as it was. Esc sets
// `cancelled`.
void time_bound_entry(const event_list& labels, time_bound_list& bounds);

// Which of the nonzero labels are forcible; skipped when there are none. A
// refilled screen's heading names the automaton `name`. Esc sets `cancelled`.
void forcible_entry(const std::string& name, const event_list& labels, entered_labels& entered);

// Sets the forcible field of the bound of every listed label that has one.
void set_forcible_flags(time_bound_list& bounds, const entered_labels& labels, uint16_t value);

// "CREATE" and "CREATE(%s)" headings of the entry screens, with their two
// line breaks.
void create_title();
void entry_heading(const std::string& name);
