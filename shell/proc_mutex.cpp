// Mutex in both forms, and the soundness check of a stored TDS.
#include <cstdio>
#include <string>
#include <type_traits>

#include "ops/mutex.h"
#include "ops/products.h"
#include "ops/reach.h"
#include "ops/sanity.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/procedures.h"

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
      pair[k] = ask_number(key, -1, max_template_states);
      if (key == key_esc) {
        cancelled = 1;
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

std::string pairs_text(const pair_list& pairs) {
  std::string text;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    char pair[48];
    std::snprintf(pair, sizeof pair, "%s[%ld,%ld]", i ? "," : "",
                  static_cast<long>(pairs[i].first), static_cast<long>(pairs[i].second));
    text += pair;
  }
  return text;
}

// The product of both operands (Sync, or Comp with the time bounds merged)
// and its forcible labels; false when the run ends there.
bool mutex_product(tds& first, tds& second, tds& product, product_maps& maps, event_list& forcible) {
  sync_product(first, second, product, maps);
  forcible = product.forcible;
  return true;
}
bool mutex_product(ads& first, ads& second, ads& product, product_maps& maps, event_list& forcible) {
  if (comp_product(first, second, product, maps) == comp_status::bounds_violated) {
    processing_refusal({"Condition l < u violated ! Undefined ! Aborted !"});
    return false;
  }
  forcible = forcible_labels(product.bounds);
  return true;
}

void reach(tds& automaton) { reach_tds(automaton.states, automaton.forcible); }
void reach(ads& automaton) { reach_ads(automaton.states, automaton.bounds); }

template <class A>
void mutex_dialog(const automaton_form<A>& form) {
  const std::string kind = form.kind;
  title_screen("MUTEX", mutex_usage(kind));
  pair_list pairs;
  if (!ask_operand(first_name, form, "Enter name of " + kind + "1 ....  ") ||
      !ask_operand(second_name, form, "Enter name of " + kind + "2 ....  ") ||
      !ask_result(third_name, form, "Enter name of " + kind + "3 ....  ") ||
      !ask_excluded_pairs(kind, pairs))
    return;
  start_processing();
  A first, second, product;
  if (!load_operand(first_name, form, first) || !load_operand(second_name, form, second)) return;
  if (!forcible_consistent(first, second)) {
    forcible_refusal(form.kind);
    return;
  }
  product_maps maps;
  event_list forcible;
  if (!mutex_product(first, second, product, maps, forcible)) return;
  mutex_exclude(product.states, forcible, maps, pairs);
  free_product_maps(maps);
  reach(product);
  if (!write_processed(third_name, product)) return;
  const std::string text = record_text(third_name, record_name(form, "Mutex"),
                                       {&first_name, &second_name});
  finish_record(text.substr(0, text.size() - 1) + ",[" + pairs_text(pairs) + "])" +
                    counts_text(product.states),
                record_indent(third_name), true);
}

// The verdict on a file the reader accepts; a file it refuses ends the
// procedure with the reader's message alone.
void sanity_dialog() {
  title_screen("CHECK TDS SANITY", "CHECK (TDS1)");
  if (!ask_operand(first_name, tds_form, "Enter name of TDS ...  ")) return;
  start_processing();
  tds automaton;
  int32_t code = 0;
  if (!tds_form.read(automaton, code, slot_base(first_name))) {
    cancelled = 1;
    return;
  }
  end_of_processing();
  message_line();
  put_format(tds_sane(automaton.states) ? "%s is OK." : "%s is insane.", first_name.name.c_str());
  return_prompt();
}

}  // namespace

void mutex_tds_procedure() { run_procedure([] { mutex_dialog(tds_form); }); }
void mutex_ads_procedure() { run_procedure([] { mutex_dialog(ads_form); }); }
void sanity_procedure() { run_procedure(sanity_dialog); }
