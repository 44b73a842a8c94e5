// Supcon: the supremal controllable sublanguage of a plant under a legal
// language, filed as the supervisor TDS.
#include <string>

#include "ops/supcon.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/procedures.h"

namespace {

void supcon_dialog() {
  title_screen("SUPCON", "TDS3 = SUPCON (TDS1, TDS2)");
  if (!ask_operand(first_name, tds_form, "Enter name of plant generator TDS1 .............  ") ||
      !ask_operand(second_name, tds_form, "Enter name of legal language generator TDS2 ....  "))
    return;
  if (!ask_result(third_name, tds_form,
                  "Enter name of supremal\n  controllable sublanguage generator TDS3 ......  "))
    return;
  start_processing();
  tds plant, legal, supervisor;
  if (!load_operand(first_name, tds_form, plant) || !load_operand(second_name, tds_form, legal))
    return;
  if (supcon(plant, legal, supervisor) == supcon_status::inconsistent_forcible) {
    forcible_refusal("TDS");
    return;
  }
  finish(third_name, supervisor,
         record_text(third_name, "Supcon", {&first_name, &second_name}));
}

}  // namespace

void supcon_procedure() { run_procedure(supcon_dialog); }
