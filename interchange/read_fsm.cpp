// DESUMA and UMDES finite-state machines (.fsm): a state line, its transitions.
#include <cstdlib>

#include "interchange/formats.h"
#include "interchange/reader_util.h"

namespace {

// The blank-separated fields of the lines, one line at a time.
struct fsm_lines {
  // The views in fields point into this string, so it must outlive the reader; a view copied out
  // stays valid after the next line is read.
  const std::string& text;
  std::size_t at = 0;
  long line = 0;
  std::vector<std::string_view> fields;
  explicit fsm_lines(const std::string& t) : text(t) {}

  // The next line with a field; false at the end of the file.
  bool next() {
    // Lines holding only blanks are counted in line but not returned, so messages give the true
    // line of the file. '\r' is a blank too, which lets files with CRLF line ends read the same.
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      // The last line may lack its newline; at then lands one past the size, and the next call
      // returns false.
      if (end == std::string::npos) end = text.size();
      ++line;
      fields.clear();
      std::size_t i = at;
      while (i < end) {
        while (i < end && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\f')) ++i;
        const std::size_t start = i;
        while (i < end && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\f') ++i;
        if (i > start) fields.emplace_back(text.data() + start, i - start);
      }
      at = end + 1;
      if (!fields.empty()) return true;
    }
    return false;
  }
};

// Takes at most nine digits, so the largest value, 999,999,999, fits a 32-bit long and strtol
// cannot overflow. A sign is refused like any other non-digit.
long count_of(std::string_view field, long line, const char* what) {
  if (field.empty() || field.size() > 9) refuse(line, std::string(what) + " expected");
  for (char c : field)
    if (c < '0' || c > '9') refuse(line, std::string(what) + " expected");
  return std::strtol(std::string(field).c_str(), nullptr, 10);
}

}  // namespace

imported_file read_fsm(const std::string& text, const std::string& file_stem) {
  imported_file file;
  event_registry events(file);
  imported_automaton automaton;
  automaton.name = file_stem;
  automaton.line = 1;
  state_registry states;
  fsm_lines lines(text);
  if (!lines.next()) refuse(1, "the number of states expected on line 1");
  if (lines.fields.size() != 1) refuse(lines.line, "line 1 holds the number of states alone");
  const long count = count_of(lines.fields[0], lines.line, "the number of states");
  if (count == 0) refuse(lines.line, "no states: a TDS has a state 0");
  if (count > max_file_states) refuse(lines.line, "more than 2,097,152 states");
  for (long k = 0; k < count; ++k) {
    if (!lines.next()) refuse(lines.line, "the file ends after " + std::to_string(k) + " of " + std::to_string(count) + " states");
    const long line = lines.line;
    if (lines.fields.size() != 3) refuse(line, "a state line \"name marked count\" expected");
    // A state can be the target of a transition before its own line comes, so having an id does
    // not mean that it is listed; declare records that, and returns false the second time.
    const int32_t s = states.id(lines.fields[0], line);
    if (!states.declare(s)) refuse(line, "state " + std::string(lines.fields[0]) + " is listed twice");
    // The first state listed is the initial one, whatever its name.
    if (k == 0) states.set_initial(s, line);
    if (lines.fields[1] == "1") automaton.marked.push_back(s);
    else if (lines.fields[1] != "0") refuse(line, "marked is 0 or 1");
    // Read before the loop below, because each call of next() there replaces the fields of the
    // state line.
    const long trans = count_of(lines.fields[2], line, "the number of transitions");
    for (long j = 0; j < trans; ++j) {
      if (!lines.next()) refuse(lines.line, "the file ends inside the transitions of state " + std::string(lines.fields[0]));
      const long tline = lines.line;
      if (lines.fields.size() != 4 && lines.fields.size() != 5)
        refuse(tline, "a transition line \"event target c|uc o|uo\" expected");
      const std::string_view c = lines.fields[2], o = lines.fields[3];
      if (c != "c" && c != "uc") refuse(tline, "controllability is c or uc");
      // Observability is checked for its spelling only; it is not passed on to the registry or the
      // transition.
      if (o != "o" && o != "uo") refuse(tline, "observability is o or uo");
      const uint32_t e = events.declare(lines.fields[0], c == "c", tline);
      automaton.transitions.push_back(imported_transition{s, e, states.id(lines.fields[1], tline)});
    }
  }
  if (lines.next()) refuse(lines.line, "more states than line 1 says (" + std::to_string(count) + ")");
  states.finish(automaton, 1);
  file.automata.push_back(std::move(automaton));
  return file;
}

std::string write_fsm(const exported_automaton& a, const std::vector<std::string>& names) {
  const tds& g = *a.automaton;
  // A space or tab inside a name would split it into two fields on reading, so such names are
  // refused before anything is written.
  for (uint16_t label : used_labels(g))
    for (char c : names[label])
      if (c == ' ' || c == '\t')
        refuse(0, "event name " + names[label] + " (label " + std::to_string(label) + ") holds a blank: .fsm cannot write it");
  std::string out;
  const long n = static_cast<long>(g.states.size());
  append_number(out, n);
  out += "\n\n";
  // States go out in order, so s0 stands first and read_fsm takes it as initial. A marked state 0
  // with one transition on controllable event a to state 1 gives "s0 1 1" and then "a s1 c o",
  // with tabs between the fields.
  for (long s = 0; s < n; ++s) {
    const des_state& st = g.states[static_cast<std::size_t>(s)];
    out += 's';
    append_number(out, s);
    out += is_marked(st) ? "\t1\t" : "\t0\t";
    append_number(out, static_cast<long>(st.trans.size()));
    out += '\n';
    for (const des_tran& t : st.trans) {
      out += names[t.event & 1023];
      out += "\ts";
      append_number(out, t.target);
      // Event 0 is written as uncontrollable whatever is_controllable says of it.
      out += is_controllable(t.event) && t.event != 0 ? "\tc\to\n" : "\tuc\to\n";
    }
    out += '\n';
  }
  return out;
}
