// Console: screen model primitives, line editor and numeric prompts.
//
// The model is the truth; backends only show it. Writing follows the
// line-break rule: a break (by new_line, a '\n' in text, or running past the
// last column) moves down only while the cursor is above row 23, so nothing
// ever scrolls by itself and later output overwrites the bottom line.
#include "shell/console.h"
#include "store/messages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/config.h"
#include "shell/console_backend.h"

// The one screen that the functions here share. They change cells and cursor, mark the rows
// touched, and then call show_screen. The cursor is kept zero-based and inside the grid, which
// store_char relies on when it indexes the arrays.
screen_model screen;

// Rows from here down never get a line break.
constexpr int last_break_row = 23;
// A zero-based row, as in the model. set_cursor counts from 1, hence the `+ 1` wherever a row
// constant is passed to it.
constexpr int hint_row = 23;
// The refusal of tick as a forcible event, above the Esc hint.
constexpr int tick_note_row = 22;
// What a numeric field takes, on the hint row after "Press <ESC> to cancel".
constexpr int field_note_column = 24;
constexpr int legend_row = 22;
constexpr int memory_row = 16;

// Leaves the showing to others, so it can run during static initialisation, before there is a
// backend.
void reset_screen_model() {
  std::memset(screen.chars, ' ', sizeof screen.chars);
  std::memset(screen.attrs, default_attr, sizeof screen.attrs);
  screen.row = 0;
  screen.column = 0;
  screen.dirty_rows = all_rows_dirty;
}

// The model is blank before any backend starts.
[[maybe_unused]] static const bool screen_ready = (reset_screen_model(), true);

// One bit per row: row 3 sets the value 8. Bits are added here and not cleared.
static void mark_dirty(int row) { screen.dirty_rows |= 1u << row; }

// Blanks with the default attribute from `column` to the end of `row`.
static void blank_cells(int row, int column) {
  for (int c = column; c < screen_cols; ++c) {
    screen.chars[row][c] = ' ';
    screen.attrs[row][c] = default_attr;
  }
  mark_dirty(row);
}

// On the bottom row nothing moves, not even the column, so text after a break there continues
// where the last text ended. A wrap past the last column differs: it goes back to column 0.
static void break_line() {
  if (screen.row < last_break_row) {
    ++screen.row;
    screen.column = 0;
  }
}

// One character into the model without showing it.
static void store_char(char c) {
  if (c == '\n') {
    break_line();
    return;
  }
  if (c == '\r') {
    screen.column = 0;
    return;
  }
  c = shown_char(c);
  screen.chars[screen.row][screen.column] = c;
  screen.attrs[screen.row][screen.column] = default_attr;
  mark_dirty(screen.row);
  // The wrap happens as soon as the last cell is filled, not at the next character, so the column
  // is a valid index again on return.
  if (++screen.column == screen_cols) {
    // Past the last column: next row under the break rule, else back to the
    // start of this row.
    screen.column = 0;
    if (screen.row < last_break_row) ++screen.row;
  }
}

// Trailing blanks are dropped, so a blank row gives an empty string, as does a row outside the
// screen.
std::string screen_row(int row) {
  if (row < 0 || row >= screen_rows) return {};
  int end = screen_cols;
  while (end > 0 && screen.chars[row][end - 1] == ' ') --end;
  return std::string(screen.chars[row], end);
}

std::string screen_text() {
  std::string text;
  for (int r = 0; r < screen_rows; ++r) {
    text += screen_row(r);
    text += '\n';
  }
  return text;
}

void clear_screen() {
  for (int r = 0; r < screen_rows; ++r) blank_cells(r, 0);
  screen.row = 0;
  screen.column = 0;
  show_screen();
}

void clear_to_eol() {
  blank_cells(screen.row, screen.column);
  show_screen();
}

// Takes column and row counted from 1, so (1, 1) is the top left cell; values outside the screen
// are moved to its nearest edge.
void set_cursor(int column, int row) {
  screen.column = std::clamp(column - 1, 0, screen_cols - 1);
  screen.row = std::clamp(row - 1, 0, screen_rows - 1);
  show_screen();
}

// Counts from 0, unlike set_cursor.
void set_column(int column) {
  screen.column = std::clamp(column, 0, screen_cols - 1);
  show_screen();
}

int cursor_row() { return screen.row; }
int cursor_column() { return screen.column; }

void new_line() {
  break_line();
  show_screen();
}

