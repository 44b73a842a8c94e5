// Sync, Meet and Comp: the product procedures of both menus.
#include <string>

#include "ops/products.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/procedures.h"

namespace {

// Up to this many blocked labels fit on the Sync screen line; more are only
// in the record.
constexpr size_t shown_blocked_events = 7;

std::string product_record(const char* operation) {
  return record_text(third_name, operation, {&first_name, &second_name});
}

// Names, processing note, both operands read and their forcible events
// checked; false when the procedure ends there.
template <class A>
bool product_operands(const automaton_form<A>& form, A& first, A& second) {
  const std::string kind = form.kind;
  if (!ask_operand(first_name, form, "Enter name of " + kind + "1 ....  ") ||
      !ask_operand(second_name, form, "Enter name of " + kind + "2 ....  ") ||
      !ask_result(third_name, form, "Enter name of " + kind + "3 ....  "))
    return false;
  start_processing();
  if (!load_operand(first_name, form, first) || !load_operand(second_name, form, second))
    return false;
  if (forcible_consistent(first, second)) return true;
  forcible_refusal(form.kind);
  return false;
}

void show_blocked_events(const event_list& blocked) {
  message_line();
  put_format("Events blocked in %s: ", third_name.name.c_str());
  if (blocked.empty()) {
    put_text("None.");
  } else if (blocked.size() > shown_blocked_events) {
    put_text("See MAKEIT.TXT file.");
  } else {
    put_text("[");
    for (size_t i = 0; i < blocked.size(); ++i) put_format(i ? ",%3d" : "%3d", blocked[i]);
    put_text("]");
  }
  new_line();
}

std::string blocked_record(const event_list& blocked) {
  if (blocked.empty()) return "Blocked_events = None  ";
  std::string text = "Blocked_events = [";
  for (size_t i = 0; i < blocked.size(); ++i) {
    if (i) text += ",";
    text += std::to_string(blocked[i]);
  }
  return text + "]  ";
}

}  // namespace

void sync_procedure() {
  run_procedure([] {
    title_screen("SYNC", "TDS3 = SYNC (TDS1, TDS2)");
    tds first, second, product;
    if (!product_operands(tds_form, first, second)) return;
    product_maps maps;
    sync_product(first, second, product, maps);
    free_product_maps(maps);
    event_list blocked;
    if (!mem_error && !result_fits(third_name, product.states)) return;
    if (!mem_error) {
      blocked = blocked_events(first.states, second.states, product.states);
      show_blocked_events(blocked);
    }
    // The blocked list follows the counts, so the record is made here.
    if (write_processed(third_name, product)) {
      std::string record = product_record("Sync") + counts_text(product.states) + "  " +
                           blocked_record(blocked);
      finish_record(record, record_indent(third_name), true);
    }
  });
}

void meet_procedure() {
  run_procedure([] {
    title_screen("MEET", "TDS3 = MEET (TDS1, TDS2)");
    tds first, second, product;
    if (!product_operands(tds_form, first, second)) return;
    product_maps maps;
    meet_tds(first, second, product, maps);
    free_product_maps(maps);
    finish(third_name, product, product_record("Meet"));
  });
}

void comp_procedure() {
  run_procedure([] {
    title_screen("COMP", "ADS3 = COMP (ADS1, ADS2)");
    ads first, second, product;
    if (!product_operands(ads_form, first, second)) return;
    product_maps maps;
    if (comp_product(first, second, product, maps) == comp_status::bounds_violated) {
      // An empty time interval is the operands' fault, not a lack of
      // memory: the run ends as refused, with no file and no record.
      processing_refusal({"Condition l < u violated ! Undefined ! Aborted !"});
      return;
    }
    free_product_maps(maps);
    finish(third_name, product, product_record("Comp"));
  });
}
