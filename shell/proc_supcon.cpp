// Supcon: the supremal controllable sublanguage of a plant under a legal
// language, filed as the supervisor TDS.
#include <string>

#include "ops/supcon.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/proc_explain.h"
#include "shell/procedures.h"
#include "shell/requests.h"

namespace {

// The dialog fills a request with two operand names and a result name, and the && chain ends it at
// the first prompt that gives false. run_supcon works from that request alone: it loads both
// operands, turns away nondeterministic ones, computes, and files the supervisor with its record.
// supcon_procedure hands the two halves to run_procedure.
bool supcon_dialog(binary_request& request) {
  title_screen("SUPCON", "TDS3 = SUPCON (TDS1, TDS2)");
  return ask_operand(request.first, tds_form,
                     "Enter name of plant generator TDS1 .............  ") &&
         ask_operand(request.second, tds_form,
                     "Enter name of legal language generator TDS2 ....  ") &&
         ask_result(request.result, tds_form,
                    "Enter name of supremal\n  controllable sublanguage generator TDS3 ......  ");
}

}  // namespace

void run_supcon(const binary_request& request) {
  start_processing();
  tds plant, legal, supervisor;
  if (!load_operand(request.first, tds_form, plant) ||
      !load_operand(request.second, tds_form, legal))
    return;
  if (refuse_nondeterministic({{&request.first, &plant.states}, {&request.second, &legal.states}})) return;
  explain_empty_result("No supervisor exists for this plant and specification.");
  if (supcon(plant, legal, supervisor) == core_status::inconsistent_forcible) {
    forcible_refusal("TDS", request.first, plant, request.second, legal);
    return;
  }
  const std::string record = record_text(request.result, "Supcon", {&request.first, &request.second});
  // An empty supervisor says why, above its size line; without a reason to
  // give, the screen is the plain one.
  supcon_explanation why;
  // A reason is sought only when the supervisor is empty though neither operand is, since an empty
  // operand already accounts for an empty result. In the other cases why keeps its default and the
  // plain ending below is taken.
  if (supervisor.states.empty() && !plant.states.empty() && !legal.states.empty())
    optional_step([&] { why = explain_supcon(plant, legal); });
  if (why.first_rule == removal_rule::kept) {
    finish(request.result, supervisor, record);
    return;
  }
  // The record is finished only after the write succeeds, so a failed write leaves no record of a
  // supervisor.
  if (write_processed(request.result, supervisor))
    finish_record(record + counts_text(supervisor.states), record_indent(request.result), false,
                  [&] { show_supcon_reason(why); });
}

void supcon_procedure() { run_procedure<binary_request>(supcon_dialog, run_supcon); }
