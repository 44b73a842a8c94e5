// The tables of Edit.
#include "shell/edit_tables.h"

#include <cstdio>
#include <string>

#include "shell/console.h"
#include "shell/pager.h"

namespace {

// The table is paged before a line would start on the legend rows.
constexpr int last_table_row = 21;

struct table_style {
  int width;   // columns per entry; 0: the entry's own length
  int indent;  // blanks before a new line's first entry
  const char* empty;
  const char* page_prompt;
};

constexpr table_style marker_style{7, 5, " empty", "Press <Enter> to page marker state table  "};
constexpr table_style forcible_style{7, 5, " empty", "Press <Enter> to page forcible events table  "};
constexpr table_style vocal_style{0, 3, " none", "  Press <Enter> to page state output table  "};
constexpr table_style bound_style{0, 0, " none", "  Press <Enter> to page state output table  "};

// State of one table while it is written. Each table starts a fresh writer, because `any` must be
// false until the first entry for table_end to recognise an empty table.
struct table_writer {
  table_style style;
  bool any = false;
};

// The room is tested before anything is written, so an entry moves whole to the next line. With
// width 7 and indent 5, a continuation line takes ten entries and ends at column 75, since 75 + 7
// reaches 80.
void table_entry(table_writer& table, const std::string& entry) {
  const int width = table.style.width > 0 ? table.style.width : static_cast<int>(entry.size());
  // The last column stays free: writing there would move the cursor on.
  if (cursor_column() + width >= screen_cols) {
    if (cursor_row() >= last_table_row) {
      page_break(table.style.page_prompt);
      clear_screen();
    } else {
      new_line();
    }
    // Both kinds of break get the indent. The fit is not tested again, so indent plus width must
    // stay below 80.
    put_text(std::string(static_cast<std::size_t>(table.style.indent), ' '));
  }
  table.any = true;
  std::string field = entry;
  if (static_cast<int>(field.size()) < width) field.resize(static_cast<std::size_t>(width), ' ');
  put_text(field);
}

void table_end(const table_writer& table) {
  if (!table.any) put_text(table.style.empty);
}

// Arguments are taken as long, so every conversion in `format` must be %ld; unused trailing
// arguments are ignored.
std::string formatted(const char* format, long a, long b = 0, long c = 0) {
  char text[48];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

}  // namespace

void marker_table(const state_array& states) {
  table_writer table{marker_style};
  for (std::size_t s = 0; s < states.size(); ++s)
    if (is_marked(states[s])) table_entry(table, formatted("%ld", static_cast<long>(s)));
  table_end(table);
}

void forcible_table(const event_list& labels) {
  table_writer table{forcible_style};
  for (uint16_t label : labels) table_entry(table, formatted("%ld", label));
  table_end(table);
}

// Width 0 makes each entry count its own length, blank included: 12 columns for "[    3, 10] ".
void vocal_table(const state_array& states) {
  table_writer table{vocal_style};
  for (std::size_t s = 0; s < states.size(); ++s)
    if (is_vocal(states[s]))
      table_entry(table, formatted("[%5ld,%3ld] ", static_cast<long>(s), vocal_field(states[s])));
  table_end(table);
}

void time_bound_table(const time_bound_list& bounds) {
  table_writer table{bound_style};
  for (const time_bound& b : bounds) {
    if (b.upper == max_time_bound)
      table_entry(table, formatted(" %3ld [%4ld, Inf] ", b.event, b.lower));
    else
      table_entry(table, formatted(" %3ld [%4ld,%4ld] ", b.event, b.lower, b.upper));
  }
  table_end(table);
}
