// Procedures Trim and BFS-recode, each one dialog for both forms.
#include "ops/reach.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/procedures.h"

namespace {

void trim(tds& automaton) { trim_tds(automaton.states, automaton.forcible); }
void trim(ads& automaton) { trim_ads(automaton.states, automaton.bounds); }
void reach(tds& automaton) { reach_tds(automaton.states, automaton.forcible); }
void reach(ads& automaton) { reach_ads(automaton.states, automaton.bounds); }

template <class A>
void trim_dialog(const automaton_form<A>& form) {
  title_screen("TRIM", "DES2 = TRIM (DES1)");
  const std::string kind = form.kind;
  if (!ask_operand(first_name, form, "Enter name of " + kind + "1 to be trimmed ....  ") ||
      !ask_result_or_same("Assign new name to " + first_name.name + "?   (*y/n)   ", form.extension,
                          "Enter new name for " + kind + "2 ....  "))
    return;
  start_processing();
  A automaton;
  if (!load_operand(first_name, form, automaton)) return;
  trim(automaton);
  finish(second_name, automaton, record_text(second_name, record_name(form, "Trim"), {&first_name}));
}

template <class A>
void recode_dialog(const automaton_form<A>& form) {
  const std::string kind = form.kind;
  title_screen("REACH & BREADTH-FIRST SEARCH RECODE", kind + "2 = RECODE (" + kind + "1)");
  if (!ask_operand(first_name, form, "Enter name of " + kind + "1 ....  ") ||
      !ask_result(second_name, form, "Enter name of " + kind + "2 ....  "))
    return;
  start_processing();
  A automaton;
  if (!load_operand(first_name, form, automaton)) return;
  reach(automaton);
  std::vector<int32_t> new_number;
  bfs_recode(automaton.states, new_number);
  finish(second_name, automaton,
         record_text(second_name, record_name(form, "Recode"), {&first_name}));
}

}  // namespace

void trim_tds_procedure() { run_procedure([] { trim_dialog(tds_form); }); }
void trim_ads_procedure() { run_procedure([] { trim_dialog(ads_form); }); }
void recode_tds_procedure() { run_procedure([] { recode_dialog(tds_form); }); }
void recode_ads_procedure() { run_procedure([] { recode_dialog(ads_form); }); }
