// Convert: the events of a TDS relabelled by pairs (old, new); Allevents:
// the one-state automaton looping on every label of a TDS.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hier/convert.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/list_entry.h"
#include "shell/makeit.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "shell/requests.h"

namespace {

// Pair rows start below the two prompt lines; the screen is redrawn before a
// row would reach the legend rows.
constexpr int pair_last_row = 22;
constexpr int new_value_column = 30;

void pair_prompt(const char* first_line) {
  title_screen("CONVERT", "TDS2 = CONVERT (TDS1, EVENT_MAP_PAIR_LIST)");
  put_lines({first_line, "Press <Enter> after each element and quit with -1:", ""});
}

// Pairs one to a row until -1 at either field (a half-entered pair is
// dropped). False after Esc.
bool ask_pairs(label_pairs& pairs) {
  clear_screen();
  pair_prompt("Enter list of event label pairs.");
  for (;;) {
    if (cursor_row() >= pair_last_row) {
      clear_screen();
      pair_prompt("Continue to enter list of event label pairs.");
      esc_hint();
    }
    const int row = cursor_row();
    int key = 0;
    set_cursor(1, row + 1);
    put_text("Old value:  ");
    const long old_label = ask_number(key, -1, max_user_event, tds_label_note());
    if (escaped(key)) return false;
    if (old_label == -1) return true;
    set_cursor(new_value_column + 1, row + 1);
    put_text("New value:  ");
    const long new_label = ask_number(key, -1, max_user_event, tds_label_note());
    if (escaped(key)) return false;
    if (new_label == -1) return true;
    insert_pair(pairs, static_cast<int32_t>(old_label), static_cast<int32_t>(new_label));
    set_cursor(1, row + 1);
    new_line();
  }
}

// The determinism test and the repair refuse the run instead of ending the
// program: the session and the files stay as they were.
bool refused(const convert_outcome& outcome) {
  if (outcome.status == core_status::target_out_of_range) {
    processing_refusal({"Corrupted DES file: " + std::to_string(outcome.bad_target) + " out of range"});
    return true;
  }
  if (outcome.status == core_status::labels_exhausted) {
    processing_refusal({"Excessed maximum - fix semi-deterministism has fail"});
    return true;
  }
  return false;
}

bool convert_dialog(convert_request& request) {
  title_screen("CONVERT", "TDS2 = CONVERT (TDS1, EVENT_MAP_PAIR_LIST)");
  return ask_operand(request.operand, tds_form, "Enter name of TDS1 ....  ") &&
         ask_result(request.result, tds_form, "Enter name of TDS2 ....  ") &&
         ask_pairs(request.pairs);
}

bool allevents_dialog(unary_request& request) {
  title_screen("ALLEVENTS", "TDS2 = ALLEVENTS (TDS1)");
  return ask_operand(request.operand, tds_form, "Enter name of TDS1 to be searched .....  ") &&
         ask_result(request.result, tds_form, "Enter name of TDS2 ....................  ");
}

}  // namespace

void run_convert(const convert_request& request) {
  start_processing();
  tds operand, result;
  if (!load_operand(request.operand, tds_form, operand)) return;
  const convert_outcome outcome = convert_tds(operand, request.pairs, result);
  if (refused(outcome)) return;
  if (!write_processed(request.result, result)) return;
  std::vector<std::pair<long, long>> pairs;
  for (const pair_entry& p : request.pairs) pairs.emplace_back(p.first, p.second);
  std::string record = record_head(request.result.name, "Convert", {request.operand.name});
  add_part(record, pairs_part(pairs));
  // A repair says so above the size line; otherwise the screen is the plain one.
  std::function<void()> repair_note;
  if (outcome.nondeterministic_states > 0)
    repair_note = [&] {
      message_line();
      const auto states = [](int64_t n) { return std::to_string(n) + (n == 1 ? " state" : " states"); };
      put_text("The relabelling made " + states(outcome.nondeterministic_states) +
               " nondeterministic; the repair added " + states(outcome.repair_added));
      new_line();
      put_text("before minimizing.");
    };
  finish_record(record_end(record) + counts_text(result.states), record_indent(request.result), true,
                repair_note);
}

void run_allevents(const unary_request& request) {
  start_processing();
  tds operand;
  if (!load_operand(request.operand, tds_form, operand)) return;
  const tds result = allevents_tds(operand);
  finish(request.result, result, record_text(request.result, "Allevents", {&request.operand}));
}

void convert_procedure() { run_procedure<convert_request>(convert_dialog, run_convert); }
void allevents_procedure() { run_procedure<unary_request>(allevents_dialog, run_allevents); }
