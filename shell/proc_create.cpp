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
#include "shell/requests.h"
#include "store/atomic_file.h"
#include "store/io_desff.h"
#include "store/templates.h"

namespace {

// One limit serves the keyboard entry and the templates. interactive_entry uses it both as the top
// of the accepted range and in its range note, so the check and the message agree.
constexpr long max_entry_states = max_template_states;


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
  // The choice hangs on the template kind. The TDS form takes 1 to 3, where 3 leads to the legacy
  // DES conversion in create_tds_procedure; any other form stops at 2, so its switch needs no
  // third case.
  if (k.templ == template_kind::ats) {
    put_text("Please choose Option 1, or 2 ....  ");
    option = ask_number(key, 1, 3, option_note);
  } else {
    put_text("Please choose Option 1 or 2 ....  ");
    option = ask_number(key, 1, 2, option_note);
  }
  // 0 lies outside both accepted ranges, so the caller's switch falls to its default and no dialog
  // starts.
  if (escaped(key)) return 0;
  return option;
}

// A failure leaves no trace and gives false.
bool write_blank_template(template_kind kind, const std::string& path, const std::string& name) {
  return write_file_atomically(path, [&](std::FILE* file) { return write_template(kind, file, name); });
}

template <class A>
bool template_dialog(const automaton_form<A>& k, blank_template_request& request) {
  const std::string t = k.template_word;
  new_line();
  new_line();
  put_text("Generate " + t + " file with template");
  new_line();
  new_line();
  return ask_result(request.templ, k.template_extension, "Enter name of " + t + " ....  ");
}

template <class A>
void run_blank_template(const automaton_form<A>& k, const blank_template_request& request) {
  // Telling the user to edit a file that is not there would send him to the
  // editor for nothing: the failure is said as the writers say it.
  if (!write_blank_template(k.templ, request.templ.path, request.templ.name)) {
    return_prompt();
    return;
  }
  // Four lines follow the next new_line. A cursor already low on the screen would carry them into
  // the bottom rows, so the space is cleared and the text starts from a fixed row.
  if (cursor_row() > 17) {
    for (int row = 16; row <= 21; ++row) clear_row(row);
    set_cursor(1, 18);
  }
  new_line();
  put_text("Now exit to OS, use your ASCII editor to complete the file");
  new_line();
  put_format("%s,", request.templ.path.c_str());
  new_line();
  put_text("return to VORK, and use FD to convert");
  new_line();
  put_format("%s%s to %s%s", request.templ.name.c_str(), k.template_extension,
             request.templ.name.c_str(), k.extension);
  return_prompt();
}

bool legacy_dialog(unary_request& request) {
  new_line();
  new_line();
  return ask_operand(request.operand, ".DES", "Enter name of DES ....  ") &&
         ask_result(request.result, ".TDS", "Enter name of TDS ...  ");
}

// The end of option 1: nondeterminism question, then the run files it.
template <typename Automaton>
bool checked_for_filing(const name_slot& result, const Automaton& automaton) {
  // The check's outcome is read back from the run's `cancelled` flag. False from here makes the
  // dialog fail, so dialog_then_run never reaches the run that files the automaton.
  check_nondeterminism(current_run().cancelled, automaton.states, result.name, false);
  return !current_run().cancelled;
}

// File, record and note.
template <typename Automaton>
void file_created(const automaton_form<Automaton>& k, const name_slot& result,
                  const Automaton& automaton) {
  // The file is written before the record is made, and a failed write ends here, so Create never
  // records an automaton it could not file.
  if (!write_result(result, automaton, 0)) return;
  // The record first: a session ended at the note keeps it.
  const bool logged = create_record(result.name, automaton);
  filed_as_note(result.name, result.name, k.extension, logged);
}

// Gathers the whole automaton in memory inside the request. The result file and the record are
// left to run_create_tds, so Esc at any step drops the entry without a result written.
bool create_tds_dialog(create_tds_request& request) {
  clear_screen();
  create_title();
  if (!ask_result(request.result, ".TDS", "Enter name of TDS ...  ")) return false;
  tds& automaton = request.automaton;
  // The entry returns nothing, so Esc shows only in `cancelled`. A state count of 0 also leaves
  // `states` empty but does not cancel, and the dialog then goes on to the forcible events.
  interactive_entry(automaton.states, entry_kind::tds, request.result.name);
  if (current_run().cancelled) return false;
  entered_labels entered;
  // The labels come from the transitions just entered, which is why this step must follow
  // interactive_entry.
  forcible_entry(request.result.name, used_events(automaton.states), entered);
  if (current_run().cancelled) return false;
  for (uint16_t label : entered) insert_event(automaton.forcible, label);
  return checked_for_filing(request.result, automaton);
}

