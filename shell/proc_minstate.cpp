// Minstate: a TDS made reachable and state-minimal.
#include <string>

#include "ops/minstate.h"
#include "ops/reach.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/procedures.h"
#include "shell/requests.h"

namespace {

bool minstate_dialog(unary_request& request) {
  title_screen("MINSTATE", "TDS2 = MINSTATE (TDS1)");
  // The && chain asks for the result only after an operand was accepted, which the second prompt
  // relies on because it quotes the operand's name.
  return ask_operand(request.operand, tds_form, "Enter name of TDS1 ....  ") &&
         ask_result_or_same("Assign new name to " + request.operand.name + " ? (*y/n)   ",
                            request.operand, request.result, ".TDS", "Enter name of TDS2 ....  ");
}

}  // namespace

void run_minstate(const unary_request& request) {
  start_processing();
  tds automaton;
  if (!load_operand(request.operand, tds_form, automaton)) return;
  // Works in place and must come before minimize_states, so that unreachable states take no part
  // in the merging. The same object is then filed, whether the result has a new name or the
  // operand's own.
  reach_tds(automaton.states, automaton.forcible);
  minimize_states(automaton.states);
  finish(request.result, automaton, record_text(request.result, "Minstate", {&request.operand}));
}

void minstate_procedure() { run_procedure<unary_request>(minstate_dialog, run_minstate); }
