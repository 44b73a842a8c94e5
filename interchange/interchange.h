// Models in and out: the automata of the general DES tools' files (.gen,
// .fsm, .xml, .wmod, .cif) read into TDS and written from them.
//
// A file is read whole and checked whole before anything is written: a
// reader gives the file's events by name and its automata with their states
// numbered (the initial state 0), or throws interchange_error naming the
// line and what is wrong. Labels come from the event table (event_table.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/model.h"

enum class interchange_format { gen, fsm, xml, wmod, cif };

// The format of a file name's extension (letter case ignored); false for
// any other name.
bool format_of_file(const std::string& file_name, interchange_format& format);
// The formats that hold one automaton only.
inline bool holds_one_automaton(interchange_format f) {
  return f == interchange_format::gen || f == interchange_format::fsm;
}

// A bad file: the line (1-based; 0 when no line is to blame) and what is wrong.
struct interchange_error {
  long line;
  std::string what;
};

struct imported_event {
  std::string name;
  bool controllable = false;
  bool forcible = false;
  long line = 0;  // where it was declared, or first used
};

struct imported_transition {
  int32_t source;
  uint32_t event;  // index into imported_file::events
  int32_t target;
};

struct imported_automaton {
  std::string name;
  std::string kind;  // "plant", "requirement", ... as the file says, or ""
  long line = 0;
  int32_t states = 0;
  std::vector<int32_t> marked;
  std::vector<imported_transition> transitions;
  std::vector<uint32_t> forcible;  // event indices
  // The events the file gives the automaton besides those of its
  // transitions (an alphabet, blocked events): a TDS cannot hold them.
  std::vector<uint32_t> alphabet;
};

struct imported_file {
  std::vector<imported_event> events;  // declaration order, distinct names
  std::vector<imported_automaton> automata;
  std::vector<std::string> warnings;  // what was ignored, said on stderr
};

// The largest file read: what is bigger is refused before it is loaded.
constexpr uint64_t max_interchange_bytes = uint64_t{3} << 30;

// Reads the file at `path` into `text`; false with `why` when it cannot be
// opened, is not a regular file, or is too large.
bool load_interchange_file(const std::string& path, std::string& text, std::string& why);

// Parses `text` in the format; throws interchange_error. `file_stem` names a
// lone automaton of a format without names (.fsm).
imported_file read_interchange(interchange_format format, const std::string& text,
                               const std::string& file_stem);

// The TDS of an imported automaton under the labels of its file's events.
// Throws interchange_error for a state with more transitions than a state holds.
tds build_tds(const imported_automaton& automaton, const std::vector<uint16_t>& labels);

// The name a TDS gets: upper-cased, cut to 20 characters; false with `why`
// when no file in the user directory could carry it.
bool tds_name_of(const std::string& automaton_name, std::string& name, std::string& why);

// --- Export ---------------------------------------------------------------------

struct exported_automaton {
  std::string name;  // the TDS name
  const tds* automaton;
};

struct export_options {
  std::string kind = "plant";  // plant, requirement or supervisor
  std::string module_name;     // the file's own name, without extension
};

// The labels an automaton uses (on transitions or forcible), ascending.
std::vector<uint16_t> used_labels(const tds& automaton);

// The file text of the automata in the format, the events named by
// `label_names` (indexed by label: event_table.h's export_names); throws interchange_error
// (line 0) when a name cannot be written in it. `dropped` gets one line per
// kind of data the format does not hold.
std::string write_interchange(interchange_format format, const std::vector<exported_automaton>& automata,
                              const std::vector<std::string>& label_names, const export_options& options,
                              std::vector<std::string>& dropped);
