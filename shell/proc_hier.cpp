// The hierarchy procedures: Vocalize, Outconsis, Hiconsis and Higen.
//
// All four take an untimed TDS; the last three also want a silent initial
// state, since the outputs say what happened since the last output and the
// start has none before it.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "hier/hiconsis.h"
#include "hier/higen.h"
#include "hier/vocalize.h"
#include "store/io_desff.h"
#include "shell/checks.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/list_entry.h"
#include "shell/makeit.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "shell/requests.h"

namespace {

// --- Vocalize -----------------------------------------------------------------

// Triple rows start under the heading; the screen is redrawn before a row
// would reach the legend rows.
constexpr int triple_last_row = 22;
constexpr int event_column = 24;
constexpr int output_column = 40;

const char* const illegal_entry = "This entry is illegal; please reenter!";

void triple_heading() {
  title_screen("VOCALIZE", "TDS2 = VOCALIZE (TDS1, VOCAL_LIST)");
  put_lines({"Enter list of triples [source state, event, vocal output].",
             "To vocalize all instances of an event, enter * for Exit state.",
             "Press <Enter> after each element and quit with -1.", ""});
}

bool entry_less(const quad_entry& x, const quad_entry& y) {
  if (x.a != y.a) return x.a < y.a;
  if (x.b != y.b) return x.b < y.b;
  if (x.c != y.c) return x.c < y.c;
  return x.d < y.d;
}

// A transition takes one output: a second, different one would give its
// source two transitions under one event, into two copies.
bool other_output(const vocal_list& entries, int32_t source, uint16_t event, int32_t target,
                  int output) {
  auto it = std::lower_bound(entries.begin(), entries.end(),
                             quad_entry{source, event, target, INT16_MIN}, entry_less);
  for (; it != entries.end() && it->a == source && it->b == event && it->c == target; ++it)
    if (it->d != output) return true;
  return false;
}

// The entries a triple stands for (the source, or every state with the
// event for `all`); false when the triple is illegal.
bool triple_entries(const state_array& states, const vocal_list& entries, bool all, long source,
                    long event, long output, vocal_list& found) {
  found.clear();
  if (output < min_vocal_output || output > max_vocal_output || event < 0 ||
      event > max_user_event)
    return false;
  const int32_t n = static_cast<int32_t>(states.size());
  const int32_t first = all ? 0 : static_cast<int32_t>(source);
  const int32_t last = all ? n - 1 : static_cast<int32_t>(source);
  if (!all && (source < 0 || source >= n)) return false;
  for (int32_t s = first; s <= last; ++s) {
    int32_t target = 0;
    if (!find_target(states[static_cast<std::size_t>(s)], static_cast<uint16_t>(event), target))
      continue;
    if (other_output(entries, s, static_cast<uint16_t>(event), target, static_cast<int>(output)))
      return false;
    found.push_back(quad_entry{s, static_cast<uint16_t>(event), target, static_cast<int16_t>(output)});
  }
  // * with an event no state has adds nothing and says nothing.
  return all || !found.empty();
}

// Triples one to a row until -1 at any of the three fields. False after Esc.
bool ask_triples(const state_array& states, vocal_list& entries) {
  triple_heading();
  const long highest = static_cast<long>(states.size()) - 1;
  vocal_list found;
  for (;;) {
    if (cursor_row() >= triple_last_row) {
      triple_heading();
      esc_hint();
    }
    const int row = cursor_row();
    int key = 0;
    set_cursor(1, row + 1);
    put_text("Source state:  ");
    const long source = ask_state_or_all(key, highest);
    if (escaped(key)) return false;
    const bool all = key == '*';
    if (!all && source == -1) return true;
    set_cursor(event_column + 1, row + 1);
    put_text("Event:  ");
    const long event = ask_number(key, -1, max_user_event, tds_label_note());
    if (escaped(key)) return false;
    if (event == -1) return true;
    set_cursor(output_column + 1, row + 1);
    put_text("Target state vocal output:  ");
    const long output = ask_number(key, -1, max_vocal_output,
                                   range_note("Vocal outputs", min_vocal_output, max_vocal_output));
    if (escaped(key)) return false;
    if (output == -1) return true;
    set_cursor(1, row + 1);
    new_line();
    if (!triple_entries(states, entries, all, source, event, output, found)) {
      put_text(illegal_entry);
      new_line();
      continue;
    }
    for (const quad_entry& q : found) insert_quad(entries, q.a, q.b, q.c, q.d);
  }
}

// The operand of the hierarchy procedures has no tick.
bool untimed(const tds& automaton) {
  if (!has_tick(automaton.states)) return true;
  end_of_processing();
  tick_refusal();
  return false;
}

bool vocalize_dialog(vocalize_request& request) {
  title_screen("VOCALIZE", "TDS2 = VOCALIZE (TDS1, VOCAL_LIST)");
  if (!ask_operand(request.operand, tds_form, "Enter name of TDS1 ....  ") ||
      !ask_result(request.result, tds_form, "Enter name of TDS2 ....  "))
    return false;
  tds operand;
  if (!load_operand(request.operand, tds_form, operand) || !untimed(operand)) return false;
  return ask_triples(operand.states, request.entries);
}

// Each entry of a request names a transition of the operand, as the dialog
// admits them.
bool entries_name_transitions(const state_array& states, const vocal_list& entries) {
  vocal_list found;
  for (const quad_entry& q : entries)
    if (!triple_entries(states, entries, false, q.a, q.b, q.d, found) || found[0].c != q.c)
      return false;
  return std::is_sorted(entries.begin(), entries.end(), entry_less);
}

// --- Outconsis, Hiconsis, Higen ---------------------------------------------------

bool unary_dialog(const char* title, const char* usage, unary_request& request) {
  title_screen(title, usage);
  return ask_operand(request.operand, tds_form, "Enter name of TDS1 ....  ") &&
         ask_result(request.result, tds_form, "Enter name of TDS2 ....  ");
}

// The operand, refused when its initial state is vocal or it has ticks.
bool load_silent_start(const name_slot& operand, tds& automaton) {
  if (!load_operand(operand, tds_form, automaton)) return false;
  if (!automaton.states.empty() && is_vocal(automaton.states[0])) {
    const std::string rule(77, '_');
    processing_refusal({rule, "        Sorry! Initial state 0 of TDS1 must be silent (output 0).",
                        "        Computation cancelled.", rule});
    return false;
  }
  return untimed(automaton);
}

}  // namespace

