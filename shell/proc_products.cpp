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
  return third_name.name + " = " + operation + "(" + first_name.name + "," + second_name.name +
         ")";
}

bool ask_product_names(const std::string& kind) {
  const std::string extension = "." + kind;
  return ask_operand(first_name, extension, "Enter name of " + kind + "1 ....  ") &&
         ask_operand(second_name, extension, "Enter name of " + kind + "2 ....  ") &&
         ask_result(third_name, extension, "Enter name of " + kind + "3 ....  ");
}

bool load_tds_operands(tds& first, tds& second) {
  start_processing();
  if (!load_tds_operand(first_name, first) || !load_tds_operand(second_name, second)) return false;
  if (forcible_consistent(first, second)) return true;
  forcible_refusal("TDS");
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
  title_screen("SYNC", "TDS3 = SYNC (TDS1, TDS2)");
  tds first, second, product;
  if (ask_product_names("TDS") && load_tds_operands(first, second)) {
    product_maps maps;
    sync_product(first, second, product, maps);
    free_product_maps(maps);
    event_list blocked;
    if (!mem_error) {
      blocked = blocked_events(first.states, second.states, product.states);
      show_blocked_events(blocked);
    }
    // The blocked list follows the counts, so the record is made here.
    if (write_tds_result(third_name, product)) {
      std::string record = product_record("Sync") + counts_text(product.states) + "  " +
                           blocked_record(blocked);
      finish_procedure(record, record_indent(third_name), true);
    }
  }
  free_memory_note();
}

void meet_procedure() {
  title_screen("MEET", "TDS3 = MEET (TDS1, TDS2)");
  tds first, second, product;
  if (ask_product_names("TDS") && load_tds_operands(first, second)) {
    product_maps maps;
    meet_tds(first, second, product, maps);
    free_product_maps(maps);
    finish_tds(third_name, product, product_record("Meet"));
  }
  free_memory_note();
}

void comp_procedure() {
  title_screen("COMP", "ADS3 = COMP (ADS1, ADS2)");
  ads first, second, product;
  if (ask_product_names("ADS")) {
    start_processing();
    if (load_ads_operand(first_name, first) && load_ads_operand(second_name, second)) {
      product_maps maps;
      if (!forcible_consistent(first, second)) {
        forcible_refusal("ADS");
      } else if (comp_product(first, second, product, maps) == comp_status::bounds_violated) {
        // An empty time interval is the operands' fault, not a lack of
        // memory: the run ends as refused, with no file and no record.
        processing_refusal({"Condition l < u violated ! Undefined ! Aborted !"});
      } else {
        free_product_maps(maps);
        finish_ads(third_name, product, product_record("Comp"));
      }
    }
  }
  free_memory_note();
}
