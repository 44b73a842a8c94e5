// Procedure Create: keyboard entry of a TDS or ADS, blank templates, and the
// conversion of legacy DES files.
#include "shell/proc_create.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ops/reach.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "store/templates.h"

namespace {

// Answers of the marker and forcible lists stand side by side in fields this
// far apart; a field never starts at or beyond the last column.
constexpr int list_field_step = 10;
constexpr int list_last_column = 75;
// Entry screens are redrawn before a field would reach the legend rows.
constexpr int entry_last_row = 22;
constexpr long max_entry_states = max_template_states;

bool escaped(int key) {
  if (key != key_esc) return false;
  cancelled = 1;
  return true;
}

void put_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    put_text(line);
    new_line();
  }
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

// Keeps the answers of a list entry side by side and redraws the screen with
// `redraw` when the next field would reach the legend rows.
struct list_fields {
  int row;
  int column = 0;
};

template <typename Redraw>
void place_field(list_fields& fields, Redraw redraw) {
  if (fields.row >= entry_last_row) {
    redraw();
    fields.row = cursor_row();
    fields.column = 0;
  }
  set_cursor(fields.column + 1, fields.row + 1);
}

void next_field(list_fields& fields) {
  fields.column += list_field_step;
  if (fields.column >= list_last_column) {
    fields.column = 0;
    ++fields.row;
  }
}

