// Supnorm: the supremal normal sublanguage of a legal language generator
// under a plant generator and a list of unobservable (null) labels.
#include <string>
#include <vector>

#include "hier/supnorm.h"
#include "shell/checks.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/list_entry.h"
#include "shell/makeit.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "shell/requests.h"

namespace {

// Asks for two generators, a result name and the labels to erase, then computes and files the
// supremal normal sublanguage. The legal language is the first operand and the plant the second,
// the reverse of Supcon's order. Both operands pass through load_untimed, which must run after
// start_processing because its tick refusal ends the processing display itself. The record is
// built once the result is written.
void supnorm_title() { title_screen("SUPNORM", "TDS3 = SUPNORM (TDS1, TDS2, NULL_EVENT_LIST)"); }

bool ask_null_labels(event_list& labels) {
  put_lines({"Enter list of event labels to be nulled by projection;", "terminate list with -1."});
  list_fields fields = first_field(create_list_layout);
  // The lambda builds a fresh page for an entry that goes on: it clears the screen, so it has to
  // put back the title and the instructions, now worded as a continuation.
  return enter_labels(labels, fields, [] {
    clear_screen();
    supnorm_title();
    put_text("Continue to enter list of event labels to be ");
    put_text("nulled by projection;");
    new_line();
    put_text("terminate list with -1.");
    new_line();
  });
}

// Supnorm is untimed: an operand with ticks is refused before anything is
// computed.
bool load_untimed(const name_slot& slot, tds& automaton) {
  if (!load_operand(slot, tds_form, automaton)) return false;
  if (!has_tick(automaton.states)) return true;
  end_of_processing();
  tick_refusal();
  return false;
}

bool supnorm_dialog(supnorm_request& request) {
  supnorm_title();
  return ask_operand(request.legal, tds_form, "Enter name of legal language generator TDS1 ...  ") &&
         ask_operand(request.plant, tds_form, "Enter name of plant generator TDS2 ............  ") &&
         ask_result(request.result, tds_form, "Enter name of TDS3 ....  ") &&
         ask_null_labels(request.null_labels);
}

}  // namespace

void run_supnorm(const supnorm_request& request) {
  start_processing();
  tds legal, plant;
  // The legal language is loaded and tick-checked first; if it is refused, the plant is never
  // read.
  if (!load_untimed(request.legal, legal) || !load_untimed(request.plant, plant)) return;
  const tds result = supnorm_core(legal, plant.states, request.null_labels);
  if (!write_processed(request.result, result)) return;
  std::string record =
      record_head(request.result.name, "Supnorm", {request.legal.name, request.plant.name});
  // The labels belong inside the record, so they are added before record_end closes it; the state
  // counts follow the closed text.
  add_part(record, list_part("", request.null_labels));
  finish_record(record_end(record) + counts_text(result.states), record_indent(request.result),
                true);
}

void supnorm_procedure() { run_procedure<supnorm_request>(supnorm_dialog, run_supnorm); }
