// Procedures Trim and BFS-recode, in their TDS and ADS forms.
#include "ops/reach.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/procedures.h"

namespace {

bool load_operand(tds& automaton) { return load_tds_operand(first_name, automaton); }
bool load_operand(ads& automaton) { return load_ads_operand(first_name, automaton); }
void finish(const tds& automaton, const std::string& text) { finish_tds(second_name, automaton, text); }
void finish(const ads& automaton, const std::string& text) { finish_ads(second_name, automaton, text); }
void trim(tds& automaton) { trim_tds(automaton.states, automaton.forcible); }
void trim(ads& automaton) { trim_ads(automaton.states, automaton.bounds); }
void reach(tds& automaton) { reach_tds(automaton.states, automaton.forcible); }
void reach(ads& automaton) { reach_ads(automaton.states, automaton.bounds); }

// "n" keeps the operand's name, so the result replaces the operand file.
bool ask_trim_result(const std::string& extension, const std::string& prompt) {
  put_format("Assign new name to %s?   (*y/n)   ", first_name.name.c_str());
  int key = read_answer_key();
  if (key == key_esc) {
    cancelled = 1;
    return false;
  }
  if (key == 'n' || key == 'N') {
    second_name = first_name;
    return true;
  }
  return ask_result(second_name, extension, prompt);
}

template <typename Automaton>
void trim_procedure(const char* kind, const char* extension, const char* record_name) {
  title_screen("TRIM", "DES2 = TRIM (DES1)");
  Automaton automaton;
  const std::string kind_name = kind;
  if (ask_operand(first_name, extension, "Enter name of " + kind_name + "1 to be trimmed ....  ") &&
      ask_trim_result(extension, "Enter new name for " + kind_name + "2 ....  ")) {
    processing_note();
    if (load_operand(automaton)) {
      trim(automaton);
      finish(automaton, second_name.name + " = " + record_name + "(" + first_name.name + ")");
    }
  }
  free_memory_note();
}

template <typename Automaton>
void recode_procedure(const char* kind, const char* extension, const char* record_name) {
  const std::string kind_name = kind;
  title_screen("REACH & BREADTH-FIRST SEARCH RECODE",
               kind_name + "2 = RECODE (" + kind_name + "1)");
  Automaton automaton;
  if (ask_operand(first_name, extension, "Enter name of " + kind_name + "1 ....  ") &&
      ask_result(second_name, extension, "Enter name of " + kind_name + "2 ....  ")) {
    processing_note();
    if (load_operand(automaton)) {
      reach(automaton);
      std::vector<int32_t> new_number;
      bfs_recode(automaton.states, new_number);
      finish(automaton, second_name.name + " = " + record_name + "(" + first_name.name + ")");
    }
  }
  free_memory_note();
}

}  // namespace

void trim_tds_procedure() { trim_procedure<tds>("TDS", ".TDS", "Trim"); }
void trim_ads_procedure() { trim_procedure<ads>("ADS", ".ADS", "ATrim"); }
void recode_tds_procedure() { recode_procedure<tds>("TDS", ".TDS", "Recode"); }
void recode_ads_procedure() { recode_procedure<ads>("ADS", ".ADS", "ARecode"); }
