// Minstate: a TDS made reachable and state-minimal.
#include <string>

#include "ops/minstate.h"
#include "ops/reach.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/procedures.h"

namespace {

// "n" keeps the operand's name, so the result replaces the operand file.
bool ask_minstate_result() {
  put_format("Assign new name to %s ? (*y/n)   ", first_name.name.c_str());
  int key = read_answer_key();
  if (key == key_esc) {
    cancelled = 1;
    return false;
  }
  if (key == 'n' || key == 'N') {
    second_name = first_name;
    return true;
  }
  return ask_result(second_name, tds_form, "Enter name of TDS2 ....  ");
}

void minstate_dialog() {
  title_screen("MINSTATE", "TDS2 = MINSTATE (TDS1)");
  if (!ask_operand(first_name, tds_form, "Enter name of TDS1 ....  ") || !ask_minstate_result())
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