// Copies from the top down, so a row is read before it is overwritten. The bottom row keeps its
// text and the cursor stays where it is; a caller that wants an empty row has to clear it.
void scroll_up() {
  for (int r = 0; r + 1 < screen_rows; ++r) {
    std::memcpy(screen.chars[r], screen.chars[r + 1], screen_cols);
    std::memcpy(screen.attrs[r], screen.attrs[r + 1], screen_cols);
  }
  screen.dirty_rows = all_rows_dirty;
  show_screen();
}

void put_char(char c) {
  store_char(c);
  show_screen();
}

// Stores the whole text before showing it, so the backend is called once and not for each
// character.
void put_text(const std::string& text) {
  for (char c : text) store_char(c);
  show_screen();
}

void put_format(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up `args`; the copy is what a second pass for a long text reads.
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  // The length excludes the closing null, so 255 characters still fit in `small` and 256 need the
  // second pass.
  if (static_cast<size_t>(length) < sizeof small) {
    va_end(again);
    put_text(std::string(small, length));
    return;
  }
  // One byte more than the text, for the null that vsnprintf writes; the resize below takes it off
  // again.
  std::string big(length + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, again);
  va_end(again);
  big.resize(length);
  put_text(big);
}

void fill_attribute(int row, int column, int count, int attr) {
  if (row < 0 || row >= screen_rows) return;
  // Column and count are cut to the row, so a count past the right edge stops there and a negative
  // one paints nothing. Characters and cursor are left alone.
  column = std::clamp(column, 0, screen_cols);
  int end = column + std::clamp(count, 0, screen_cols - column);
  for (int c = column; c < end; ++c) screen.attrs[row][c] = static_cast<uint8_t>(attr);
  mark_dirty(row);
  show_screen();
}

void clear_row(int row) {
  if (row < 0 || row >= screen_rows) return;
  blank_cells(row, 0);
  show_screen();
}

void put_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    put_text(line);
    new_line();
  }
}

// Puts the cursor back, so it can be called in the middle of other output. It blanks the whole
// hint row first, which also removes a field note; ask_field uses it for that.
void esc_hint() {
  int row = screen.row, column = screen.column;
  set_cursor(1, hint_row + 1);
  clear_to_eol();
  put_text("Press <ESC> to cancel");
  screen.row = row;
  screen.column = column;
  show_screen();
}

// Unlike esc_hint this leaves the cursor behind the second line, so the caller has to place it
// before writing on.
void legend_lines(const std::string& line1, const std::string& line2) {
  clear_row(legend_row);
  set_cursor(1, legend_row + 1);
  put_text(line1);
  clear_row(hint_row);
  set_cursor(1, hint_row + 1);
  put_text(line2);
}

void memory_note() {
  set_cursor(1, memory_row + 1);
  clear_to_eol();
  put_text("Problem too large -- out of memory!");
  new_line();
}

void return_prompt() {
  set_cursor(1, hint_row + 1);
  clear_to_eol();
  put_text("Press <Enter> to return to VORK Procedures  ");
  // Other keys, Esc included, are read and dropped.
  while (read_key() != key_enter) {
  }
}

void ring_bell() {
  if (bell_on) sound_bell();
}

int read_key() { return wait_key(); }

void refresh_screen() { show_screen(); }

int upper_key(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

// Returns key_enter with the field in `text`, or key_esc with `text` untouched. Enter on an empty
// field is ignored, so a caller never gets an empty string with key_enter.
int edit_line(std::string& text, int max_length, bool keep_case) {
  const int start_row = screen.row, start_column = screen.column;
  int lowest_row = start_row;  // last row the field has reached, for wrapped fields
  std::string field;
  for (;;) {
    screen.row = start_row;
    screen.column = start_column;
    blank_cells(start_row, start_column);
    // The field is redrawn from its start after each key. Once it has wrapped and been shortened,
    // rows it no longer reaches would keep old characters, so they are blanked down to the lowest
    // row ever used.
    for (int r = start_row + 1; r <= lowest_row; ++r) blank_cells(r, 0);
    for (char c : field) store_char(c);
    if (screen.row > lowest_row) lowest_row = screen.row;
    show_screen();
    int key = read_key();
    if (key >= 32 && key < 127) {
      if (static_cast<int>(field.size()) < max_length)
        field += static_cast<char>(keep_case ? key : upper_key(key));
    } else if (key == key_backspace) {
      if (!field.empty()) field.pop_back();
    } else if (key == key_enter) {
      if (!field.empty()) {
        text = field;
        return key_enter;
      }
    } else if (key == key_esc) {
      return key_esc;
    }
  }
}

// strtol gives 0 both for zero and for text without a number, so zero is accepted only as the
// exact text "0". An empty text, "-" and "00" are all refused, even where the range includes 0.
bool in_range(const std::string& text, long lowest, long highest) {
  if (text == "0") return lowest <= 0 && 0 <= highest;
  long value = std::strtol(text.c_str(), nullptr, 10);
  return value != 0 && value >= lowest && value <= highest;
}

bool in_list(const event_list& list, const std::string& text) {
  if (text == "0") return false;
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value == 0) return false;
  // -1 passes whatever the list holds, and the prompts hand it on to their caller as the answer.
  if (value == -1) return true;
  for (uint16_t event : list)
    if (event == value) return true;
  return false;
}

