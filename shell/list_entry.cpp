// Entry of lists at the keyboard.
#include "shell/list_entry.h"

#include <algorithm>

#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"

namespace {

// Entry screens are redrawn before an entry would reach the legend rows.
constexpr int entry_last_row = 22;
// Counts the rows time_bound_heading fills: two for the title, two for the instruction, one for
// the range of bounds and three from put_lines. entry_row clears this many before drawing the
// heading again, so a change to the text must change the number too.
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
    // The test comes before a label is written, so the first row holds 15: after 14 labels the
    // cursor is at column 2 + 14 * 5 = 72, one more goes in and leaves it at 77, and the next
    // label starts a new row.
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

// Tests the key and records the cancellation in one step. Callers ask it before they use the
// number just read, because after Esc that number is no answer: ask_bound_or_default, for one,
// then gives 0, which would pass for a bound.
bool escaped(int key) {
  if (key != key_esc) return false;
  current_run().cancelled = 1;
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
  // The check stands here and not in next_field, so the screen is redrawn only when another answer
  // is about to be asked for. The new row is read from the cursor after redraw, which lets
  // headings differ in height.
  if (fields.row >= fields.layout.last_row) {
    redraw();
    fields.row = cursor_row();
    fields.column = fields.layout.first_column;
  }
  set_cursor(fields.column + 1, fields.row + 1);
}

void next_field(list_fields& fields) {
  // With create_list_layout the fields stand at columns 0, 10, ..., 70, eight to a row: the next
  // would be at 80, which is past 75, so it goes to column 0 of the row below.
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
    long label = tick_allowed ? ask_number(key, -1, max_user_event, tds_label_note())
                              : ask_event_label(key);
    // Labels taken before Esc stay in the list; a caller that must not use them has to look at the
    // false result or at `cancelled`.
    if (escaped(key)) return false;
    if (label == -1) return true;
    insert_event(labels, static_cast<uint16_t>(label));
    next_field(fields);
  }
}

// --- Entries one to a row ----------------------------------------------------

int entry_row(int heading_rows, const std::function<void()>& heading) {
  int row = cursor_row();
  // Rows count from 0 here, while set_cursor counts from 1, hence the + 1 wherever a row is passed
  // to it.
  if (row < entry_last_row) return row;
  // Once the cursor reaches row 22, the latest entry is on row 21. Scrolling moves it to row 20,
  // which frees row 21 for the next one. The scroll also shifts the heading, so its rows are wiped
  // and written afresh, along with any entry that moved into them.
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
    int key = 0;
    long lower = ask_bound_or_default(key, 0, 0);
    // Esc drops the row being entered, but the bounds from earlier rows remain in the list.
    if (escaped(key)) return;
    set_cursor(51, row + 1);
    put_text("Upper Time Bound:  ");
    long upper = max_time_bound;
    // A controllable event is not asked for an upper bound: it keeps max_time_bound, which stands
    // for infinity.
    if (is_controllable(label)) {
      put_text("Inf");
    } else {
      // The lower bound just read is the least value accepted here, so lower <= upper holds: after
      // a lower bound of 5 the field takes 5 to 1000.
      upper = ask_bound_or_default(key, lower, max_time_bound);
      if (escaped(key)) return;
    }
    // Going back to the entry's own row before the line break puts the next entry exactly one row
    // down, wherever the last field left the cursor.
    set_cursor(1, row + 1);
    new_line();
    time_bound bound{label, static_cast<uint16_t>(lower), static_cast<uint16_t>(upper), 0};
    // Appending keeps the list sorted only because `labels` ascends. `was_empty` is taken before
    // the loop, as the list is no longer empty after the first append.
    if (was_empty) {
      bounds.push_back(bound);
    } else if (!insert_time_bound(bounds, bound)) {
      put_text("Transition exists! Has to be fixed!");
      return_prompt();
      // Wipes the message and leaves the cursor on its row, so that the next entry is written
      // there.
      set_cursor(1, row + 2);
      clear_to_eol();
    }
  }
  bounds.shrink_to_fit();
}

// --- Forcible events --------------------------------------------------------

