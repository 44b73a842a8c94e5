// Sync, Meet and Comp: the product procedures of both menus.
#include <string>
#include <vector>

#include "ops/products.h"
#include "ops/reach.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "shell/requests.h"

namespace {

// Up to this many blocked labels fit on the Sync screen line; more are only
// in the record.
constexpr size_t shown_blocked_events = 7;

std::string product_record(const binary_request& request, const char* operation) {
  return record_text(request.result, operation, {&request.first, &request.second});
}

template <class A>
bool product_dialog(const automaton_form<A>& form, const std::string& title,
                    binary_request& request) {
  const std::string kind = form.kind;
  title_screen(title, kind + "3 = " + title + " (" + kind + "1, " + kind + "2)");
  return ask_operand(request.first, form, "Enter name of " + kind + "1 ....  ") &&
         ask_operand(request.second, form, "Enter name of " + kind + "2 ....  ") &&
         ask_result(request.result, form, "Enter name of " + kind + "3 ....  ");
}

// Processing note, both operands read and their forcible events checked;
// false when the procedure ends there.
template <class A>
bool product_operands(const automaton_form<A>& form, const binary_request& request, A& first,
                      A& second) {
  start_processing();
  if (!load_operand(request.first, form, first) || !load_operand(request.second, form, second))
    return false;
  if (forcible_consistent(first, second)) return true;
  forcible_refusal(form.kind, request.first, first, request.second, second);
  return false;
}

void show_blocked_events(const name_slot& result, const event_list& blocked) {
  message_line();
  put_format("Events blocked in %s: ", result.name.c_str());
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
  return "Blocked_events = " + list_part("", blocked) + "  ";
}

// Sync's ending: the blocked list follows the counts, so the record is made
// here; it is shown only once the result is filed.
void finish_sync(const name_slot& result, const tds& product, const std::string& head,
                 const event_list& blocked) {
  if (!write_processed(result, product)) return;
  const std::string record = head + counts_text(product.states) + "  " + blocked_record(blocked);
  finish_record(record, record_indent(result), true, [&] { show_blocked_events(result, blocked); });
}

}  // namespace

void run_sync(const binary_request& request) {
  tds first, second, product;
  if (!product_operands(tds_form, request, first, second)) return;
  product_maps maps;
  sync_product(first, second, product, maps);
  free_product_maps(maps);
  event_list blocked;
  if (!result_fits(request.result, product.states)) return;
  blocked = blocked_events(first.states, second.states, product.states);
  finish_sync(request.result, product, product_record(request, "Sync"), blocked);
}

void run_meet(const binary_request& request) {
  tds first, second, product;
  if (!product_operands(tds_form, request, first, second)) return;
  product_maps maps;
  meet_tds(first, second, product, maps);
  free_product_maps(maps);
  finish(request.result, product, product_record(request, "Meet"));
}

void run_comp(const binary_request& request) {
  ads first, second, product;
  if (!product_operands(ads_form, request, first, second)) return;
  product_maps maps;
  if (comp_product(first, second, product, maps) == core_status::bounds_violated) {
    // An empty time interval is the operands' fault, not a lack of
    // memory: the run ends as refused, with no file and no record.
    processing_refusal({"Condition l < u violated ! Undefined ! Aborted !"});
    return;
  }
  free_product_maps(maps);
  finish(request.result, product, product_record(request, "Comp"));
}

// --- Two or more operands ---------------------------------------------------------

namespace {

// "R = Op(A,B,C)".
std::string folded_record(const product_request& request, const char* operation) {
  std::vector<std::string> names;
  names.reserve(request.operands.size());
  for (const name_slot& operand : request.operands) names.push_back(operand.name);
  return record_end(record_head(request.result.name, operation, names));
}

// Every operand read, the forcible events of each checked against the
// product of those before it, as the fold through files would check them.
bool fold_operands(const product_request& request, tds& product, event_list& labels, fold_kind kind) {
  start_processing();
  if (!load_operand(request.operands[0], tds_form, product)) return false;
  labels = used_events(product.states);
  for (std::size_t i = 1; i < request.operands.size(); ++i) {
    tds next;
    if (!load_operand(request.operands[i], tds_form, next)) return false;
    if (!forcible_consistent(product, next)) {
      std::string before = request.operands[0].name;
      for (std::size_t k = 1; k < i; ++k) before += "," + request.operands[k].name;
      if (i > 1) before = "the product of " + before;
      forcible_refusal(tds_form.kind, before, request.operands[i].name, forcible_differences(product, next));
      return false;
    }
    event_union(labels, used_events(next.states));
    fold_step(product, next, kind);
  }
  return true;
}

}  // namespace

void run_sync_all(const product_request& request) {
  if (request.operands.size() == 2) {
    run_sync({request.operands[0], request.operands[1], request.result});
    return;
  }
  tds product;
  event_list labels;
  if (!fold_operands(request, product, labels, fold_kind::sync)) return;
  if (!result_fits(request.result, product.states)) return;
  event_list blocked = labels;
  event_remove(blocked, used_events(product.states));
  finish_sync(request.result, product, folded_record(request, "Sync"), blocked);
}

void run_meet_all(const product_request& request) {
  if (request.operands.size() == 2) {
    run_meet({request.operands[0], request.operands[1], request.result});
    return;
  }
  tds product;
  event_list labels;
  if (!fold_operands(request, product, labels, fold_kind::meet)) return;
  finish(request.result, product, folded_record(request, "Meet"));
}

void sync_procedure() {
  run_procedure<binary_request>(
      [](binary_request& r) { return product_dialog(tds_form, "SYNC", r); }, run_sync);
}
void meet_procedure() {
  run_procedure<binary_request>(
      [](binary_request& r) { return product_dialog(tds_form, "MEET", r); }, run_meet);
}
void comp_procedure() {
  run_procedure<binary_request>(
      [](binary_request& r) { return product_dialog(ads_form, "COMP", r); }, run_comp);
}
