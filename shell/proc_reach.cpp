// Procedures Trim and BFS-recode, each one dialog and one run for both forms.
#include "ops/reach.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/procedures.h"
#include "shell/requests.h"

namespace {

// The overloads let one run template serve both forms: a TDS hands over its forcible list with the
// states, an ADS its time bounds.
void trim(tds& automaton) { trim_tds(automaton.states, automaton.forcible); }
void trim(ads& automaton) { trim_ads(automaton.states, automaton.bounds); }
void reach(tds& automaton) { reach_tds(automaton.states, automaton.forcible); }
void reach(ads& automaton) { reach_ads(automaton.states, automaton.bounds); }

template <class A>
bool trim_dialog(const automaton_form<A>& form, unary_request& request) {
  title_screen("TRIM", "DES2 = TRIM (DES1)");
  const std::string kind = form.kind;
  // The second prompt quotes the operand's name, so it can be built only after ask_operand has
  // succeeded; the && order guarantees that. Answering with the default y leads to a new name, n
  // to the operand's own.
  return ask_operand(request.operand, form, "Enter name of " + kind + "1 to be trimmed ....  ") &&
         ask_result_or_same("Assign new name to " + request.operand.name + "?   (*y/n)   ",
                            request.operand, request.result, form.extension,
                            "Enter new name for " + kind + "2 ....  ");
}

template <class A>
void run_trim(const automaton_form<A>& form, const unary_request& request) {
  start_processing();
  A automaton;
  if (!load_operand(request.operand, form, automaton)) return;
  // Trims in place: the loaded automaton is also the result, and the operand's file is not touched
  // until finish writes under the result's name.
  trim(automaton);
  finish(request.result, automaton,
         record_text(request.result, record_name(form, "Trim"), {&request.operand}));
}

// Unlike Trim, this dialog has no question about keeping the operand's name; it goes straight to
// the prompt for a result name.
template <class A>
bool recode_dialog(const automaton_form<A>& form, unary_request& request) {
  const std::string kind = form.kind;
  title_screen("REACH & BREADTH-FIRST SEARCH RECODE", kind + "2 = RECODE (" + kind + "1)");
  return ask_operand(request.operand, form, "Enter name of " + kind + "1 ....  ") &&
         ask_result(request.result, form, "Enter name of " + kind + "2 ....  ");
}

template <class A>
void run_recode(const automaton_form<A>& form, const unary_request& request) {
  start_processing();
  A automaton;
  if (!load_operand(request.operand, form, automaton)) return;
  // Reachability comes first because a breadth-first numbering from the initial state has no place
  // for states that cannot be reached from it.
  reach(automaton);
  // Output argument that bfs_recode requires; the run does not read it, since the recoded states
  // themselves are what gets filed.
  std::vector<int32_t> new_number;
  bfs_recode(automaton.states, new_number);
  finish(request.result, automaton,
         record_text(request.result, record_name(form, "Recode"), {&request.operand}));
}

}  // namespace

// These wrappers fix the form, giving run_procedure plain functions of the request alone.
void run_trim_tds(const unary_request& request) { run_trim(tds_form, request); }
void run_trim_ads(const unary_request& request) { run_trim(ads_form, request); }
void run_recode_tds(const unary_request& request) { run_recode(tds_form, request); }
void run_recode_ads(const unary_request& request) { run_recode(ads_form, request); }

// The dialog and the run must name the same form, or the operand would be asked for as one kind
// and loaded as the other.
void trim_tds_procedure() {
  run_procedure<unary_request>([](unary_request& r) { return trim_dialog(tds_form, r); }, run_trim_tds);
}
void trim_ads_procedure() {
  run_procedure<unary_request>([](unary_request& r) { return trim_dialog(ads_form, r); }, run_trim_ads);
}
void recode_tds_procedure() {
  run_procedure<unary_request>([](unary_request& r) { return recode_dialog(tds_form, r); },
                               run_recode_tds);
}
void recode_ads_procedure() {
  run_procedure<unary_request>([](unary_request& r) { return recode_dialog(ads_form, r); },
                               run_recode_ads);
}