namespace {

enum class number_kind { plain, state_or_all, event_label, listed_event, forcible_event, time_bound };

// `list` is borrowed, not owned, and has to outlive the prompt. It may be null except for
// listed_event and forcible_event, the kinds for which accepted reads it.
struct number_field {
  number_kind kind;
  long lowest;
  long highest;
  const event_list* list;
  std::string note;
};

// With no buffer and size 0, snprintf just returns the length it would need: 2 for -1 and 3 for
// 999.
int decimal_width(long value) { return std::snprintf(nullptr, 0, "%ld", value); }

// The note a field without one of its own gives.
std::string default_note(const number_field& f) {
  switch (f.kind) {
    case number_kind::plain:
      return range_note("Numbers", f.lowest, f.highest);
    case number_kind::state_or_all: {
      std::string note = range_note("States", f.lowest, f.highest);
      // Takes off the full stop of range_note so that the sentence can go on: "States are 0 to 5."
      // becomes "States are 0 to 5, or * for all."
      note.pop_back();
      return note + ", or * for all.";
    }
    case number_kind::event_label:
      return range_note("Event labels", 1, f.highest);
    case number_kind::listed_event:
      return "Only the labels listed are taken.";
    case number_kind::forcible_event:
      return "Forcible events are the labels listed.";
    case number_kind::time_bound:
      return range_note("Time bounds", f.lowest, f.highest);
  }
  return {};
}

void show_field_note(const std::string& note) {
  const int row = screen.row, column = screen.column;
  screen.row = hint_row;
  screen.column = field_note_column;
  // Cut at the right edge; a longer note would wrap to column 0 of the same row and overwrite the
  // Esc hint.
  for (char c : note.substr(0, screen_cols - field_note_column)) store_char(c);
  screen.row = row;
  screen.column = column;
  show_screen();
}

bool accepted(const number_field& f, const std::string& text) {
  switch (f.kind) {
    case number_kind::plain:
      return in_range(text, f.lowest, f.highest);
    case number_kind::state_or_all:
      // strtol stops at the first character that is no digit, so "5*" would pass as 5 without the
      // search for '*'. The lone "*" is handled in ask_field before this test.
      return text.find('*') == std::string::npos && in_range(text, -1, f.highest);
    case number_kind::event_label:
      return text != "0" && in_range(text, -1, max_user_event);
    case number_kind::listed_event:
    case number_kind::forcible_event:
      return in_list(*f.list, text);
    case number_kind::time_bound:
      return in_range(text, f.lowest, max_time_bound);
  }
  return false;
}

// The loop every numeric prompt shares.
long ask_field(int& key, const number_field& f) {
  const int start_row = screen.row, start_column = screen.column;
  // The width limits typing but does not replace the range test. With -1 to 7 it is 2, because of
  // the sign, so "12" can be typed and is refused at Enter.
  const int width = std::max(decimal_width(f.lowest), decimal_width(f.highest));
  std::string text;
  // Set by the first refusal; the hint row carries the note from then on,
  // and gets its plain hint back when the field ends.
  bool noted = false;
  auto refuse = [&] {
    ring_bell();
    noted = true;
  };
  // Every exit from the loop goes through here, so a note put up by a refusal does not outlive its
  // field.
  auto end = [&](long result) {
    if (noted) esc_hint();
    return result;
  };
  for (;;) {
    screen.row = start_row;
    screen.column = start_column;
    blank_cells(start_row, start_column);
    for (char c : text) store_char(c);
    // Drawn again on each round because it clears the hint row before a note is added. Both calls
    // restore the cursor, which therefore waits behind the typed text.
    esc_hint();
    if (noted) show_field_note(f.note.empty() ? default_note(f) : f.note);
    key = read_key();
    // A separator between numbers typed on one line: it ends the number,
    // and before any digit it separates nothing.
    if (key == ' ' || key == ',') {
      if (text.empty()) continue;
      // Falls through to the Enter branch below, so a number ended by a blank or comma passes the
      // same tests.
      key = key_enter;
    }
    const bool room = static_cast<int>(text.size()) < width;
    if (key >= '0' && key <= '9') {
      if (room)
        text += static_cast<char>(key);
      else
        refuse();
    } else if (key == '-') {
      if (room && text.empty() && f.kind != number_kind::time_bound)
        text += '-';
      else
        refuse();
    } else if (key == '*') {
      // A '*' typed after a digit gets in here, and is refused at Enter.
      if (room && f.kind == number_kind::state_or_all)
        text += '*';
      else
        refuse();
    } else if (key == key_backspace) {
      if (!text.empty()) text.pop_back();
    } else if (key == key_esc) {
      // `key` still holds key_esc, which is how the caller tells this 0 from a 0 that was typed.
      return end(0);
    } else if (key == key_enter) {
      if (f.kind == number_kind::state_or_all && text == "*") {
        // The choice of all states is reported through `key`; the returned 0 is not a state number
        // in this case.
        key = '*';
        return end(0);
      }
      // An empty bound returns 0 with `key` left at key_enter, while a typed bound sets `key` to
      // '0' below. The caller can thus tell no entry from the number 0.
      if (f.kind == number_kind::time_bound && text.empty()) return end(0);
      // Catches "0" and also "00", which get their own message in place of the general note. A
      // lone "-" converts to 0 as well, so it is excluded and goes on to the ordinary refusal. The
      // typed text stays in the field for the user to correct.
      if (f.kind == number_kind::forcible_event && !text.empty() && text != "-" &&
          std::strtol(text.c_str(), nullptr, 10) == 0) {
        const int row = screen.row, column = screen.column;
        clear_row(tick_note_row);
        set_cursor(1, tick_note_row + 1);
        put_text("Tick (event 0) cannot be forcible; enter another label.");
        screen.row = row;
        screen.column = column;
        continue;
      }
      if (accepted(f, text)) {
        // Removes the tick message of an earlier try; on Esc the row is left as it is.
        if (f.kind == number_kind::forcible_event) clear_row(tick_note_row);
        if (f.kind == number_kind::time_bound) key = '0';
        return end(std::strtol(text.c_str(), nullptr, 10));
      }
      // Enter on an empty field waits for a number, as it always has.
      if (!text.empty()) refuse();
    } else {
      refuse();
    }
  }
}

}  // namespace

