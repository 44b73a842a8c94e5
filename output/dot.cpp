// Dot descriptions.
#include "output/dot.h"

#include "store/invariants.h"

namespace {

// The label that dot shows as an empty edge label.
constexpr unsigned blank_label = 1000;
// Vocal outputs drawn after the label.
constexpr unsigned lowest_vocal = 1, highest_vocal = 999;

// Inside a quoted dot string a double quote ends the string and a backslash
// starts an escape; both are written escaped.
std::string dot_escape(const std::string& text) {
  // Works byte by byte, so bytes other than these two pass through unchanged: a"b\c becomes
  // a\"b\\c.
  std::string escaped;
  for (char c : text) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// A date field: one leading zero below 10, else the number in two columns.
void date_field(std::FILE* file, int value, char separator) {
  if (value < 10)
    std::fprintf(file, "0%d%c", value, separator);
  else
    std::fprintf(file, "%2d%c", value, separator);
}

}  // namespace

std::string dot_edge_label(diagram_kind kind, unsigned event, unsigned target_vocal) {
  // The text starts empty, so label 1000 with vocal output 5 gives "/5", and only without a drawn
  // output does it become a single blank. Label 3 with output 12 gives "3/12"; label 0 in an
  // activity graph stays "0".
  std::string text;
  if (event == tick_event && kind == diagram_kind::ttg)
    text = "tick";
  else if (event != blank_label)
    text = std::to_string(event);
  else if (target_vocal < lowest_vocal || target_vocal > highest_vocal)
    text = ' ';
  if (target_vocal >= lowest_vocal && target_vocal <= highest_vocal) {
    text += '/';
    text += std::to_string(target_vocal);
  }
  return text;
}

bool write_dot_file(std::FILE* file, const std::string& name, const state_array& states,
                    diagram_kind kind, const std::tm& when) {
  check_sorted(states);
  std::fputs("digraph finite_state_machine {\n", file);
  std::fputs("graph [label = \"", file);
  // These \n sequences are dot's own line breaks. They are written outside dot_escape, which would
  // double their backslash.
  std::fputs(kind == diagram_kind::atg ? "\\n\\nATG of TDES " : "\\n\\nTTG of TDES ", file);
  std::fprintf(file, "%s \\n", dot_escape(name).c_str());
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets. 5 March 2024, 9:07 comes out as
  // "2024.03.05/09:07 ".
  std::fprintf(file, "%4d.", when.tm_year + 1900);
  date_field(file, when.tm_mon + 1, '.');
  date_field(file, when.tm_mday, '/');
  date_field(file, when.tm_hour, ':');
  date_field(file, when.tm_min, ' ');
  std::fputs("\"];\n", file);
  std::fputs("rankdir=LR;\n", file);
  // A node default in dot applies to nodes first named after it. The marked states must therefore
  // be listed here, before the default changes to circle for the rest.
  std::fputs("node [shape = doublecircle]; ", file);
  bool any_marked = false;
  for (std::size_t s = 0; s < states.size(); ++s) {
    if (!is_marked(states[s])) continue;
    std::fprintf(file, "%ld ", static_cast<long>(s));
    any_marked = true;
  }
  if (any_marked) std::fputs(";\n", file);
  if (!states.empty()) {
    std::fputs("node [shape = circle];\n", file);
    // A white node with an arrow to state 0 shows the initial state as an arrow coming from
    // nowhere.
    std::fputs("a [color = white, fontsize = 0.1, fontcolor = white, length = 0.3, width = 0.3, "
               "fixedsize = true];\n",
               file);
    std::fputs("a -> 0;\n", file);
    if (states.size() == 1 && states[0].trans.empty()) std::fputs("0\n", file);
  }
  for (std::size_t s = 0; s < states.size(); ++s) {
    for (const des_tran& t : states[s].trans) {
      // A target outside the array is still drawn, but its vocal output is taken as 0 instead of
      // being read from states.
      const bool inside = t.target >= 0 && static_cast<std::size_t>(t.target) < states.size();
      const unsigned vocal = inside ? vocal_field(states[t.target]) : 0;
      std::fprintf(file, "%ld -> %ld  [ label = \"%s\" ];\n", static_cast<long>(s),
                   static_cast<long>(t.target), dot_edge_label(kind, t.event, vocal).c_str());
    }
  }
  std::fputs("}", file);
  // The stream's error indicator stays set after a failed write, so one test here covers the
  // writes above.
  return std::ferror(file) == 0;
}
