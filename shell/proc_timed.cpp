// Timed_Graph, Condat, Isomorph and Nonconflict: the dialogs of the timed
// graph, the control data and the two checks.
#include <string>
#include <vector>

#include "ops/condat.h"
#include "ops/isomorph.h"
#include "ops/timed_graph.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/proc_explain.h"
#include "shell/names.h"
#include "shell/pager.h"
#include "shell/procedures.h"
#include "shell/requests.h"

namespace {

// The verdict records ("true = ...", "false = ...") indent their timing note
// past the verdict and " = ".
int verdict_indent(bool verdict) { return verdict ? 7 : 8; }

// --- Timed_Graph ------------------------------------------------------------

// The TDS takes the ADS's name unless the user asks for another.
bool ask_ttg_name(const name_slot& operand, name_slot& result) {
  put_format("Assign new name to %s?   (y/*n)   ", operand.name.c_str());
  const int key = read_answer_key();
  // Esc sets the cancelled flag of the current run and returns false, which ends the dialog before
  // the question about timers.
  if (key == key_esc) {
    current_run().cancelled = 1;
    return false;
  }
  // Enter stands for the starred default n. Any key left after this test, not just y, asks for a
  // new name.
  if (key == key_enter || key == 'n' || key == 'N') {
    result.name = operand.name;
    // The return value of ask_kept_name is stored as the cancelled flag itself, so only zero lets
    // the dialog go on.
    current_run().cancelled = ask_kept_name(result, ".TDS", "Enter new name for TDS ....  ");
    return current_run().cancelled == 0;
  }
  return ask_result(result, tds_form, "Enter new name for TDS ....  ");
}

// The operand has to be asked first, because ask_ttg_name shows its name and may copy it into the
// result. The || chain stops at the first step that returns false.
bool timed_graph_dialog(timed_graph_request& request) {
  title_screen("CONVERT", "TDS = TIMED_GRAPH (ADS)");
  if (!ask_operand(request.operand, ads_form, "Enter name of ADS to be converted ....  ") ||
      !ask_ttg_name(request.operand, request.result))
    return false;
  put_text("Mark only default timers ?   (*y/n)   ");
  const int key = read_answer_key();
  if (key == key_esc) {
    current_run().cancelled = 1;
    return false;
  }
  // Only n or N clears the flag; Enter and every other key but Esc keep the starred default.
  request.mark_default_only = key != 'n' && key != 'N';
  return true;
}

// --- Condat -----------------------------------------------------------------

bool condat_dialog(binary_request& request) {
  title_screen("CONDAT", "DAT3 = CONDAT (TDS1, TDS2)");
  return ask_operand(request.first, tds_form, "Enter name of plant generator TDS1 ......  ") &&
         ask_operand(request.second, tds_form, "Enter name of supervisor TDS2 ...........  ") &&
         ask_result(request.result, dat_form, "Enter name of control data file DAT3 ....  ");
}

// --- Isomorph ---------------------------------------------------------------

// One pair "  [ %5d, %5d ]  " per field, four to a row.
constexpr int pair_width = 18;
// Pairs stop above the bottom rows, where the paging prompt goes.
constexpr int last_pair_row = 21;

// The pairs whose states change number, under the verdict line; a full
// screen waits for Enter or Esc. Enter clears the rows and the pairs go on
// from the top of the list; Esc ends the listing, as its prompt says: the
// record lists every pair whatever is shown, and a renumbered automaton of
// a million states would otherwise take tens of thousands of pages to
// leave. True when some pair was shown.
bool show_pairs(const std::vector<int32_t>& correspondence) {
  const int top = cursor_row();
  bool shown = false;
  for (std::size_t i = 0; i < correspondence.size(); ++i) {
    if (correspondence[i] == static_cast<int32_t>(i)) continue;
    // The column is tested before the row, since new_line may be what moves the cursor onto
    // last_pair_row. The format prints 20 columns for numbers of up to five digits; pair_width
    // leaves out the two trailing blanks.
    if (cursor_column() + pair_width > screen_cols) new_line();
    if (cursor_row() >= last_pair_row) {
      bottom_prompt("Press <Enter> to page corresponding states or <ESC> to return  ");
      int key = 0;
      // True holds even here: the pair at i has passed the test above, so at least one state
      // changes number and the caller must not report the identity.
      if (read_page_move({"\r", "", false}, true, false, key) == page_move::end) return true;
      for (int row = top; row < screen_rows; ++row) clear_row(row);
      set_cursor(1, top + 1);
    }
    put_format("  [ %5d, %5d ]  ", static_cast<int>(i), correspondence[i]);
    shown = true;
  }
  return shown;
}

// Uses the same test as show_pairs, so [0, 2, 1] gives the pairs 1,2 and 2,1 and leaves out state
// 0. It runs over the whole vector, even when Esc cut the listing on the screen short.
std::string pairs_record(const std::vector<int32_t>& correspondence) {
  std::vector<std::pair<long, long>> pairs;
  for (std::size_t i = 0; i < correspondence.size(); ++i)
    if (correspondence[i] != static_cast<int32_t>(i))
      pairs.emplace_back(static_cast<long>(i), correspondence[i]);
  std::string out(1, ';');
  out += pairs_part(pairs);
  return out;
}

template <class A>
bool isomorph_dialog(const automaton_form<A>& form, verdict_request& request) {
  const std::string kind = form.kind;
  title_screen("ISOMORPH", "ISOMORPH (" + kind + "1, " + kind + "2)");
  return ask_operand(request.first, form, "Enter name of " + kind + "1 ....  ") &&
         ask_operand(request.second, form, "Enter name of " + kind + "2 ....  ");
}

// One body serves both forms; A is the automaton type that goes with the form. The verdict goes to
// the screen first, then to the record, and both end in the identity, the changed pairs or, when
// not isomorphic, nothing more.
template <class A>
void run_isomorph(const automaton_form<A>& form, const verdict_request& request) {
  const name_slot& first_file = request.first;
  const name_slot& second_file = request.second;
  start_processing();
  A first, second;
  // A file compared with itself is loaded too, so it gets a verdict only after load_operand has
  // accepted it.
  if (!load_operand(first_file, form, first) || !load_operand(second_file, form, second)) return;
  // A file is isomorphic to itself under the identity, whatever it holds.
  const bool same_file = first_file.name == second_file.name;
  std::vector<int32_t> correspondence;
  // With the same file is_isomorphic is skipped and correspondence stays empty, so the code below
  // must test same_file before it relies on the pairs.
  const bool isomorphic = same_file || is_isomorphic(first, second, correspondence);
  end_of_processing();
  message_line();
  bool identity = false;
  if (isomorphic) {
    put_format("%s and %s are isomorphic, under state correspondence", first_file.name.c_str(),
               second_file.name.c_str());
    new_line();
    new_line();
    // show_pairs both prints the pairs and tells whether there were any; none means that every
    // state keeps its number.
    identity = same_file || !show_pairs(correspondence);
    if (identity) put_text("   IDENTITY");
  } else {
    put_format("%s and %s are not isomorphic", first_file.name.c_str(), second_file.name.c_str());
  }
  // The record names the second operand before the first, the reverse of the message on the
  // screen.
  std::string record = record_head(isomorphic ? "true" : "false", record_name(form, "Isomorph"),
                                   {second_file.name, first_file.name});
  if (identity)
    record += ";identity";
  else if (isomorphic)
    record += pairs_record(correspondence);
  // The indent is the length of the verdict plus " = ": 4 + 3 = 7 for true, 5 + 3 = 8 for false.
  finish_record(record_end(record), verdict_indent(isomorphic), true);
}

// --- Nonconflict ------------------------------------------------------------

bool nonconflict_dialog(verdict_request& request) {
  title_screen("NONCONFLICT", "NONCONFLICT (TDS1, TDS2)");
  return ask_operand(request.first, tds_form, "Enter name of TDS1 ....  ") &&
         ask_operand(request.second, tds_form, "Enter name of TDS2 ....  ");
}

}  // namespace