// Rows of an entry screen: a fixed heading on top, one entry per row below.
// At the bottom the screen moves up one row and the heading is redrawn.
template <typename Heading>
int entry_row(int heading_rows, Heading heading) {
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

// --- Marker states ----------------------------------------------------------

const std::vector<std::string> marker_text = {
    "Enter list of marker states in {0,1,...,Size-1}", "To mark all states, enter '*'", "",
    "To quit, enter -1", ""};

bool marker_entry(state_array& states, const std::string& name) {
  new_line();
  put_lines(marker_text);
  list_fields fields{cursor_row()};
  const long highest = static_cast<long>(states.size()) - 1;
  for (;;) {
    place_field(fields, [&] {
      clear_screen();
      entry_heading(name);
      put_lines(marker_text);
      esc_hint();
    });
    int key = 0;
    long state = ask_state_or_all(key, highest);
    if (escaped(key)) return false;
    if (key == '*') {
      for (des_state& s : states) s.status |= marked_flag;
      return true;
    }
    if (state == -1) return true;
    states[state].status |= marked_flag;
    next_field(fields);
  }
}

// --- Transitions ------------------------------------------------------------

constexpr int transition_heading_rows = 11;

void transition_heading(const std::string& name, entry_kind kind) {
  entry_heading(name);
  put_lines({"Enter transitions using:", "",
             "   States                : integers 0,1,2,...,Size-1",
             kind == entry_kind::tds ? "   Tick event            : 0" : "",
             "   Uncontrollable Events : even integers 2,4,... <= 998",
             "   Controllable Events   : odd integers 1,3,5,... <= 999", "",
             "To quit, enter -1 for Source State.", ""});
}

bool transition_entry(state_array& states, entry_kind kind, const std::string& name) {
  clear_screen();
  transition_heading(name, kind);
  esc_hint();
  const long highest = static_cast<long>(states.size()) - 1;
  for (;;) {
    int row = entry_row(transition_heading_rows, [&] { transition_heading(name, kind); });
    int key = 0;
    set_cursor(1, row + 1);
    put_text("Source State:  ");
    long source = ask_number(key, -1, highest);
    if (escaped(key)) return false;
    if (source == -1) return true;
    set_cursor(26, row + 1);
    put_text("Event Label:  ");
    long event = kind == entry_kind::tds ? ask_number(key, -1, max_user_event) : ask_event_label(key);
    if (escaped(key)) return false;
    if (event == -1) return true;
    set_cursor(51, row + 1);
    put_text("Target State:  ");
    long target = ask_number(key, -1, highest);
    if (escaped(key)) return false;
    if (target == -1) return true;
    set_cursor(1, row + 1);
    new_line();
    // An exact duplicate is dropped without a word.
    insert_tran(states[source].trans, static_cast<uint16_t>(event), static_cast<int32_t>(target));
  }
}

// --- Vocal states -----------------------------------------------------------

// One row more than the heading itself: the oldest entry goes with it.
constexpr int vocal_heading_rows = 7;

void vocal_heading(const std::string& name) {
  entry_heading(name);
  put_lines({"Enter vocal states with output: integer in 10,...,99", "",
             "To quit, enter -1 for State.", ""});
}

void vocal_entry(state_array& states, const std::string& name) {
  clear_screen();
  vocal_heading(name);
  esc_hint();
  const long highest = static_cast<long>(states.size()) - 1;
  for (;;) {
    int row = entry_row(vocal_heading_rows, [&] { vocal_heading(name); });
    int key = 0;
    set_cursor(1, row + 1);
    put_text("State:  ");
    long state = ask_number(key, -1, highest);
    if (escaped(key) || state == -1) return;
    set_cursor(21, row + 1);
    put_text("Output:  ");
    long output = ask_number(key, 10, 99);
    if (escaped(key)) return;
    set_cursor(1, row + 1);
    new_line();
    set_vocal_field(states[state], static_cast<unsigned>(output));
  }
}

// --- Time bounds ------------------------------------------------------------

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

// --- Forcible events --------------------------------------------------------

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

// --- Create, option by option -----------------------------------------------

struct create_kind {
  entry_kind kind;
  const char* upper;      // "TDS"
  const char* extension;  // ".TDS"
  const char* template_name;
  const char* template_extension;
};

constexpr create_kind tds_kind{entry_kind::tds, "TDS", ".TDS", "ATS", ".ATS"};
constexpr create_kind ads_kind{entry_kind::ads, "ADS", ".ADS", "AAS", ".AAS"};

// 0 after Esc.
long option_screen(const create_kind& k) {
  clear_screen();
  create_title();
  esc_hint();
  new_line();
  const std::string u = k.upper, t = k.template_name;
  put_lines({"1. ." + u + " file (prompts user to enter " + u + " data fast and sequentially;",
             "   any entry errors can be corrected later using Edit)", "",
             "2. ." + t + "  file (provides user with " + u + " template for flexible ASCII",
             "   text file editing)", "", ""});
  int key = 0;
  long option;
  if (k.kind == entry_kind::tds) {
    put_text("Please choose Option 1, or 2 ....  ");
    option = ask_number(key, 1, 3);
  } else {
    put_text("Please choose Option 1 or 2 ....  ");
    option = ask_number(key, 1, 2);
  }
  if (escaped(key)) return 0;
  return option;
}

// The template goes to a temporary file beside its name and replaces an
// existing file only when complete; a link left under the name is replaced,
// never written through. A failure leaves no trace and gives false.
bool write_blank_template(template_kind kind, const std::string& path, const std::string& name) {
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) {
    ::close(fd);
  } else if (write_template(kind, file, name) && ::rename(temp.c_str(), path.c_str()) == 0) {
    return true;
  }
  ::unlink(temp.c_str());
  return false;
}

void template_option(const create_kind& k) {
  const std::string t = k.template_name;
  new_line();
  new_line();
  put_text("Generate " + t + " file with template");
  new_line();
  new_line();
  if (!ask_result(first_name, k.template_extension, "Enter name of " + t + " ....  ")) return;
  // Telling the user to edit a file that is not there would send him to the
  // editor for nothing: the failure is said as the writers say it.
  if (!write_blank_template(k.kind == entry_kind::tds ? template_kind::ats : template_kind::aas,
                            first_name.path, first_name.name)) {
    std::fprintf(stderr, "Could not create file: %s\n", first_name.path.c_str());
    return_prompt();
    return;
  }
  if (cursor_row() > 17) {
    for (int row = 16; row <= 21; ++row) clear_row(row);
    set_cursor(1, 18);
  }
  new_line();
  put_text("Now exit to OS, use your ASCII editor to complete the file");
  new_line();
  put_format("%s,", first_name.path.c_str());
  new_line();
  put_text("return to VORK, and use FD to convert");
  new_line();
  put_format("%s%s to %s%s", first_name.name.c_str(), k.template_extension,
             first_name.name.c_str(), k.extension);
  return_prompt();
}