void forcible_entry(const std::string& name, const event_list& labels, entered_labels& entered) {
  entered.clear();
  // A list that is empty or holds just the tick has nothing to choose from. `entered` is cleared
  // before this test, so the caller gets an empty list and not an earlier answer.
  if (std::none_of(labels.begin(), labels.end(), [](uint16_t l) { return l != tick_event; }))
    return;
  new_line();
  forcible_text(labels);
  // Has to follow forcible_text, since the fields start on the row where that text leaves the
  // cursor.
  list_fields fields = first_field(create_list_layout);
  for (;;) {
    place_field(fields, [&] {
      clear_screen();
      entry_heading(name);
      forcible_text(labels);
      esc_hint();
    });
    int key = 0;
    long label = ask_forcible_event(key, max_user_event, labels);
    if (escaped(key)) {
      // Unlike enter_labels, Esc here also discards what was entered before it.
      entered.clear();
      return;
    }
    if (label == -1) break;
    entered.push_back(static_cast<uint16_t>(label));
    next_field(fields);
  }
  // Answers are appended in the order typed, so they are sorted once at the end; 7, 3, 7 becomes
  // 3, 7, 7.
  std::sort(entered.begin(), entered.end());
}

// --- Numbers side by side, entries one to a row --------------------------------

bool enter_fields(list_fields& fields, const std::function<void()>& redraw,
                  const std::function<long(int& key)>& ask,
                  const std::function<bool(long value)>& take) {
  for (;;) {
    place_field(fields, redraw);
    int key = 0;
    long value = ask(key);
    if (escaped(key)) return false;
    if (value == -1) return true;
    // Moves on before `take` runs, because `take` may call field_message, which works out its row
    // from the position of the following field.
    next_field(fields);
    // When `take` ends the entry the result is still true: false is kept for Esc.
    if (!take(value)) return true;
  }
}

bool enter_states(list_fields& fields, long highest, const std::function<void()>& redraw,
                  const std::function<bool(long state)>& take) {
  return enter_fields(
      fields, redraw,
      [highest](int& key) {
        long state = ask_state_or_all(key, highest);
        // The star becomes -2, which can be confused neither with a state from 0 up nor with the
        // -1 that ends the list.
        return key == '*' ? all_entry : state;
      },
      take);
}

void field_message(list_fields& fields, const std::string& text) {
  // A field at the first column means next_field has just wrapped and `row` is already the one
  // below the answers; otherwise the answers are still on `row` and the message goes one further
  // down.
  int row = fields.column == fields.layout.first_column ? fields.row : fields.row + 1;
  // Keeps the message above last_row. With last_row 22 it goes no lower than row 21; the fields
  // then continue at 22, which makes place_field redraw the screen before the next answer.
  row = std::min(row, fields.layout.last_row - 1);
  set_cursor(1, row + 1);
  clear_to_eol();
  put_text(text);
  fields.row = row + 1;
  fields.column = fields.layout.first_column;
}

bool enter_rows(int heading_rows, const std::function<void()>& heading,
                const std::vector<row_field>& fields,
                const std::function<void(const std::vector<long>& values)>& take) {
  std::vector<long> values;
  for (;;) {
    int row = entry_row(heading_rows, heading);
    values.clear();
    for (const row_field& field : fields) {
      set_cursor(field.column + 1, row + 1);
      put_text(field.prompt);
      int key = 0;
      long value = field.ask(key, values);
      if (escaped(key)) return false;
      // Ends the entry from whichever field gives -1. Numbers already read on this row are
      // dropped, since `take` sees complete rows only.
      if (value == -1) return true;
      values.push_back(value);
    }
    // The cursor is moved below the row before `take` runs, so a message from it lands under the
    // entry, and entry_row continues from wherever the cursor then is.
    set_cursor(1, row + 1);
    new_line();
    take(values);
  }
}

long ask_bound_or_default(int& key, long lowest, long default_value) {
  // Noted before asking, because typing moves the cursor and show_default has to write at the
  // start of the field.
  const int row = cursor_row(), column = cursor_column();
  // Only an upper bound defaults to infinity.
  const char* what = default_value == max_time_bound ? "Upper time bounds" : "Lower time bounds";
  long bound = ask_time_bound(key, lowest, range_note(what, lowest, max_time_bound));
  // Leaves before the default is applied or shown; the caller recognises Esc by `key`, not by the
  // 0.
  if (key == key_esc) return 0;
  if (key == key_enter) bound = default_value;
  show_default(key, row, column, bound);
  return bound;
}

// --- Create's entry -----------------------------------------------------------