void run_timed_graph(const timed_graph_request& request) {
  start_processing();
  ads atg;
  if (!load_operand(request.operand, ads_form, atg)) return;
  tds ttg;
  // most_file_states caps the size of the graph. Past it the user is told through the result's
  // slot, and finish is never reached.
  if (timed_graph_within(atg, request.mark_default_only, most_file_states, ttg) == core_status::too_large) {
    result_too_large(request.result);
    return;
  }
  // The ADS is not used after the conversion, and the record needs only its name, so its states
  // are released before the result is written.
  free_states(atg.states);
  finish(request.result, ttg, record_text(request.result, "Timed_Graph", {&request.operand}));
}

void run_condat(const binary_request& request) {
  start_processing();
  tds plant, supervisor, control;
  if (!load_operand(request.first, tds_form, plant) ||
      !load_operand(request.second, tds_form, supervisor))
    return;
  // Both operands are checked before condat runs, each paired with its slot so that a refusal can
  // name the file.
  if (refuse_nondeterministic({{&request.first, &plant.states}, {&request.second, &supervisor.states}}))
    return;
  bool controllable = false;
  if (condat(plant, supervisor, control, controllable) == core_status::inconsistent_forcible) {
    forcible_refusal("TDS", request.first, plant, request.second, supervisor);
    return;
  }
  condat_culprit culprit;
  bool named = false;
  // named stays false unless the search runs and finds something, so the verdict never depends on
  // this step. It reads the states of both operands and must come before free_states below.
  if (!controllable)
    optional_step([&] { named = condat_culprit_of(plant.states, supervisor.states, plant.forcible, culprit); });
  free_states(supervisor.states);
  // If the write fails, neither a verdict nor a record follows.
  if (!write_processed(request.result, control)) return;
  const char* verdict = controllable ? "Controllable." : "Uncontrollable.";
  // The same verdict text ends the record and is shown on the screen by the callback, so the two
  // cannot differ.
  finish_record(record_text(request.result, "Condat", {&request.first, &request.second}) + "  " + verdict,
                record_indent(request.result), false, [&] {
                  message_line();
                  put_text(verdict);
                  if (named) show_condat_culprit(culprit);
                });
}

