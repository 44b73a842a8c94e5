// Entry of lists at the keyboard.
#include "shell/list_entry.h"

#include <algorithm>

#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"

namespace {

// Entry screens are redrawn before an entry would reach the legend rows.
constexpr int entry_last_row = 22;
constexpr int time_bound_heading_rows = 8;

void time_bound_heading() {
  create_title();
  put_text("Enter time bounds for transitions using:");
  new_line();
  new_line();
  put_format("   Time bounds           : integers 0,1,2,...,%d", max_time_bound);
  new_line();
  put_lines({"   Lower Time Bound      : RETURN signifies 0",
             "   Upper Time Bound      : RETURN signifies Infinity", ""});
}

// Writes the default in the field when Enter was pressed on an empty one.
void show_default(int key, int row, int column, long value) {
  if (key != key_enter) return;
  set_cursor(column + 1, row + 1);
  put_format("%ld", value);
}

void forcible_text(const event_list& labels) {
  put_text("Enter list of forcible events in");
  new_line();
  new_line();
  put_text("[ ");
  for (uint16_t label : labels) {
    if (label == tick_event) continue;
    if (cursor_column() > 74) {
      new_line();
      set_column(5);
    }
    put_format("%5d", label);
  }
  put_text("]");
  new_line();
  new_line();
  put_text("To quit, enter -1");
  new_line();
  new_line();
}

}  // namespace

bool escaped(int key) {
  if (key != key_esc) return false;
  cancelled = 1;
  return true;
}

void create_title() {
  put_text("CREATE");
  new_line();
  new_line();
}

void entry_heading(const std::string& name) {
  put_format("CREATE(%s)", name.c_str());
  new_line();
  new_line();
}

// --- Fields side by side -----------------------------------------------------

list_fields first_field(const list_layout& layout) {
  return list_fields{layout, cursor_row(), layout.first_column};
}

void place_field(list_fields& fields, const std::function<void()>& redraw) {
  if (fields.row >= fields.layout.last_row) {
    redraw();
    fields.row = cursor_row();
    fields.column = fields.layout.first_column;
  }
  set_cursor(fields.column + 1, fields.row + 1);
}

void next_field(list_fields& fields) {
  fields.column += fields.layout.step;
  if (fields.column >= fields.layout.last_column) {
    fields.column = fields.layout.first_column;
    ++fields.row;
  }
}

bool enter_labels(event_list& labels, list_fields& fields, const std::function<void()>& redraw,
                  bool tick_allowed) {
  for (;;) {
    place_field(fields, redraw);
    int key = 0;
    long label = tick_allowed ? ask_number(key, -1, max_user_event) : ask_event_label(key);
    if (escaped(key)) return false;
    if (label == -1) return true;
    insert_event(labels, static_cast<uint16_t>(label));
    next_field(fields);
  }
}

// --- Entries one to a row ----------------------------------------------------

int entry_row(int heading_rows, const std::function<void()>& heading) {
  int row = cursor_row();
  if (row < entry_last_row) return row;
  scroll_up();
  for (int r = 0; r < heading_rows; ++r) clear_row(r);
  clear_row(entry_last_row);
  set_cursor(1, 1);
  heading();
  esc_hint();
  return entry_last_row - 1;
}

void time_bound_entry(const event_list& labels, time_bound_list& bounds) {
  if (labels.empty()) return;
  // Records entered into an empty list arrive in label order and are appended.
  const bool was_empty = bounds.empty();
  bounds.reserve(bounds.size() + labels.size());
  clear_screen();
  time_bound_heading();
  esc_hint();
  for (uint16_t label : labels) {
    int row = entry_row(time_bound_heading_rows, time_bound_heading);
    set_cursor(1, row + 1);
    put_format("Event %4d  ", label);
    put_text("Lower Time Bound:  ");
    int column = cursor_column();
    int key = 0;
    long lower = ask_time_bound(key, 0);
    if (escaped(key)) return;
    show_default(key, row, column, 0);
    set_cursor(51, row + 1);
    put_text("Upper Time Bound:  ");
    long upper = max_time_bound;
    if (is_controllable(label)) {
      put_text("Inf");
    } else {
      column = cursor_column();
      upper = ask_time_bound(key, lower);
      if (escaped(key)) return;
      if (key == key_enter) upper = max_time_bound;
      show_default(key, row, column, upper);
    }
    set_cursor(1, row + 1);
    new_line();
    time_bound bound{label, static_cast<uint16_t>(lower), static_cast<uint16_t>(upper), 0};
    if (was_empty) {
      bounds.push_back(bound);
    } else if (!insert_time_bound(bounds, bound)) {
      put_text("Transition exists! Has to be fixed!");
      return_prompt();
      set_cursor(1, row + 2);
      clear_to_eol();
    }
  }
  bounds.shrink_to_fit();
}

// --- Forcible events --------------------------------------------------------

void forcible_entry(const std::string& name, const event_list& labels, entered_labels& entered) {
  entered.clear();
  if (std::none_of(labels.begin(), labels.end(), [](uint16_t l) { return l != tick_event; }))
    return;
  new_line();
  forcible_text(labels);
  list_fields fields = first_field(create_list_layout);
  for (;;) {
    place_field(fields, [&] {
      clear_screen();
      entry_heading(name);
      forcible_text(labels);
      esc_hint();
    });
    int key = 0;
    long label = ask_listed_event(key, max_user_event, labels);
    if (escaped(key)) {
      entered.clear();
      return;
    }
    if (label == -1) break;
    entered.push_back(static_cast<uint16_t>(label));
    next_field(fields);
  }
  std::sort(entered.begin(), entered.end());
}

void set_forcible_flags(time_bound_list& bounds, const entered_labels& labels, uint16_t value) {
  for (uint16_t label : labels) {
    auto at = std::lower_bound(bounds.begin(), bounds.end(), label,
                               [](const time_bound& b, uint16_t l) { return b.event < l; });
    if (at != bounds.end() && at->event == label) at->forcible = value;
  }
}
