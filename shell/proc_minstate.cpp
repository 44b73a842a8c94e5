// Minstate: a TDS made reachable and state-minimal.
#include <string>

#include "ops/minstate.h"
#include "ops/reach.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/procedures.h"

namespace {

void minstate_dialog() {
  title_screen("MINSTATE", "TDS2 = MINSTATE (TDS1)");
  if (!ask_operand(first_name, tds_form, "Enter name of TDS1 ....  ") ||
      !ask_result_or_same("Assign new name to " + first_name.name + " ? (*y/n)   ", ".TDS",
                          "Enter name of TDS2 ....  "))
    return;
  start_processing();
  tds automaton;
  if (!load_operand(first_name, tds_form, automaton)) return;
  reach_tds(automaton.states, automaton.forcible);
  if (!mem_error) minimize_states(automaton.states);
  finish(second_name, automaton, record_text(second_name, "Minstate", {&first_name}));
}

}  // namespace

void minstate_procedure() { run_procedure(minstate_dialog); }