// Legacy files carry no record: the procedure ends as cancelled.
void legacy_option() {
  new_line();
  new_line();
  if (!ask_operand(first_name, ".DES", "Enter name of DES ....  ")) return;
  if (!ask_result(second_name, ".TDS", "Enter name of TDS ...  ")) return;
  tds automaton;
  int32_t code = 0;
  if (read_legacy_des(slot_base(first_name), automaton.states, code)) {
    // Like any operand: a transition leaving the state array or a label the
    // user could not type is not filed.
    if (refuse_unsound(first_name, automaton.states)) return;
    for (des_state& s : automaton.states) {
      s.has_origin = false;
      s.origin = 0;
      s.has_timers = false;
      s.timers.clear();
    }
    if (!mem_error) write_tds(automaton, 0, slot_base(second_name));
  }
  cancelled = 1;
  report_memory_error();
}

// The end of option 1: nondeterminism question, file, note and record.
template <typename Automaton>
void file_created(const create_kind& k, const Automaton& automaton) {
  if (report_memory_error()) return;
  check_nondeterminism(cancelled, automaton.states, first_name.name, false);
  if (cancelled || !write_result(first_name, automaton, 0)) return;
  filed_as_note(first_name.name, first_name.name, k.extension);
  create_record(first_name.name, automaton);
}

void create_tds_entry() {
  clear_screen();
  create_title();
  if (!ask_result(first_name, ".TDS", "Enter name of TDS ...  ")) return;
  tds automaton;
  interactive_entry(automaton.states, entry_kind::tds, first_name.name);
  if (cancelled) return;
  if (!mem_error) {
    entered_labels entered;
    forcible_entry(used_events(automaton.states), entered);
    if (cancelled) return;
    for (uint16_t label : entered) insert_event(automaton.forcible, label);
  }
  file_created(tds_kind, automaton);
}

void create_ads_entry() {
  clear_screen();
  create_title();
  if (!ask_result(first_name, ".ADS", "Enter name of ADS ...  ")) return;
  ads automaton;
  interactive_entry(automaton.states, entry_kind::ads, first_name.name);
  if (cancelled) return;
  if (!mem_error) {
    event_list labels = used_events(automaton.states);
    time_bound_entry(labels, automaton.bounds);
    if (cancelled) return;
    entered_labels entered;
    forcible_entry(labels, entered);
    if (cancelled) return;
    set_forcible_flags(automaton.bounds, entered, 1);
  }
  file_created(ads_kind, automaton);
}

}  // namespace

// --- Entry steps ------------------------------------------------------------

void interactive_entry(state_array& states, entry_kind kind, const std::string& name) {
  states.clear();
  new_line();
  put_lines({"States will be numbered 0,1,2,3,....", "The initial state is 0.", ""});
  put_text("Enter total number of states...  ");
  esc_hint();
  int key = 0;
  long count = ask_number(key, 0, max_entry_states);
  if (escaped(key)) return;
  if (count == 0) return;
  if (!resize_states(states, static_cast<int32_t>(count))) {
    mem_error = 1;
    return;
  }
  bool done = marker_entry(states, name) && transition_entry(states, kind, name);
  if (done && kind == entry_kind::tds && !has_tick(states)) vocal_entry(states, name);
  if (cancelled) states.clear();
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

void forcible_entry(const event_list& labels, entered_labels& entered) {
  entered.clear();
  if (std::none_of(labels.begin(), labels.end(), [](uint16_t l) { return l != tick_event; }))
    return;
  new_line();
  forcible_text(labels);
  list_fields fields{cursor_row()};
  for (;;) {
    place_field(fields, [&] {
      clear_screen();
      entry_heading(first_name.name);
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

// --- The procedures ---------------------------------------------------------

void create_tds_procedure() {
  switch (option_screen(tds_kind)) {
    case 1: create_tds_entry(); break;
    case 2: template_option(tds_kind); break;
    case 3: legacy_option(); break;
    default: break;
  }
  free_memory_note();
}

void create_ads_procedure() {
  switch (option_screen(ads_kind)) {
    case 1: create_ads_entry(); break;
    case 2: template_option(ads_kind); break;
    default: break;
  }
  free_memory_note();
}
