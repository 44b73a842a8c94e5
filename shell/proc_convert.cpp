// Convert: the events of a TDS relabelled by pairs (old, new); Allevents:
// the one-state automaton looping on every label of a TDS.
#include <string>

#include "hier/convert.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/makeit.h"
#include "shell/names.h"
#include "shell/procedures.h"

namespace {

// Pair rows start below the two prompt lines; the screen is redrawn before a
// row would reach the legend rows.
constexpr int pair_last_row = 22;
constexpr int new_value_column = 30;

struct convert_request {
  label_pairs pairs;
};

bool escaped(int key) {
  if (key != key_esc) return false;
  cancelled = 1;
  return true;
}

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
    const long old_label = ask_number(key, -1, max_user_event);
    if (escaped(key)) return false;
    if (old_label == -1) return true;
    set_cursor(new_value_column + 1, row + 1);
    put_text("New value:  ");
    const long new_label = ask_number(key, -1, max_user_event);
    if (escaped(key)) return false;
    if (new_label == -1) return true;
    insert_pair(pairs, static_cast<int32_t>(old_label), static_cast<int32_t>(new_label));
    set_cursor(1, row + 1);
    new_line();
  }
}

std::string pairs_text(const label_pairs& pairs) {
  std::string text;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i) text += ",";
    text += "[" + std::to_string(pairs[i].first) + "," + std::to_string(pairs[i].second) + "]";
  }
  return text;
}

// The determinism test and the repair refuse the run instead of ending the
// program: the session and the files stay as they were.
bool refused(const convert_outcome& outcome) {
  if (outcome.status == convert_status::target_out_of_range) {
    processing_refusal({"Corrupted DES file: " + std::to_string(outcome.bad_target) + " out of range"});
    return true;
  }
  if (outcome.status == convert_status::labels_exhausted) {
    processing_refusal({"Excessed maximum - fix semi-deterministism has fail"});
    return true;
  }
  return false;
}

void run_convert(const convert_request& request) {
  start_processing();
  tds operand, result;
  if (!load_operand(first_name, tds_form, operand)) return;
  if (refused(convert_tds(operand, request.pairs, result))) return;
  if (!write_processed(second_name, result)) return;
  const std::string record = record_text(second_name, "Convert", {&first_name});
  finish_record(record.substr(0, record.size() - 1) + ",[" + pairs_text(request.pairs) + "])" +
                    counts_text(result.states),
                record_indent(second_name), true);
}

void convert_dialog() {
  title_screen("CONVERT", "TDS2 = CONVERT (TDS1, EVENT_MAP_PAIR_LIST)");
  if (!ask_operand(first_name, tds_form, "Enter name of TDS1 ....  ") ||
      !ask_result(second_name, tds_form, "Enter name of TDS2 ....  "))
    return;
  convert_request request;
  if (!ask_pairs(request.pairs)) return;
  run_convert(request);
}

void run_allevents() {
  start_processing();
  tds operand;
  if (!load_operand(first_name, tds_form, operand)) return;
  const tds result = allevents_tds(operand);
  finish(second_name, result, record_text(second_name, "Allevents", {&first_name}));
}

void allevents_dialog() {
  title_screen("ALLEVENTS", "TDS2 = ALLEVENTS (TDS1)");
  if (!ask_operand(first_name, tds_form, "Enter name of TDS1 to be searched .....  ") ||
      !ask_result(second_name, tds_form, "Enter name of TDS2 ....................  "))
    return;
  run_allevents();
}

}  // namespace

void convert_procedure() { run_procedure(convert_dialog); }
void allevents_procedure() { run_procedure(allevents_dialog); }
