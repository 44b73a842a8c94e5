// ASCII templates: reader with its two error tables, blank and generated templates.
//
// The reader is a section machine: every significant line (not empty, not a
// comment) goes to the handler of the current section, and only a recognised
// header line moves to the next section. A line that fails a check is
// otherwise ignored, so in collecting mode a missing header yields one error
// per following line, which is what tells the user where the header belongs.
#include "store/templates.h"

#include <unistd.h>

#include "store/regular_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <unordered_map>

#include "store/invariants.h"

namespace {

// Buffer of one line piece: at most 254 characters per read and the zero.
constexpr std::size_t line_piece = 255;
// A number is scanned with saturation here, far beyond every range checked.
constexpr long long scan_limit = 1000000000000000LL;
constexpr int label_slots = 1024;  // 10-bit labels

const char* const common_messages[] = {
    "OK",
    "File does not exist",
    "Unexpected end of file",
    "Internal error",
    "No file name present",
    "File name too long",
    "Expecting string 'State size'",
    "State out of range",
    "State number too large",
    "Expecting string 'Marker states:'",
    "Marker state out of range",
    "Marker state too large",
    "Expecting string 'Vocal states:'",
    "Vocal output too small",
    "Vocal output too large",
    "Expecting string 'Transitions:'",
    "Transition label out of range",
    "Transition label too large",
    "Invalid state number",
    "Invalid marker state",
    "Invalid vocal output",
    "Invalid transition label",
    "Exit state out of range",
    "Exit state too large",
    "Entrance state out of range",
    "Entrance state too large",
    nullptr,  // 26 differs between the tables
    "Invalid event label",
    "Forcible event not in list",
};
constexpr int common_count = 29;

const char* const aas_messages[] = {
    "Expecting string 'Event time bounds:'",  // 29
    "Invalid time bound",
    "Lower time bound out of range",
    "Lower time bound too large",
    "Upper time bound out of range",
    "Upper time bound too large",
    "Time event not in list",
    "Time event already exists",
    "Insufficient time events entered",
    "Nondeterministic transition",  // 38
};

// Codes that the reader raises.
enum : int {
  e_eof = 2, e_no_name = 4, e_state_size = 6, e_state_range = 7, e_state_large = 8,
  e_marker_header = 9, e_marker_range = 10, e_marker_large = 11, e_vocal_header = 12,
  e_vocal_small = 13, e_vocal_large = 14, e_label_range = 16, e_label_large = 17,
  e_invalid_size = 18, e_invalid_marker = 19, e_invalid_vocal = 20, e_invalid_tran = 21,
  e_exit_range = 22, e_exit_large = 23, e_entrance_range = 24, e_entrance_large = 25,
  e_invalid_event = 27, e_not_used = 28, e_ats_nondet = 29,
  e_invalid_bound = 30, e_lower_range = 31, e_lower_large = 32, e_upper_range = 33,
  e_upper_large = 34, e_time_not_used = 35, e_time_exists = 36, e_insufficient = 37,
  e_aas_nondet = 38,
  // Tick preempting itself would make no sense: neither a "*" line nor a
  // label 0 makes it forcible.
  e_tick_forcible = 39,
};

const char* const marker_comments[] = {
    "# <-- Enter marker states, one per line.",
    "# To mark all states, enter *.",
    "# If no marker states, leave line blank.",
    "# End marker list with blank line.",
};
const char* const vocal_comments[] = {
    "# <-- Enter vocal output states, one per line.",
    "# Format: State  Vocal_Output.  Vocal_Output in range 10 to 99.",
    "# Example: 0 10",
    "# If no vocal states, leave line blank.",
    "# End vocal list with blank line.",
};
const char* const ats_transition_comments[] = {
    "# <-- Enter transition triple, one per line.",
    "# Format: Exit_(Source)_State  Transition_Label  Entrance_(Target)_State.",
    "# Transition_Label in range 0 to 999.",
    "# Example: 2 0 1 (for transition labeled 0 from state 2 to state 1).",
};
const char* const aas_transition_comments[] = {
    "# <-- Enter transition triple, one per line.",
    "# Format: Exit_(Source)_State  Transition_Label  Entrance_(Target)_State.",
    "# Transition_Label in range 1 to 999.",
    "# Example: 2 1 1 (for transition labeled 1 from state 2 to state 1).",
};
const char* const bound_comments[] = {
    "# <-- Enter time bound triple, one per line.",
    "# Format: Event    Lower_Time_Bound   Upper_Time_Bound",
    "# Event_Label in range 1 to 999.",
    "# Lower Time Bound in range 0..1000",
    "# Upper Time Bound in range 0..1000 [Note: 1000 = Infinity].",
    "# Example: 1 0 10 (for event labeled 1 with lower time bound of 0 and upper 10).",
};
const char* const forcible_comments[] = {
    "# <-- Enter forcible events, one per line.",
    "# To mark all events, enter *.",
};

const char* const size_header = "State size (State set will be (0,1....,size-1)):";
const char* const size_comment = "# <-- Enter state size, in range 0 to 2000000, on line below.";

// Leading-integer scan in the manner of "%ld": white space, optional sign,
// digits; gives the position after the number, or nullptr when there is none.
const char* scan_number(const char* p, long long& value) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*p))) return nullptr;
  long long v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
    if (v < scan_limit) v = v * 10 + (*p - '0');
  value = negative ? -v : v;
  return p;
}

