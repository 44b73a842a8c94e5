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

namespace {

struct supnorm_request {
  event_list null_labels;
};

void supnorm_title() { title_screen("SUPNORM", "TDS3 = SUPNORM (TDS1, TDS2, NULL_EVENT_LIST)"); }

bool ask_null_labels(event_list& labels) {
  put_lines({"Enter list of event labels to be nulled by projection;", "terminate list with -1."});
  list_fields fields = first_field(create_list_layout);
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

void run_supnorm(const supnorm_request& request) {
  start_processing();
  tds legal, plant;
  if (!load_untimed(first_name, legal) || !load_untimed(second_name, plant)) return;
  const tds result = supnorm_core(legal, plant.states, request.null_labels);
  if (!write_processed(third_name, result)) return;
  const std::string record = record_text(third_name, "Supnorm", {&first_name, &second_name});
  finish_record(record.substr(0, record.size() - 1) + ",[" + label_list_text(request.null_labels) +
                    "])" + counts_text(result.states),
                record_indent(third_name), true);
}

void supnorm_dialog() {
  supnorm_title();
  if (!ask_operand(first_name, tds_form, "Enter name of legal language generator TDS1 ...  ") ||
      !ask_operand(second_name, tds_form, "Enter name of plant generator TDS2 ............  ") ||
      !ask_result(third_name, tds_form, "Enter name of TDS3 ....  "))
    return;
  supnorm_request request;
  if (!ask_null_labels(request.null_labels)) return;
  run_supnorm(request);
}

}  // namespace

void supnorm_procedure() { run_procedure(supnorm_dialog); }