namespace {

const std::vector<std::string> marker_text = {
    "Enter list of marker states in {0,1,...,Size-1}", "To mark all states, enter '*'", "",
    "To quit, enter -1", ""};

// Two rows from entry_heading and nine from put_lines. Without tick its line is left blank instead
// of being removed, so the count holds for both kinds of automaton.
constexpr int transition_heading_rows = 11;

void transition_heading(const std::string& name, transition_labels labels) {
  entry_heading(name);
  put_lines({"Enter transitions using:", "",
             "   States                : integers 0,1,2,...,Size-1",
             labels == transition_labels::with_tick ? "   Tick event            : 0" : "",
             "   Uncontrollable Events : even integers 2,4,... <= 998",
             "   Controllable Events   : odd integers 1,3,5,... <= 999", "",
             "To quit, enter -1 for Source State.", ""});
}

// One row more than the heading itself: the oldest entry goes with it.
constexpr int vocal_heading_rows = 7;

void vocal_heading(const std::string& name) {
  entry_heading(name);
  put_lines({"Enter vocal states with output: integer in 10,...,99", "",
             "To quit, enter -1 for State.", ""});
}

}  // namespace

std::string tds_label_note() { return range_note("Event labels", -1, max_user_event); }

std::function<long(int&, const std::vector<long>&)> number_in(const std::string& what,
                                                              long lowest, long highest) {
  // The note is built once and captured by value with the limits, so the returned function does
  // not depend on the arguments still existing when a field is read.
  return [note = range_note(what, lowest, highest), lowest, highest](int& key,
                                                                    const std::vector<long>&) {
    return ask_number(key, lowest, highest, note);
  };
}

bool marker_entry(state_array& states, const std::string& name) {
  new_line();
  put_lines(marker_text);
  list_fields fields = first_field(create_list_layout);
  // Converting to signed before subtracting makes an empty array give -1 instead of a huge number.
  const long highest = static_cast<long>(states.size()) - 1;
  return enter_states(
      fields, highest,
      [&] {
        clear_screen();
        entry_heading(name);
        put_lines(marker_text);
        esc_hint();
      },
      [&](long state) {
        if (state == all_entry) {
          // Returning false stops the list after a star, and marker_entry still reports success.
          for (des_state& s : states) s.status |= marked_flag;
          return false;
        }
        states[static_cast<std::size_t>(state)].status |= marked_flag;
        return true;
      });
}

bool transition_entry(state_array& states, transition_labels labels, const std::string& name) {
  clear_screen();
  transition_heading(name, labels);
  esc_hint();
  const long highest = static_cast<long>(states.size()) - 1;
  std::function<long(int&, const std::vector<long>&)> ask_label =
      number_in("Event labels", -1, max_user_event);
  // Replaces the field that takes 0 to 999 by one that refuses 0, the tick.
  if (labels == transition_labels::without_tick)
    ask_label = [](int& key, const std::vector<long>&) { return ask_event_label(key); };
  // State fields take -1 to Size-1, and enter_rows stops at -1 before calling the last function,
  // so both states it gets are valid indexes. Each complete row is stored at once, so rows entered
  // before Esc stay.
  return enter_rows(transition_heading_rows, [&] { transition_heading(name, labels); },
                    {{0, "Source State:  ", number_in("States", -1, highest)},
                     {25, "Event Label:  ", ask_label},
                     {50, "Target State:  ", number_in("States", -1, highest)}},
                    [&](const std::vector<long>& t) {
                      // An exact duplicate is dropped without a word.
                      insert_tran(states[static_cast<std::size_t>(t[0])].trans,
                                  static_cast<uint16_t>(t[1]), static_cast<int32_t>(t[2]));
                    });
}

bool vocal_entry(state_array& states, const std::string& name) {
  clear_screen();
  vocal_heading(name);
  esc_hint();
  const long highest = static_cast<long>(states.size()) - 1;
  return enter_rows(vocal_heading_rows, [&] { vocal_heading(name); },
                    {{0, "State:  ", number_in("States", -1, highest)},
                     {20, "Output:  ", number_in("Vocal outputs", 10, 99)}},
                    [&](const std::vector<long>& v) {
                      set_vocal_field(states[static_cast<std::size_t>(v[0])],
                                      static_cast<unsigned>(v[1]));
                    });
}
