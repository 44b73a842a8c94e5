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

// set_forcible_flags (store/model.h) marks the entered labels forcible.

// "CREATE" and "CREATE(%s)" headings of the entry screens, with their two
// line breaks.
void create_title();
void entry_heading(const std::string& name);

// --- Numbers side by side, entries one to a row --------------------------------

// What a state field gives for "*".
constexpr long all_entry = -2;

// Numbers side by side in `fields` until -1: `ask` reads one (its key output
// holding 27 after Esc), `take` gets each other number and tells whether the
// entry goes on. False after Esc, which sets `cancelled`.
bool enter_fields(list_fields& fields, const std::function<void()>& redraw,
                  const std::function<long(int& key)>& ask,
                  const std::function<bool(long value)>& take);
// States up to `highest`, or all_entry for "*".
bool enter_states(list_fields& fields, long highest, const std::function<void()>& redraw,
                  const std::function<bool(long state)>& take);
// A message on the row under the fields; the fields go on under it.
void field_message(list_fields& fields, const std::string& text);

// One field of an entry row: its column, its prompt, and how its number is
// read given the numbers before it on the row (key output 27 after Esc).
struct row_field {
  int column;
  std::string prompt;
  std::function<long(int& key, const std::vector<long>& before)> ask;
};
// Rows of fields under a heading of `heading_rows` rows (entry_row) until -1
// in a field; `take` gets the numbers of each complete row and may write a
// message line under it. False after Esc, which sets `cancelled`.
bool enter_rows(int heading_rows, const std::function<void()>& heading,
                const std::vector<row_field>& fields,
                const std::function<void(const std::vector<long>& values)>& take);

// A time bound from `lowest` to 1000; Enter on the empty field gives
// `default_value`, which is then shown in it. The key output is 27 after Esc.
long ask_bound_or_default(int& key, long lowest, long default_value);

// "Event labels are 0 to 999.": what a label field that takes tick says.
std::string tds_label_note();
// A field of an entry row taking `lowest` to `highest`, which says so
// (range_note) with `what` when a key or a number is refused.
std::function<long(int&, const std::vector<long>&)> number_in(const std::string& what,
                                                              long lowest, long highest);

// Create's entry of an automaton of known size: marker states side by side
// ("*" marks all), transitions one to a row, vocal states one to a row. Each
// gives false after Esc, which sets `cancelled`; `name` heads redrawn screens.
enum class transition_labels { with_tick, without_tick };
bool marker_entry(state_array& states, const std::string& name);
bool transition_entry(state_array& states, transition_labels labels, const std::string& name);
bool vocal_entry(state_array& states, const std::string& name);