// Number of leading integers read, at most `want`.
int scan_numbers(const char* line, long long* values, int want) {
  int n = 0;
  for (const char* p = line; n < want && (p = scan_number(p, values[n])) != nullptr;) ++n;
  return n;
}

bool is_star(const char* line) { return std::strcmp(line, "*") == 0 || std::strcmp(line, " *") == 0; }

std::string first_word(const char* line) {
  while (std::isspace(static_cast<unsigned char>(*line))) ++line;
  const char* end = line;
  while (*end && !std::isspace(static_cast<unsigned char>(*end))) ++end;
  return std::string(line, end);
}

// Sections of the reader; 8, 10 and 12 are header steps that nothing reaches.
enum section : int {
  s_name = 1, s_size_header = 2, s_size = 3, s_marker_header = 4, s_markers = 5,
  s_after_star = 6, s_vocal = 7, s_transitions = 9, s_after_transitions = 11,
  s_forcible_aas = 13,
};

struct template_reader {
  template_kind kind;
  template_mode mode;
  state_array& states;
  event_list* forcible;        // ATS
  time_bound_list* bounds;     // AAS
  std::vector<template_error> errors;
  int section = s_name;
  long line = 0;
  int32_t size = 0;
  bool ended = false;           // reading stops: first error, "*" forcible line
  bool forcible_reached = false;
  event_list used;
  // Line of the last accepted transition per (exit state, label), for the
  // two-line nondeterminism report.
  std::unordered_map<uint64_t, long> tran_line;

  // Records an error; gives true so that a check can note that its line failed.
  bool fail(int code, long first, long second = -1) {
    errors.push_back(template_error{code, first, second});
    if (mode == template_mode::first_error) ended = true;
    return true;
  }
  bool fail(int code) { return fail(code, line); }
  // In first-error mode a failing check ends the line at once.
  bool stop() const { return ended; }

  void compute_used() {
    bool seen[label_slots] = {};
    for (const des_state& s : states)
      for (const des_tran& t : s.trans) seen[t.event & (label_slots - 1)] = true;
    used.clear();
    for (int e = 0; e < label_slots; ++e)
      if (seen[e]) used.push_back(static_cast<uint16_t>(e));
  }

  void handle(const char* text);
  void size_line(const char* text);
  void marker_line(const char* text);
  void vocal_line(const char* text);
  void transition_line(const char* text);
  void bound_line(const char* text);
  void forcible_line(const char* text);
};

void template_reader::size_line(const char* text) {
  long long n;
  if (scan_numbers(text, &n, 1) < 1) { fail(e_invalid_size); return; }
  if (n < 0) { fail(e_state_range); return; }
  if (n > max_template_states) { fail(e_state_large); return; }
  size = static_cast<int32_t>(n);
  resize_states(states, size);
  section = s_marker_header;
}

void template_reader::marker_line(const char* text) {
  if (std::strcmp(text, "Vocal states:") == 0) { section = s_vocal; return; }
  if (is_star(text)) {
    for (des_state& s : states) s.status |= marked_flag;
    section = s_after_star;
    return;
  }
  long long state;
  if (scan_numbers(text, &state, 1) < 1) { fail(e_invalid_marker); return; }
  if (state < 0) { fail(e_marker_range); return; }
  if (state >= size) { fail(e_marker_large); return; }
  states[static_cast<std::size_t>(state)].status |= marked_flag;
}