// These wrappers bind the form and leave a plain function of one request, the shape that
// run_procedure and the command table take.
void run_isomorph_tds(const verdict_request& request) { run_isomorph(tds_form, request); }
void run_isomorph_ads(const verdict_request& request) { run_isomorph(ads_form, request); }

void run_nonconflict(const verdict_request& request) {
  start_processing();
  tds first, second;
  if (!load_operand(request.first, tds_form, first) ||
      !load_operand(request.second, tds_form, second))
    return;
  const bool nonconflicting = is_nonconflicting(first, second);
  end_of_processing();
  message_line();
  put_format(nonconflicting ? "%s and %s are NONCONFLICTING" : "%s and %s are CONFLICTING!",
             request.first.name.c_str(), request.second.name.c_str());
  event_string witness;
  bool found = false;
  // A witness is looked for only after a conflict. found starts false, so the verdict stands
  // without one.
  if (!nonconflicting) optional_step([&] { found = conflict_string(first.states, second.states, witness); });
  if (found) show_conflict_string(witness);
  finish_record(record_end(record_head(nonconflicting ? "true" : "false", "Nonconflict",
                                       {request.first.name, request.second.name})),
                verdict_indent(nonconflicting));
}

// The menu enters here and fills the request by dialog; the command line builds the same request
// from its arguments and calls run_timed_graph without the dialog. The procedures below follow the
// same pattern.
void timed_graph_procedure() {
  run_procedure<timed_graph_request>(timed_graph_dialog, run_timed_graph);
}
void condat_procedure() { run_procedure<binary_request>(condat_dialog, run_condat); }
void isomorph_tds_procedure() {
  run_procedure<verdict_request>(
      [](verdict_request& r) { return isomorph_dialog(tds_form, r); }, run_isomorph_tds);
}
void isomorph_ads_procedure() {
  run_procedure<verdict_request>(
      [](verdict_request& r) { return isomorph_dialog(ads_form, r); }, run_isomorph_ads);
}
void nonconflict_procedure() { run_procedure<verdict_request>(nonconflict_dialog, run_nonconflict); }
