// The readers' shared registries and checks.
#include "interchange/reader_util.h"

#include <algorithm>

// Turns the names met while reading into dense numbers and checks raw text for control bytes. An
// event's number is its position in the file's event list, so the index and that list must grow
// together. States carry provisional numbers until a last pass per automaton maps them, with the
// marked states and transitions that use them, to final ones. Bad input ends in refuse, which
// throws with a line number.
uint32_t event_registry::declare(std::string_view name, bool controllable, long line) {
  if (name.empty()) refuse(line, "an event without a name");
  auto [at, inserted] = index.try_emplace(std::string(name), static_cast<uint32_t>(file.events.size()));
  if (inserted) {
    file.events.push_back(imported_event{std::string(name), controllable, false, line});
  } else if (file.events[at->second].controllable != controllable) {
    const imported_event& e = file.events[at->second];
    refuse(line, "event " + e.name + " is " + (controllable ? "controllable" : "uncontrollable") +
                     " here and " + (e.controllable ? "controllable" : "uncontrollable") + " at line " +
                     std::to_string(e.line));
  }
  return at->second;
}

long event_registry::find(std::string_view name) const {
  auto at = index.find(std::string(name));
  return at == index.end() ? -1 : static_cast<long>(at->second);
}

void state_registry::finish(imported_automaton& automaton, long line) {
  if (initial < 0) refuse(line, "automaton " + automaton.name + " has no initial state");
  const std::size_t n = declared.size();
  // One state too many can get this far: id and fresh refuse only once max_file_states + 1 are
  // already held.
  if (n > static_cast<std::size_t>(max_file_states))
    refuse(line, "automaton " + automaton.name + " has more than 2,097,152 states");
  // Declared states by their declaration, then the others by first use.
  std::vector<int32_t> order;
  order.reserve(n);
  std::vector<int32_t> undeclared;
  std::vector<std::pair<int64_t, int32_t>> by_declaration;
  for (std::size_t s = 0; s < n; ++s) {
    if (static_cast<int32_t>(s) == initial) continue;
    if (declared[s] >= 0) by_declaration.emplace_back(declared[s], static_cast<int32_t>(s));
    else undeclared.push_back(static_cast<int32_t>(s));
  }
  std::sort(by_declaration.begin(), by_declaration.end());
  // Indexed by provisional number. With state 0 undeclared, state 1 declared and state 2 initial
  // it becomes {2, 1, 0}.
  std::vector<int32_t> number(n);
  int32_t next = 0;
  number[static_cast<std::size_t>(initial)] = next++;
  for (const auto& entry : by_declaration) number[static_cast<std::size_t>(entry.second)] = next++;
  for (int32_t s : undeclared) number[static_cast<std::size_t>(s)] = next++;
  // Rewritten in place, so a second call on the same automaton would renumber it again.
  for (int32_t& s : automaton.marked) s = number[static_cast<std::size_t>(s)];
  for (imported_transition& t : automaton.transitions) {
    t.source = number[static_cast<std::size_t>(t.source)];
    t.target = number[static_cast<std::size_t>(t.target)];
  }
  automaton.states = static_cast<int32_t>(n);
}

long line_at(const std::string& text, std::size_t at) {
  return 1 + static_cast<long>(std::count(text.begin(), text.begin() + static_cast<long>(std::min(at, text.size())), '\n'));
}

void check_text(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes from 128 up pass, so UTF-8 gets through; the unsigned cast keeps them from comparing
    // as negative.
    if (c < 32 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
      refuse(line_at(text, i), "not a text file (a control byte " + std::to_string(c) + ")");
  }
}