void template_reader::vocal_line(const char* text) {
  if (std::strcmp(text, "Transitions:") == 0) { section = s_transitions; return; }
  long long v[2];
  if (scan_numbers(text, v, 2) < 2) { fail(e_invalid_vocal); return; }
  bool bad = false;
  if (v[0] < 0) bad = fail(e_state_range);
  else if (v[0] >= size) bad = fail(e_state_large);
  if (stop()) return;
  if (v[1] <= 9) bad = fail(e_vocal_small);
  else if (v[1] >= 100) bad = fail(e_vocal_large);
  if (!bad) set_vocal_field(states[static_cast<std::size_t>(v[0])], static_cast<unsigned>(v[1]));
}

void template_reader::transition_line(const char* text) {
  bool ats = kind == template_kind::ats;
  if (std::strcmp(text, ats ? "Forcible events:" : "Event time bounds:") == 0) {
    compute_used();
    if (ats) forcible_reached = true;
    section = s_after_transitions;
    return;
  }
  long long v[3];
  if (scan_numbers(text, v, 3) < 3) { fail(e_invalid_tran); return; }
  bool bad = false;
  if (v[0] < 0) bad = fail(e_exit_range);
  else if (v[0] >= size) bad = fail(e_exit_large);
  if (stop()) return;
  if (v[1] < (ats ? 0 : 1)) bad = fail(e_label_range);
  else if (v[1] > max_user_event) bad = fail(e_label_large);
  if (stop()) return;
  if (v[2] < 0) bad = fail(e_entrance_range);
  else if (v[2] >= size) bad = fail(e_entrance_large);
  if (bad) return;

  int32_t exit = static_cast<int32_t>(v[0]);
  uint16_t label = static_cast<uint16_t>(v[1]);
  int32_t entrance = static_cast<int32_t>(v[2]);
  std::vector<des_tran>& trans = states[static_cast<std::size_t>(exit)].trans;
  uint64_t key = (static_cast<uint64_t>(exit) << 10) | label;
  // Accepted transitions are deterministic, so one with this label exists at
  // most once: it sits where the label's lowest record would go.
  auto it = std::lower_bound(trans.begin(), trans.end(), des_tran{INT32_MIN, label}, tran_less);
  if (it != trans.end() && it->event == label && it->target != entrance) {
    fail(ats ? e_ats_nondet : e_aas_nondet, tran_line[key], line);
    return;
  }
  tran_line[key] = line;
  insert_tran(trans, label, entrance);
}

void template_reader::bound_line(const char* text) {
  if (std::strcmp(text, "Forcible events:") == 0) {
    section = s_forcible_aas;
    forcible_reached = true;
    if (bounds->size() != used.size()) fail(e_insufficient);
    return;
  }
  long long v[3];
  if (scan_numbers(text, v, 3) < 3) { fail(e_invalid_bound); return; }
  bool bad = false;
  if (v[0] < 1) bad = fail(e_label_range);
  else if (v[0] > max_user_event) bad = fail(e_label_large);
  if (stop()) return;
  if (v[1] < 0) bad = fail(e_lower_range);
  else if (v[1] > max_time_bound) bad = fail(e_lower_large);
  if (stop()) return;
  if (v[2] < v[1]) bad = fail(e_upper_range);
  else if (v[2] > max_time_bound) bad = fail(e_upper_large);
  if (bad) return;
  uint16_t event = static_cast<uint16_t>(v[0]);
  if (!has_event(used, event)) { fail(e_time_not_used); return; }
  if (find_time_bound(*bounds, event)) { fail(e_time_exists); return; }
  insert_time_bound(*bounds, time_bound{event, static_cast<uint16_t>(v[1]),
                                        static_cast<uint16_t>(v[2]), 0});
}

void template_reader::forcible_line(const char* text) {
  bool ats = kind == template_kind::ats;
  if (is_star(text)) {
    if (ats) {
      *forcible = used;
      remove_event(*forcible, tick_event);
    } else
      for (time_bound& b : *bounds) b.forcible = 1;
    ended = true;
    return;
  }
  long long label;
  if (scan_numbers(text, &label, 1) < 1) { fail(e_invalid_event); return; }
  bool bad = false;
  if (label < (ats ? 0 : 1)) bad = fail(e_label_range);
  else if (label > max_user_event) bad = fail(e_label_large);
  if (stop()) return;
  if (!bad && label == tick_event) {
    fail(e_tick_forcible);
    return;
  }
  if (bad || !has_event(used, static_cast<uint16_t>(label))) {
    fail(e_not_used);
    return;
  }
  uint16_t event = static_cast<uint16_t>(label);
  if (ats) {
    insert_event(*forcible, event);
  } else {
    // A used label without a bound is possible only after "Insufficient time
    // events entered"; there is nothing to mark then.
    auto it = std::lower_bound(bounds->begin(), bounds->end(), time_bound{event, 0, 0, 0},
                               [](const time_bound& a, const time_bound& b) { return a.event < b.event; });
    if (it != bounds->end() && it->event == event) it->forcible = 1;
  }
}

