// Timed_Graph, Condat, Isomorph and Nonconflict: the dialogs of the timed
// graph, the control data and the two checks.
#include <string>
#include <vector>

#include "ops/condat.h"
#include "ops/isomorph.h"
#include "ops/timed_graph.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/pager.h"
#include "shell/procedures.h"

namespace {

// The verdict records ("true = ...", "false = ...") indent their timing note
// past the verdict and " = ".
int verdict_indent(bool verdict) { return verdict ? 7 : 8; }

// --- Timed_Graph ------------------------------------------------------------

// The TDS takes the ADS's name unless the user asks for another.
bool ask_ttg_name() {
  put_format("Assign new name to %s?   (y/*n)   ", first_name.name.c_str());
  const int key = read_answer_key();
  if (key == key_esc) {
    cancelled = 1;
    return false;
  }
  if (key == key_enter || key == 'n' || key == 'N') {
    second_name.name = first_name.name;
    cancelled = ask_kept_name(".TDS", "Enter new name for TDS ....  ");
    return cancelled == 0;
  }
  return ask_result(second_name, tds_form, "Enter new name for TDS ....  ");
}

void timed_graph_dialog() {
  title_screen("CONVERT", "TDS = TIMED_GRAPH (ADS)");
  if (!ask_operand(first_name, ads_form, "Enter name of ADS to be converted ....  ") ||
      !ask_ttg_name())
    return;
  put_text("Mark only default timers ?   (*y/n)   ");
  const int key = read_answer_key();
  if (key == key_esc) {
    cancelled = 1;
    return;
  }
  const bool mark_default_only = key != 'n' && key != 'N';
  start_processing();
  ads atg;
  if (!load_operand(first_name, ads_form, atg)) return;
  tds ttg;
  timed_graph(atg, mark_default_only, ttg);
  free_states(atg.states);
  finish(second_name, ttg, record_text(second_name, "Timed_Graph", {&first_name}));
}

// --- Condat -----------------------------------------------------------------

void condat_dialog() {
  title_screen("CONDAT", "DAT3 = CONDAT (TDS1, TDS2)");
  if (!ask_operand(first_name, tds_form, "Enter name of plant generator TDS1 ......  ") ||
      !ask_operand(second_name, tds_form, "Enter name of supervisor TDS2 ...........  ") ||
      !ask_result(third_name, dat_form, "Enter name of control data file DAT3 ....  "))
    return;
  start_processing();
  tds plant, supervisor, control;
  if (!load_operand(first_name, tds_form, plant) || !load_operand(second_name, tds_form, supervisor))
    return;
  bool controllable = false;
  if (condat(plant, supervisor, control, controllable) == condat_status::inconsistent_forcible) {
    forcible_refusal("TDS");
    return;
  }
  free_states(supervisor.states);
  if (!write_processed(third_name, control)) return;
  finish_record(record_text(third_name, "Condat", {&first_name, &second_name}) +
                    (controllable ? "  Controllable." : "  Uncontrollable."),
                record_indent(third_name));
}

// --- Isomorph ---------------------------------------------------------------

// One pair "  [ %5d, %5d ]  " per field, four to a row.
constexpr int pair_width = 18;
// Pairs stop above the bottom rows, where the paging prompt goes.
constexpr int last_pair_row = 21;

// The pairs whose states change number, under the verdict line; a full
// screen waits for Enter or Esc, then the rows are cleared and the pairs go
// on from the top of the list. True when some pair was shown.
bool show_pairs(const std::vector<int32_t>& correspondence) {
  const int top = cursor_row();
  bool shown = false;
  for (std::size_t i = 0; i < correspondence.size(); ++i) {
    if (correspondence[i] == static_cast<int32_t>(i)) continue;
    if (cursor_column() + pair_width > screen_cols) new_line();
    if (cursor_row() >= last_pair_row) {
      bottom_prompt("Press <Enter> to page corresponding states or <ESC> to return  ");
      for (int key = read_key(); key != key_enter && key != key_esc; key = read_key()) {
      }
      for (int row = top; row < screen_rows; ++row) clear_row(row);
      set_cursor(1, top + 1);
    }
    put_format("  [ %5d, %5d ]  ", static_cast<int>(i), correspondence[i]);
    shown = true;
  }
  return shown;
}

std::string pairs_record(const std::vector<int32_t>& correspondence) {
  std::string text = ";[";
  bool first = true;
  for (std::size_t i = 0; i < correspondence.size(); ++i) {
    if (correspondence[i] == static_cast<int32_t>(i)) continue;
    if (!first) text += ",";
    first = false;
    text += '[';
    text += std::to_string(i);
    text += ',';
    text += std::to_string(correspondence[i]);
    text += ']';
  }
  return text + "]";
}

template <class A>
void isomorph_dialog(const automaton_form<A>& form) {
  const std::string kind = form.kind;
  title_screen("ISOMORPH", "ISOMORPH (" + kind + "1, " + kind + "2)");
  if (!ask_operand(first_name, form, "Enter name of " + kind + "1 ....  ") ||
      !ask_operand(second_name, form, "Enter name of " + kind + "2 ....  "))
    return;
  start_processing();
  A first, second;
  if (!load_operand(first_name, form, first) || !load_operand(second_name, form, second)) return;
  // A file is isomorphic to itself under the identity, whatever it holds.
  const bool same_file = first_name.name == second_name.name;
  std::vector<int32_t> correspondence;
  const bool isomorphic = same_file || is_isomorphic(first, second, correspondence);
  end_of_processing();
  if (mem_error) return;
  message_line();
  bool identity = false;
  if (isomorphic) {
    put_format("%s and %s are isomorphic, under state correspondence", first_name.name.c_str(),
               second_name.name.c_str());
    new_line();
    new_line();
    identity = same_file || !show_pairs(correspondence);
    if (identity) put_text("   IDENTITY");
  } else {
    put_format("%s and %s are not isomorphic", first_name.name.c_str(), second_name.name.c_str());
  }
  std::string record = std::string(isomorphic ? "true" : "false") + " = " +
                       record_name(form, "Isomorph") + "(" + second_name.name + "," +
                       first_name.name;
  if (identity)
    record += ";identity";
  else if (isomorphic)
    record += pairs_record(correspondence);
  finish_record(record + ")", verdict_indent(isomorphic), true);
}

// --- Nonconflict ------------------------------------------------------------

void nonconflict_dialog() {
  title_screen("NONCONFLICT", "NONCONFLICT (TDS1, TDS2)");
  if (!ask_operand(first_name, tds_form, "Enter name of TDS1 ....  ") ||
      !ask_operand(second_name, tds_form, "Enter name of TDS2 ....  "))
    return;
  start_processing();
  tds first, second;
  if (!load_operand(first_name, tds_form, first) || !load_operand(second_name, tds_form, second))
    return;
  const bool nonconflicting = is_nonconflicting(first, second);
  end_of_processing();
  message_line();
  put_format(nonconflicting ? "%s and %s are NONCONFLICTING" : "%s and %s are CONFLICTING!",
             first_name.name.c_str(), second_name.name.c_str());
  finish_record(std::string(nonconflicting ? "true" : "false") + " = Nonconflict(" +
                    first_name.name + "," + second_name.name + ")",
                verdict_indent(nonconflicting));
}

}  // namespace

void timed_graph_procedure() { run_procedure(timed_graph_dialog); }
void condat_procedure() { run_procedure(condat_dialog); }
void isomorph_tds_procedure() { run_procedure([] { isomorph_dialog(tds_form); }); }
void isomorph_ads_procedure() { run_procedure([] { isomorph_dialog(ads_form); }); }
void nonconflict_procedure() { run_procedure(nonconflict_dialog); }