std::string range_note(const std::string& what, long lowest, long highest) {
  char range[64];
  // A lowest value of -1 is shown as 0, so the note does not mention -1 although the field takes
  // it.
  std::snprintf(range, sizeof range, " are %ld to %ld.", lowest == -1 ? 0 : lowest, highest);
  return what + range;
}

long ask_number(int& key, long lowest, long highest, const std::string& note) {
  return ask_field(key, {number_kind::plain, lowest, highest, nullptr, note});
}

long ask_state_or_all(int& key, long highest, const std::string& note) {
  return ask_field(key, {number_kind::state_or_all, -1, highest, nullptr, note});
}

long ask_event_label(int& key, const std::string& note) {
  return ask_field(key, {number_kind::event_label, -1, max_user_event, nullptr, note});
}

long ask_listed_event(int& key, long highest, const event_list& list, const std::string& note) {
  // Passing the address of `list` is sound because ask_field returns before the reference ends.
  return ask_field(key, {number_kind::listed_event, -1, highest, &list, note});
}

long ask_forcible_event(int& key, long highest, const event_list& list, const std::string& note) {
  return ask_field(key, {number_kind::forcible_event, -1, highest, &list, note});
}

long ask_time_bound(int& key, long lowest, const std::string& note) {
  return ask_field(key, {number_kind::time_bound, lowest, max_time_bound, nullptr, note});
}

int read_answer_key() {
  int key = read_key();
  // Enter and control keys (Esc, special keys) leave no mark on the screen.
  if (key >= 32 && key < 127) put_char(static_cast<char>(key));
  // The line is broken for every key, Enter and Esc too, so the caller's next output starts on a
  // new row unless the cursor is already on the bottom one.
  new_line();
  return key;
}