void template_reader::handle(const char* text) {
  switch (section) {
    case s_name:
      if (first_word(text).empty()) fail(e_no_name);
      else section = s_size_header;
      break;
    case s_size_header:
      if (first_word(text) != "State") fail(e_state_size);
      else section = s_size;
      break;
    case s_size: size_line(text); break;
    case s_marker_header:
      if (std::strcmp(text, "Marker states:") != 0) fail(e_marker_header);
      else section = s_markers;
      break;
    case s_markers: marker_line(text); break;
    case s_after_star:
      if (std::strcmp(text, "Vocal states:") != 0) fail(e_vocal_header);
      else section = s_vocal;
      break;
    case s_vocal: vocal_line(text); break;
    case s_transitions: transition_line(text); break;
    case s_after_transitions:
      if (kind == template_kind::ats) forcible_line(text);
      else bound_line(text);
      break;
    case s_forcible_aas: forcible_line(text); break;
  }
}

// Reads the next piece of a line: characters up to and including the line
// end, at most 254 of them. A CR right before an LF belongs to the line end
// and takes no room, so a CR LF file reads exactly as its LF twin, line
// numbers and long-line pieces included. False at the end of the file, also
// for a last piece that the file ends before its line end or its 254th
// character: such a line is not read.
bool read_piece(std::FILE* file, char* buffer, std::size_t& length) {
  length = 0;
  while (length < line_piece - 1) {
    int c = getc_unlocked(file);
    if (c == EOF) return false;
    if (c == '\r') {
      int next = getc_unlocked(file);
      if (next == '\n') c = '\n';
      else if (next != EOF) std::ungetc(next, file);
    }
    buffer[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[length] = '\0';
  return true;
}

std::FILE* open_template(const std::string& path) {
  uint64_t size = 0;
  int fd = open_regular_file(path, size);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "r");
  if (file == nullptr) ::close(fd);
  return file;
}

std::vector<template_error> read_template(const std::string& path, template_mode mode,
                                          template_kind kind, state_array& states,
                                          event_list* forcible, time_bound_list* bounds) {
  template_reader r{kind, mode, states, forcible, bounds, {}, s_name, 0, 0, false, false, {}, {}};
  std::FILE* file = open_template(path);
  if (!file) {
    r.errors.push_back(template_error{template_no_file, -1, -1});
    return r.errors;
  }
  // An allocation failure thrown out of a line still closes the file.
  struct file_closer {
    std::FILE* file;
    ~file_closer() { std::fclose(file); }
  } closer{file};
  char buffer[line_piece];
  std::size_t length;
  while (!r.ended && read_piece(file, buffer, length)) {
    ++r.line;
    // The last character read goes: the line end, or the 254th character of
    // a piece of a longer line.
    buffer[--length] = '\0';
    if (buffer[0] == '\0' || buffer[0] == '#') continue;
    r.handle(buffer);
  }
  // A file that opens but cannot be read (a directory) counts as unopened.
  if (std::ferror(file) != 0) return {template_error{template_no_file, -1, -1}};
  if (r.errors.empty() && !r.forcible_reached)
    r.errors.push_back(template_error{e_eof, r.line, -1});
  return r.errors;
}

template <std::size_t n>
void put_lines(std::FILE* file, const char* const (&lines)[n]) {
  for (const char* line : lines) std::fprintf(file, "%s\n", line);
}

// The lines down to the size comment, the same in every template.
void put_head(std::FILE* file, const char* first, const std::string& name) {
  std::fprintf(file, "%s\n\n%s\n\n%s\n%s\n", first, name.c_str(), size_header, size_comment);
}

void put_automaton(std::FILE* file, const state_array& states) {
  std::fprintf(file, "%d\n\n", static_cast<int>(states.size()));
  std::fprintf(file, "Marker states:\n");
  put_lines(file, marker_comments);
  for (std::size_t i = 0; i < states.size(); ++i)
    if (is_marked(states[i])) std::fprintf(file, "%d\n", static_cast<int>(i));
  std::fprintf(file, "\nVocal states:\n");
  put_lines(file, vocal_comments);
  for (std::size_t i = 0; i < states.size(); ++i)
    if (is_vocal(states[i]))
      std::fprintf(file, "%-5ld %-4d\n", static_cast<long>(i), static_cast<int>(vocal_field(states[i])));
  std::fprintf(file, "\nTransitions:\n");
  put_lines(file, ats_transition_comments);
  for (std::size_t i = 0; i < states.size(); ++i)
    for (const des_tran& t : states[i].trans)
      std::fprintf(file, "%-5ld %-3d %-5ld\n", static_cast<long>(i), static_cast<int>(t.event),
                   static_cast<long>(t.target));
  std::fprintf(file, "\n");
}

}  // namespace