// Works like the TDS dialog with a step for time bounds. The forcible events of an ADS are flags
// on its bounds, so the bounds must be filled before set_forcible_flags can mark them.
bool create_ads_dialog(create_ads_request& request) {
  clear_screen();
  create_title();
  if (!ask_result(request.result, ".ADS", "Enter name of ADS ...  ")) return false;
  ads& automaton = request.automaton;
  interactive_entry(automaton.states, entry_kind::ads, request.result.name);
  if (current_run().cancelled) return false;
  event_list labels = used_events(automaton.states);
  time_bound_entry(labels, automaton.bounds);
  if (current_run().cancelled) return false;
  entered_labels entered;
  forcible_entry(request.result.name, labels, entered);
  if (current_run().cancelled) return false;
  set_forcible_flags(automaton.bounds, entered, 1);
  return checked_for_filing(request.result, automaton);
}

// The options of the Create screen, each a dialog and its run.
template <class Request>
void dialog_then_run(bool (*dialog)(Request&), void (*run)(const Request&)) {
  // The request lives for one dialog and its run. When the dialog gives false, whatever was
  // entered goes with it.
  Request request;
  if (dialog(request)) run(request);
}

}  // namespace

// --- Entry steps ------------------------------------------------------------

void interactive_entry(state_array& states, entry_kind kind, const std::string& name) {
  // Starts from an empty array, so the early returns for Esc and for a count of 0 both leave the
  // caller with no states, whatever it passed in.
  states.clear();
  new_line();
  put_lines({"States will be numbered 0,1,2,3,....", "The initial state is 0.", ""});
  put_text("Enter total number of states...  ");
  esc_hint();
  int key = 0;
  long count = ask_number(key, 0, max_entry_states, range_note("State counts", 0, max_entry_states));
  if (escaped(key)) return;
  if (count == 0) return;
  resize_states(states, static_cast<int32_t>(count));
  // Tick is accepted as a label for a TDS alone; an ADS is entered without it.
  const transition_labels labels =
      kind == entry_kind::tds ? transition_labels::with_tick : transition_labels::without_tick;
  // The && skips the transitions once the marker entry has failed, and `done` then skips the vocal
  // states too.
  bool done = marker_entry(states, name) && transition_entry(states, labels, name);
  // Vocal states are asked for after the transitions because only these tell whether the TDS uses
  // tick; one that does gets no vocal entry.
  if (done && kind == entry_kind::tds && !has_tick(states)) vocal_entry(states, name);
  // Esc in a later step may leave states with half their data, so the array is emptied rather than
  // handed on.
  if (current_run().cancelled) states.clear();
}

// --- The runs -----------------------------------------------------------------

void run_create_tds(const create_tds_request& request) {
  file_created(tds_form, request.result, request.automaton);
}
void run_create_ads(const create_ads_request& request) {
  file_created(ads_form, request.result, request.automaton);
}
// These plain functions bind the form, giving dialog_then_run a pointer that takes the request
// alone.
void run_blank_ats(const blank_template_request& request) { run_blank_template(tds_form, request); }
void run_blank_aas(const blank_template_request& request) { run_blank_template(ads_form, request); }

// Legacy files carry no record: the procedure ends as cancelled.
void run_legacy_des(const unary_request& request) {
  tds automaton;
  int32_t code = 0;
  if (read_legacy_des(slot_base(request.operand), automaton.states, code)) {
    // Like any operand: a transition leaving the state array or a label the
    // user could not type is not filed.
    if (refuse_unsound(request.operand, automaton.states)) return;
    // Origins and timers are reset on every state, so the filed TDS carries none, whatever the
    // reader left in these fields.
    for (des_state& s : automaton.states) {
      s.has_origin = false;
      s.origin = 0;
      s.has_timers = false;
      s.timers.clear();
    }
    // A failed write says so, with its reason, before the menu returns.
    if (!write_result(request.result, automaton, 0)) return;
  }
  current_run().cancelled = 1;
}

// --- The procedures ---------------------------------------------------------

void create_tds_procedure() {
  // Esc gives option 0, which falls to the default: the procedure ends with nothing asked or
  // written.
  run_procedure([] {
    switch (option_screen(tds_form)) {
      case 1: dialog_then_run(create_tds_dialog, run_create_tds); break;
      case 2:
        // The request type is spelled out because it cannot be deduced from a lambda. The lambda
        // captures nothing, so it still converts to the plain function pointer that
        // dialog_then_run expects.
        dialog_then_run<blank_template_request>(
            [](blank_template_request& r) { return template_dialog(tds_form, r); }, run_blank_ats);
        break;
      case 3: dialog_then_run(legacy_dialog, run_legacy_des); break;
      default: break;
    }
  });
}

// There is no case 3 here: option_screen limits the ADS form to 1 and 2.
void create_ads_procedure() {
  run_procedure([] {
    switch (option_screen(ads_form)) {
      case 1: dialog_then_run(create_ads_dialog, run_create_ads); break;
      case 2:
        dialog_then_run<blank_template_request>(
            [](blank_template_request& r) { return template_dialog(ads_form, r); }, run_blank_aas);
        break;
      default: break;
    }
  });
}
