// Supcon: the supremal controllable sublanguage of a plant under a legal
// language, filed as the supervisor TDS.
#include <string>

#include "ops/supcon.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/procedures.h"

void supcon_procedure() {
  title_screen("SUPCON", "TDS3 = SUPCON (TDS1, TDS2)");
  tds plant, legal, supervisor;
  bool named = ask_operand(first_name, ".TDS", "Enter name of plant generator TDS1 .............  ") &&
               ask_operand(second_name, ".TDS", "Enter name of legal language generator TDS2 ....  ");
  if (named) {
    put_text("Enter name of supremal");
    new_line();
    named = ask_result(third_name, ".TDS", "  controllable sublanguage generator TDS3 ......  ");
  }
  if (named) {
    start_processing();
    if (load_tds_operand(first_name, plant) && load_tds_operand(second_name, legal)) {
      if (supcon(plant, legal, supervisor) == supcon_status::inconsistent_forcible)
        forcible_refusal("TDS");
      else
        finish_tds(third_name, supervisor,
                   third_name.name + " = Supcon(" + first_name.name + "," + second_name.name + ")");
    }
  }
  free_memory_note();
}