std::vector<template_error> parse_template(const std::string& path, template_mode mode, tds& result) {
  result = tds{};
  std::vector<template_error> errors =
      read_template(path, mode, template_kind::ats, result.states, &result.forcible, nullptr);
  if (errors.empty()) check_tds(result);
  return errors;
}

std::vector<template_error> parse_template(const std::string& path, template_mode mode, ads& result) {
  result = ads{};
  std::vector<template_error> errors =
      read_template(path, mode, template_kind::aas, result.states, nullptr, &result.bounds);
  if (errors.empty()) check_ads(result);
  return errors;
}

const char* template_message(template_kind kind, int code) {
  if (code == 26)
    return kind == template_kind::ats ? "Expecting string  'Forcible events:'"
                                      : "Expecting string 'Forcible events:'";
  if (code >= 0 && code < common_count) return common_messages[code];
  if (kind == template_kind::ats && code == e_ats_nondet) return "Nondeterministic transition";
  if (code == e_tick_forcible) return "Tick (event 0) cannot be forcible";
  if (kind == template_kind::aas && code >= common_count && code <= e_aas_nondet)
    return aas_messages[code - common_count];
  return "Internal error";
}

std::string template_error_text(template_kind kind, const template_error& error) {
  std::string text = "  ";
  text += template_message(kind, error.code);
  if (error.line >= 0 && error.second_line >= 0)
    text += " at lines " + std::to_string(error.line) + " and " + std::to_string(error.second_line) + ".";
  else if (error.line >= 0)
    text += " at line " + std::to_string(error.line) + ".";
  return text;
}

bool write_template(template_kind kind, std::FILE* file, const std::string& name) {
  if (!file) return false;
  bool ats = kind == template_kind::ats;
  put_head(file, ats ? "# VORK ATS Template" : "# VORK AAS Template", name);
  std::fprintf(file, "\nMarker states:\n");
  put_lines(file, marker_comments);
  std::fprintf(file, "\nVocal states:\n");
  put_lines(file, vocal_comments);
  std::fprintf(file, "\nTransitions:\n");
  if (ats) {
    put_lines(file, ats_transition_comments);
  } else {
    put_lines(file, aas_transition_comments);
    std::fprintf(file, "\nEvent time bounds:\n");
    put_lines(file, bound_comments);
  }
  std::fprintf(file, "\nForcible events:\n");
  put_lines(file, forcible_comments);
  std::fprintf(file, "\n");
  return !std::ferror(file);
}

bool write_auto_template(std::FILE* file, const std::string& name, const tds& automaton) {
  check_sorted(automaton.states);
  check_events(automaton.forcible);
  if (!file) return false;
  put_head(file, "# VORK ATS auto-generated", name);
  put_automaton(file, automaton.states);
  std::fprintf(file, "Forcible events:\n");
  put_lines(file, forcible_comments);
  // A tick listed as forcible (a file from elsewhere) is left out: the
  // template would not file back with it.
  for (uint16_t e : automaton.forcible)
    if (e != tick_event) std::fprintf(file, "%d\n", static_cast<int>(e));
  std::fprintf(file, "\n");
  return !std::ferror(file);
}

bool write_auto_template(std::FILE* file, const std::string& name, const ads& automaton) {
  check_sorted(automaton.states);
  check_bounds(automaton.bounds);
  if (!file) return false;
  put_head(file, "# VORK AAS auto-generated", name);
  put_automaton(file, automaton.states);
  std::fprintf(file, "Event time bounds:\n");
  put_lines(file, bound_comments);
  for (const time_bound& b : automaton.bounds)
    std::fprintf(file, "%-5d %-5d %-5d\n", static_cast<int>(b.event), static_cast<int>(b.lower),
                 static_cast<int>(b.upper));
  std::fprintf(file, "\nForcible events:\n");
  put_lines(file, forcible_comments);
  for (const time_bound& b : automaton.bounds)
    if (b.forcible) std::fprintf(file, "%d\n", static_cast<int>(b.event));
  std::fprintf(file, "\n");
  return !std::ferror(file);
}
