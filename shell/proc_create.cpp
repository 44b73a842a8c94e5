// Procedure Create: keyboard entry of a TDS or ADS, blank templates, and the
// conversion of legacy DES files.
#include "shell/proc_create.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ops/reach.h"
#include "shell/console.h"
#include "shell/checks.h"
#include "shell/frame.h"
#include "shell/list_entry.h"
#include "shell/procedures.h"
#include "store/atomic_file.h"
#include "store/io_desff.h"
#include "store/templates.h"

namespace {

constexpr long max_entry_states = max_template_states;

bool escaped(int key) {
  if (key != key_esc) return false;
  cancelled = 1;
  return true;
}

// --- Marker states ----------------------------------------------------------

const std::vector<std::string> marker_text = {
    "Enter list of marker states in {0,1,...,Size-1}", "To mark all states, enter '*'", "",
    "To quit, enter -1", ""};

bool marker_entry(state_array& states, const std::string& name) {
  new_line();
  put_lines(marker_text);
  list_fields fields = first_field(create_list_layout);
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

// --- Create, option by option -----------------------------------------------

// 0 after Esc.
template <class A>
long option_screen(const automaton_form<A>& k) {
  clear_screen();
  create_title();
  esc_hint();
  new_line();
  const std::string u = k.kind, t = k.template_word;
  put_lines({"1. ." + u + " file (prompts user to enter " + u + " data fast and sequentially;",
             "   any entry errors can be corrected later using Edit)", "",
             "2. ." + t + "  file (provides user with " + u + " template for flexible ASCII",
             "   text file editing)", "", ""});
  int key = 0;
  long option;
  if (k.templ == template_kind::ats) {
    put_text("Please choose Option 1, or 2 ....  ");
    option = ask_number(key, 1, 3);
  } else {
    put_text("Please choose Option 1 or 2 ....  ");
    option = ask_number(key, 1, 2);
  }
  if (escaped(key)) return 0;
  return option;
}

// A failure leaves no trace and gives false.
bool write_blank_template(template_kind kind, const std::string& path, const std::string& name) {
  return write_file_atomically(path, [&](std::FILE* file) { return write_template(kind, file, name); });
}

template <class A>
void template_option(const automaton_form<A>& k) {
  const std::string t = k.template_word;
  new_line();
  new_line();
  put_text("Generate " + t + " file with template");
  new_line();
  new_line();
  if (!ask_result(first_name, k.template_extension, "Enter name of " + t + " ....  ")) return;
  // Telling the user to edit a file that is not there would send him to the
  // editor for nothing: the failure is said as the writers say it.
  if (!write_blank_template(k.templ, first_name.path, first_name.name)) {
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
}

// The end of option 1: nondeterminism question, file, note and record.
template <typename Automaton>
void file_created(const automaton_form<Automaton>& k, const Automaton& automaton) {
  if (mem_error) return;
  check_nondeterminism(cancelled, automaton.states, first_name.name, false);
  if (cancelled || !write_result(first_name, automaton, 0)) return;
  // The record first: a session ended at the note keeps it.
  create_record(first_name.name, automaton);
  filed_as_note(first_name.name, first_name.name, k.extension);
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
  file_created(tds_form, automaton);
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
  file_created(ads_form, automaton);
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
  resize_states(states, static_cast<int32_t>(count));
  bool done = marker_entry(states, name) && transition_entry(states, kind, name);
  if (done && kind == entry_kind::tds && !has_tick(states)) vocal_entry(states, name);
  if (cancelled) states.clear();
}

// --- The procedures ---------------------------------------------------------

void create_tds_procedure() {
  run_procedure([] {
    switch (option_screen(tds_form)) {
      case 1: create_tds_entry(); break;
      case 2: template_option(tds_form); break;
      case 3: legacy_option(); break;
      default: break;
    }
  });
}

void create_ads_procedure() {
  run_procedure([] {
    switch (option_screen(ads_form)) {
      case 1: create_ads_entry(); break;
      case 2: template_option(ads_form); break;
      default: break;
    }
  });
}
