// Mutex in both forms, and the soundness check of a stored TDS.
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ops/mutex.h"
#include "ops/products.h"
#include "ops/reach.h"
#include "ops/sanity.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "shell/requests.h"

namespace {

// The second number of a pair stands this far right of the first.
constexpr int pair_second_column = 12;
// The pair entry starts a fresh screen before a pair would reach this row.
constexpr int pair_last_row = 22;

std::string mutex_usage(const std::string& kind) {
  return kind + "3 = MUTEX (" + kind + "1, " + kind + "2, EXCLUDED_STATE_PAIR_LIST)";
}

// Pairs of state numbers, one pair to a row, until -1 in either place (a
// pair left incomplete is dropped). False after Esc.
bool ask_excluded_pairs(const std::string& kind, pair_list& pairs) {
  put_lines({"Enter list of excluded state pairs.",
             "Press <Enter> after each element and quit with -1:"});
  for (;;) {
    if (cursor_row() >= pair_last_row) {
      title_screen("MUTEX", mutex_usage(kind));
      put_lines({"Continue to enter list of excluded state pairs.",
                 "Press <Enter> after each element and quit with -1:"});
    }
    const int row = cursor_row();
    long pair[2];
    for (int k = 0; k < 2; ++k) {
      set_cursor(1 + k * pair_second_column, row + 1);
      int key = 0;
      pair[k] = ask_number(key, -1, max_template_states,
                           range_note("States", -1, max_template_states));
      if (key == key_esc) {
        current_run().cancelled = 1;
        return false;
      }
      if (pair[k] == -1) {
        new_line();
        return true;
      }
    }
    insert_pair(pairs, static_cast<int32_t>(pair[0]), static_cast<int32_t>(pair[1]));
    new_line();
  }
}

// The product of both operands (Sync, or Comp with the time bounds merged)
// and its forcible labels; false when the run ends there.
bool mutex_product(tds& first, tds& second, tds& product, product_maps& maps, event_list& forcible) {
  sync_product(first, second, product, maps);
  forcible = product.forcible;
  return true;
}
bool mutex_product(ads& first, ads& second, ads& product, product_maps& maps, event_list& forcible) {
  if (comp_product(first, second, product, maps) == core_status::bounds_violated) {
    processing_refusal({"Condition l < u violated ! Undefined ! Aborted !"});
    return false;
  }
  forcible = forcible_labels(product.bounds);
  return true;
}

void reach(tds& automaton) { reach_tds(automaton.states, automaton.forcible); }
void reach(ads& automaton) { reach_ads(automaton.states, automaton.bounds); }

template <class A>
bool mutex_dialog(const automaton_form<A>& form, mutex_request& request) {
  const std::string kind = form.kind;
  title_screen("MUTEX", mutex_usage(kind));
  return ask_operand(request.first, form, "Enter name of " + kind + "1 ....  ") &&
         ask_operand(request.second, form, "Enter name of " + kind + "2 ....  ") &&
         ask_result(request.result, form, "Enter name of " + kind + "3 ....  ") &&
         ask_excluded_pairs(kind, request.pairs);
}

template <class A>
void run_mutex(const automaton_form<A>& form, const mutex_request& request) {
  start_processing();
  A first, second, product;
  if (!load_operand(request.first, form, first) || !load_operand(request.second, form, second))
    return;
  if (!forcible_consistent(first, second)) {
    forcible_refusal(form.kind, request.first, first, request.second, second);
    return;
  }
  product_maps maps;
  event_list forcible;
  if (!mutex_product(first, second, product, maps, forcible)) return;
  mutex_exclude(product.states, forcible, maps, request.pairs);
  free_product_maps(maps);
  reach(product);
  if (!write_processed(request.result, product)) return;
  std::string record = record_head(request.result.name, record_name(form, "Mutex"),
                                   {request.first.name, request.second.name});
  std::vector<std::pair<long, long>> pairs;
  for (const pair_entry& p : request.pairs) pairs.emplace_back(p.first, p.second);
  add_part(record, pairs_part(pairs));
  finish_record(record_end(record) + counts_text(product.states), record_indent(request.result),
                true);
}

bool sanity_dialog(check_request& request) {
  title_screen("CHECK TDS SANITY", "CHECK (TDS1)");
  return ask_operand(request.operand, tds_form, "Enter name of TDS ...  ");
}

}  // namespace

void run_mutex_tds(const mutex_request& request) { run_mutex(tds_form, request); }
void run_mutex_ads(const mutex_request& request) { run_mutex(ads_form, request); }

// The verdict on a file the reader accepts; a file it refuses ends the
// procedure with the reader's message alone.
void run_sanity(const check_request& request) {
  start_processing();
  tds automaton;
  int32_t code = 0;
  if (!tds_form.read(automaton, code, slot_base(request.operand))) {
    current_run().cancelled = 1;
    return;
  }
  end_of_processing();
  message_line();
  put_format(tds_sane(automaton.states) ? "%s is OK." : "%s is insane.",
             request.operand.name.c_str());
  return_prompt();
}

void mutex_tds_procedure() {
  run_procedure<mutex_request>([](mutex_request& r) { return mutex_dialog(tds_form, r); },
                               run_mutex_tds);
}
void mutex_ads_procedure() {
  run_procedure<mutex_request>([](mutex_request& r) { return mutex_dialog(ads_form, r); },
                               run_mutex_ads);
}
void sanity_procedure() { run_procedure<check_request>(sanity_dialog, run_sanity); }