bool vocal_entries_of(const name_slot& operand, const std::vector<vocal_triple>& triples,
                      quad_list& entries, std::string& why) {
  tds automaton;
  int32_t code = 0;
  if (!read_tds(automaton, code, slot_base(operand)) || !operand_is_sound(automaton.states)) {
    why = operand.name + ".TDS cannot be read";
    return false;
  }
  entries.clear();
  vocal_list found;
  for (const vocal_triple& t : triples) {
    if (!triple_entries(automaton.states, entries, t.source < 0, t.source, t.event, t.output, found)) {
      why = "no transition of " + operand.name + " from state " +
            (t.source < 0 ? std::string("*") : std::to_string(t.source)) + " under event " +
            std::to_string(t.event) + " can take output " + std::to_string(t.output);
      return false;
    }
    for (const quad_entry& q : found) insert_quad(entries, q.a, q.b, q.c, q.d);
  }
  return true;
}

void run_vocalize(const vocalize_request& request) {
  start_processing();
  tds automaton;
  if (!load_operand(request.operand, tds_form, automaton) || !untimed(automaton)) return;
  if (!entries_name_transitions(automaton.states, request.entries)) {
    processing_refusal({illegal_entry});
    return;
  }
  vocal_list entries = request.entries;
  vocalize_core(automaton.states, entries);
  if (!write_processed(request.result, automaton)) return;
  std::vector<std::string> triples;
  triples.reserve(entries.size());
  for (const quad_entry& e : entries)
    triples.push_back(tuple_text({static_cast<long>(e.a), e.b, static_cast<long>(e.c)}));
  std::string record = record_head(request.result.name, "Vocalize", {request.operand.name});
  add_part(record, entries_part("", triples));
  finish_record(record_end(record) + counts_text(automaton.states), record_indent(request.result),
                true);
}

void run_outconsis(const unary_request& request) {
  start_processing();
  tds automaton;
  if (!load_silent_start(request.operand, automaton)) return;
  outconsis_core(automaton.states, automaton.forcible);
  finish(request.result, automaton, record_text(request.result, "Outconsis", {&request.operand}));
}

void run_hiconsis(const unary_request& request) {
  start_processing();
  tds automaton;
  if (!load_silent_start(request.operand, automaton)) return;
  if (hiconsis_core(automaton.states, automaton.forcible)) {
    const std::string rule(75, '_');
    processing_refusal({rule, "               Sorry! Vocal output overflow.",
                        "               Computation cancelled.", rule});
    return;
  }
  finish(request.result, automaton, record_text(request.result, "Hiconsis", {&request.operand}));
}

void run_higen(const unary_request& request) {
  start_processing();
  tds automaton;
  if (!load_silent_start(request.operand, automaton)) return;
  // The repair's running out of fresh labels refuses the run instead of
  // ending the program.
  if (higen_tds(automaton) == core_status::labels_exhausted) {
    processing_refusal({"Excessed maximum - fix semi-deterministism has fail"});
    return;
  }
  finish(request.result, automaton, record_text(request.result, "Higen", {&request.operand}));
}

void vocalize_procedure() { run_procedure<vocalize_request>(vocalize_dialog, run_vocalize); }
void outconsis_procedure() {
  run_procedure<unary_request>(
      [](unary_request& r) { return unary_dialog("OUTCONSIS", "TDS2 = OUTCONSIS (TDS1)", r); },
      run_outconsis);
}
void hiconsis_procedure() {
  run_procedure<unary_request>(
      [](unary_request& r) { return unary_dialog("HICONSIS", "TDS2 = HICONSIS (TDS1)", r); },
      run_hiconsis);
}
void higen_procedure() {
  run_procedure<unary_request>(
      [](unary_request& r) { return unary_dialog("HIGEN", "TDS2 = HIGEN (TDS1)", r); }, run_higen);
}
