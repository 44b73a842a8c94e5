// libFAUDES generator files (.gen): tokens, sections, states by name or index.
#include <cstdlib>
#include <unordered_map>

#include "interchange/formats.h"
#include "interchange/reader_util.h"

namespace {

enum class token_kind { begin, end, string, option, word, eof };

// A default token is an eof token, which next() returns as it is at the end of the text. The views
// point into the scanned text and stay valid as long as it does, so tokens can be copied and kept
// while scanning goes on.
struct token {
  token_kind kind = token_kind::eof;
  std::string_view text;  // section name, string, option letters or word
  long line = 0;
  // -1 stands for no suffix, since 0 is an index a file can give.
  long index = -1;        // "name#index"
  bool empty = false;     // "<States/>"
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
};

struct gen_scanner {
  const std::string& text;
  std::size_t at = 0;
  long line = 1;

  bool blank(char c) const { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
  // Passes blanks and comments and keeps the line count. A comment is left at its newline, not
  // after it, so that the next turn of the loop counts that line.
  void skip() {
    while (at < text.size()) {
      const char c = text[at];
      if (c == '\n') {
        ++line;
        ++at;
      } else if (blank(c)) {
        ++at;
      } else if (c == '%') {
        while (at < text.size() && text[at] != '\n') ++at;
      } else {
        return;
      }
    }
  }
  // Called with at on the opening quote; leaves it after the closing one. For "ab" at position 0,
  // start is 1, the loop stops at 3, the length is 3 - 1 = 2 and at becomes 4. There are no
  // escapes, so a string cannot hold a quote, and since a newline is refused the line count needs
  // no care here.
  std::string_view quoted() {
    const std::size_t start = ++at;
    while (at < text.size() && text[at] != '"') {
      if (text[at] == '\n') refuse(line, "a string is not closed on its line");
      ++at;
    }
    if (at == text.size()) refuse(line, "a string is not closed");
    return std::string_view(text).substr(start, at++ - start);
  }
  // Returns -1 and consumes nothing when no '#' follows directly. Nine digits at most keep the
  // value within a 32-bit long.
  long index_suffix() {
    if (at < text.size() && text[at] == '#') {
      ++at;
      const std::size_t start = at;
      long value = 0;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 9) value = value * 10 + (text[at++] - '0');
      if (at == start) refuse(line, "a state index after '#' expected");
      return value;
    }
    return -1;
  }
  token next() {
    skip();
    token t;
    // Taken after skip(), so it is the line on which the token itself begins.
    t.line = line;
    if (at >= text.size()) return t;
    const char c = text[at];
    if (c == '<') {
      ++at;
      t.kind = token_kind::begin;
      if (at < text.size() && text[at] == '/') {
        t.kind = token_kind::end;
        ++at;
      }
      const std::size_t start = at;
      while (at < text.size() && !blank(text[at]) && text[at] != '>' && text[at] != '/') ++at;
      t.text = std::string_view(text).substr(start, at - start);
      for (;;) {
        skip();
        if (at >= text.size()) refuse(line, "the file ends inside <" + std::string(t.text) + ">");
        if (text[at] == '>') {
          ++at;
          break;
        }
        // Only an opening tag can end in "/>"; in a closing tag the '/' falls through to the
        // attribute check below and is refused.
        if (text[at] == '/' && at + 1 < text.size() && text[at + 1] == '>' && t.kind == token_kind::begin) {
          t.empty = true;
          at += 2;
          break;
        }
        // The key runs up to '=', and the quote must follow at once: blanks around '=' are
        // refused.
        const std::size_t key = at;
        while (at < text.size() && text[at] != '=' && !blank(text[at]) && text[at] != '>') ++at;
        std::string_view name = std::string_view(text).substr(key, at - key);
        if (at >= text.size() || text[at] != '=' || at + 1 >= text.size() || text[at + 1] != '"')
          refuse(line, "an attribute name=\"value\" expected in <" + std::string(t.text) + ">");
        // Steps over the '=' so that quoted() starts on the opening quote, as it requires.
        ++at;
        t.attributes.emplace_back(name, quoted());
      }
      return t;
    }
    if (c == '"') {
      t.kind = token_kind::string;
      t.text = quoted();
      t.index = index_suffix();
      return t;
    }
    // The letters between two plus signs, with no blank among them: "+CF+" gives "CF", and "++"
    // gives an empty text, which state_list accepts as no attributes.
    if (c == '+') {
      const std::size_t start = ++at;
      while (at < text.size() && text[at] != '+' && !blank(text[at])) ++at;
      if (at >= text.size() || text[at] != '+') refuse(line, "an attribute +...+ is not closed");
      t.kind = token_kind::option;
      t.text = std::string_view(text).substr(start, at++ - start);
      return t;
    }
    // A word also ends at '#', so q1#3 gives the text "q1" and the index 3. It does not end at
    // '+', so an option after a word needs a blank before it.
    const std::size_t start = at;
    while (at < text.size() && !blank(text[at]) && text[at] != '<' && text[at] != '"' && text[at] != '%' && text[at] != '#') ++at;
    t.kind = token_kind::word;
    t.text = std::string_view(text).substr(start, at - start);
    t.index = index_suffix();
    return t;
  }
};

// The limit of nine digits keeps number_of within a 32-bit long.
bool is_number(std::string_view w) {
  if (w.empty() || w.size() > 9) return false;
  for (char c : w)
    if (c < '0' || c > '9') return false;
  return true;
}

// Expects a word that passed is_number. The copy supplies the terminating null that strtol needs
// and a view does not have.
long number_of(std::string_view w) { return std::strtol(std::string(w).c_str(), nullptr, 10); }

// Maps the one-letter tags to the long ones, so both spellings meet the same comparisons in
// closes() and in the check for repeated sections. Other names pass unchanged and are left for
// read() to judge.
std::string section_name(std::string_view s) {
  if (s == "A") return "Alphabet";
  if (s == "S") return "States";
  if (s == "T") return "TransRel";
  if (s == "I") return "InitStates";
  if (s == "M") return "MarkedStates";
  return std::string(s);
}

struct gen_reader {
  gen_scanner scan;
  // Must stay declared before events, which is built from it: members are initialised in the order
  // of their declaration.
  imported_file file;
  event_registry events{file};
  imported_automaton automaton;
  state_registry states;
  // From the index a state has in the file to its id in the registry; the two need not be equal.
  std::unordered_map<long, int32_t> by_index;
  // No key of by_index is greater than this, so ++max_index is always a free index.
  long max_index = 0;
  bool has_alphabet = false;
  std::vector<std::string> seen_sections;

  explicit gen_reader(const std::string& text) : scan{text} {}

  // One lookup serves both cases: a new index gets the placeholder 0, which is replaced by a fresh
  // state at once, and a known index returns the state it already has.
  int32_t state_of_index(long index, long line) {
    auto [at, inserted] = by_index.try_emplace(index, 0);
    if (inserted) at->second = states.fresh(line);
    if (index > max_index) max_index = index;
    return at->second;
  }
  // A state token: a number is an index, a name a name, name#index both.
  int32_t state_of(const token& t, bool declaring) {
    if (t.kind != token_kind::word && t.kind != token_kind::string) refuse(t.line, "a state expected");
    // Only an unquoted number is an index; "7" in quotes is a state named 7.
    if (t.kind == token_kind::word && is_number(t.text) && t.index < 0) return state_of_index(number_of(t.text), t.line);
    // Asked before states.id, which makes the name known.
    const bool is_new = !states.known(t.text);
    const int32_t s = states.id(t.text, t.line);
    if (t.index >= 0) {
      auto [at, inserted] = by_index.try_emplace(t.index, s);
      if (!inserted && at->second != s) refuse(t.line, "state index " + std::to_string(t.index) + " names two states");
      if (t.index > max_index) max_index = t.index;
    } else if (declaring && is_new) {
      by_index.try_emplace(++max_index, s);
    }
    return s;
  }

  // Turns the end of the file into a refusal, so the loops that wait for a closing tag cannot run
  // on forever.
  token expect_item(const std::string& section) {
    token t = scan.next();
    if (t.kind == token_kind::eof) refuse(t.line, "the file ends inside <" + section + ">");
    return t;
  }
  // Compares the long names, so <S> may be closed by </States>.
  bool closes(const token& t, std::string_view raw) { return t.kind == token_kind::end && section_name(t.text) == section_name(raw); }

  void alphabet(std::string_view raw) {
    // From here on transitions() refuses events that are not listed, even if the list turns out to
    // be empty.
    has_alphabet = true;
    token t = expect_item("Alphabet");
    while (!closes(t, raw)) {
      std::string_view name;
      long line = t.line;
      token after;
      if (t.kind == token_kind::begin && t.text == "Event") {
        for (const auto& [key, value] : t.attributes)
          if (key == "name") name = value;
          else refuse(t.line, "attribute " + std::string(key) + " of <Event> cannot be imported");
        if (name.empty()) refuse(t.line, "an <Event> without a name");
        // An <Event .../> has no content, so nothing may be read for it; the default token only
        // fills the variable.
        token inner = t.empty ? token{} : expect_item("Event");
        bool controllable = false, forcible = false;
        if (!t.empty && inner.kind == token_kind::option) {
          attributes(inner, controllable, forcible);
          inner = expect_item("Event");
        }
        if (!t.empty && !(inner.kind == token_kind::end && inner.text == "Event")) refuse(inner.line, "</Event> expected");
        add_event(name, controllable, forcible, line);
        t = expect_item("Alphabet");
        continue;
      }
      if (t.kind != token_kind::word && t.kind != token_kind::string) refuse(t.line, "an event name expected in <Alphabet>");
      if (t.index >= 0) refuse(t.line, "an event name cannot carry '#'");
      name = t.text;
      // Whether a plain name has attributes shows only in the token after it. In "a +C+ b" that
      // token is the option, and one more is read; in "a b" it is already the next event, so it is
      // carried over as t.
      after = expect_item("Alphabet");
      bool controllable = false, forcible = false;
      if (after.kind == token_kind::option) {
        attributes(after, controllable, forcible);
        after = expect_item("Alphabet");
      }
      add_event(name, controllable, forcible, line);
      t = after;
    }
  }
  // The letters apply from left to right, so the last of a pair wins: "Cc" leaves the event
  // uncontrollable. O, o, P and p are accepted without effect.
  void attributes(const token& t, bool& controllable, bool& forcible) {
    for (char c : t.text) {
      if (c == 'C') controllable = true;
      else if (c == 'c') controllable = false;
      else if (c == 'F') forcible = true;
      else if (c == 'f') forcible = false;
      else if (c != 'O' && c != 'o' && c != 'P' && c != 'p')
        refuse(t.line, std::string("event attribute '") + c + "' cannot be imported");
    }
  }
  void add_event(std::string_view name, bool controllable, bool forcible, long line) {
    if (events.find(name) >= 0) refuse(line, "event " + std::string(name) + " is listed twice");
    const uint32_t e = events.declare(name, controllable, line);
    if (forcible) automaton.forcible.push_back(e);
    automaton.alphabet.push_back(e);
  }

  // A list of states; `each` gets every state.
  template <class F>
  void state_list(std::string_view raw, bool declaring, F each) {
    // The long name serves the messages, while raw is what closes() compares with the closing tag.
    const std::string section = section_name(raw);
    token t = expect_item(section);
    while (!closes(t, raw)) {
      if (t.kind == token_kind::begin && t.text == "Consecutive" && !t.empty) {
        // The declarators of one declaration are evaluated in order, so these are the next three
        // tokens as they stand in the file.
        token first = expect_item(section), last = expect_item(section), close = expect_item(section);
        if (first.kind != token_kind::word || !is_number(first.text) || last.kind != token_kind::word ||
            !is_number(last.text) || !(close.kind == token_kind::end && close.text == "Consecutive"))
          refuse(t.line, "<Consecutive> takes two state numbers and </Consecutive>");
        const long from = number_of(first.text), to = number_of(last.text);
        // Both ends belong to the range: 1 4 stands for the states 1, 2, 3 and 4. The check comes
        // before the loop, so a huge range is refused before it creates a single state.
        if (to < from || to - from >= max_file_states) refuse(t.line, "a <Consecutive> range that holds no states or too many");
        for (long i = from; i <= to; ++i) each(state_of_index(i, t.line), t.line);
      } else if (t.kind == token_kind::option) {
        if (!t.text.empty()) refuse(t.line, "state attributes cannot be imported");
      } else {
        each(state_of(t, declaring), t.line);
      }
      t = expect_item(section);
    }
  }

  // Reads triples of source, event and target. The closing tag is accepted only in place of a
  // source, so a triple cut short by it is refused as a missing event or state.
  void transitions(std::string_view raw) {
    for (;;) {
      token source = expect_item("TransRel");
      if (closes(source, raw)) return;
      const int32_t from = state_of(source, false);
      token event = expect_item("TransRel");
      if (event.kind != token_kind::word && event.kind != token_kind::string) refuse(event.line, "an event expected");
      long e = events.find(event.text);
      if (e < 0) {
        if (has_alphabet) refuse(event.line, "event " + std::string(event.text) + " is not in the alphabet");
        // Without an alphabet the events are declared at their first use, as uncontrollable,
        // because the file has given no attributes for them.
        e = events.declare(event.text, false, event.line);
      }
      token target = expect_item("TransRel");
      const int32_t to = state_of(target, false);
      automaton.transitions.push_back(imported_transition{from, static_cast<uint32_t>(e), to});
    }
  }

  imported_file read() {
    token t = scan.next();
    if (!(t.kind == token_kind::begin && t.text == "Generator"))
      refuse(t.line, "<Generator> expected at the start of the file");
    automaton.line = t.line;
    for (const auto& [key, value] : t.attributes)
      if (key == "name") automaton.name = std::string(value);
      else if (key != "ftype") refuse(t.line, "attribute " + std::string(key) + " of <Generator> cannot be imported");
    if (t.empty) refuse(t.line, "a generator without an initial state: a TDS has a state 0");
    token s = scan.next();
    if (s.kind == token_kind::string) {
      // The name attribute of <Generator> takes precedence over a name string after the tag.
      if (automaton.name.empty()) automaton.name = std::string(s.text);
      s = scan.next();
    }
    for (;; s = scan.next()) {
      if (s.kind == token_kind::eof) refuse(s.line, "the file ends inside <Generator>");
      if (s.kind == token_kind::end && s.text == "Generator") break;
      if (s.kind != token_kind::begin) refuse(s.line, "a section expected in <Generator>");
      const std::string name = section_name(s.text);
      // The names compared are the long ones, so <S> after <States> counts as a repetition.
      for (const std::string& seen : seen_sections)
        if (seen == name) refuse(s.line, "section <" + name + "> appears twice");
      seen_sections.push_back(name);
      if (!s.attributes.empty()) refuse(s.line, "attributes of <" + name + "> cannot be imported");
      // An empty section has no closing tag to look for, so it must not reach the readers below.
      // Its name is still checked, and an empty alphabet still counts as one.
      if (s.empty) {
        if (name == "Alphabet") has_alphabet = true;
        else if (name != "States" && name != "TransRel" && name != "InitStates" && name != "MarkedStates" && name != "StateNames")
          refuse(s.line, "section <" + name + "> cannot be imported");
        continue;
      }
      if (name == "Alphabet") {
        alphabet(s.text);
      } else if (name == "States") {
        state_list(s.text, true, [&](int32_t st, long) { states.declare(st); });
      } else if (name == "TransRel") {
        transitions(s.text);
      } else if (name == "InitStates") {
        state_list(s.text, false, [&](int32_t st, long line) { states.set_initial(st, line); });
      } else if (name == "MarkedStates") {
        state_list(s.text, false, [&](int32_t st, long) { automaton.marked.push_back(st); });
      } else if (name == "StateNames") {
        state_list(s.text, false, [&](int32_t st, long line) {
          // A negative entry marks a state that has been mentioned but not declared, so
          // <StateNames> has to come after <States>.
          if (states.declared[static_cast<std::size_t>(st)] < 0) refuse(line, "<StateNames> names a state the generator does not hold");
        });
      } else {
        refuse(s.line, "section <" + name + "> cannot be imported");
      }
    }
    token rest = scan.next();
    if (rest.kind != token_kind::eof) refuse(rest.line, "text after </Generator>: a file holds one generator");
    if (states.initial < 0)
      refuse(t.line, "a generator without an initial state: a TDS has a state 0");
    // Must come before the move, which leaves automaton without its contents.
    states.finish(automaton, t.line);
    file.automata.push_back(std::move(automaton));
    // The move is spelled out because file is a member: a plain return would copy it.
    return std::move(file);
  }
};

// Tells whether a name can be written without quotes and still come back as one word. Names made
// of digits alone are refused too, as they would look like indices, and so is the empty name.
bool plain_gen_word(const std::string& name) {
  bool digits = true;
  for (char c : name) {
    // Where char is signed, a byte of a UTF-8 letter is negative and would pass for a control
    // character in the test against 32.
    const unsigned char b = static_cast<unsigned char>(c);
    if (b <= 32 || c == '<' || c == '>' || c == '"' || c == '%' || c == '#' || c == '+' || b == 127) return false;
    if (c < '0' || c > '9') digits = false;
  }
  return !name.empty() && !digits;
}

}  // namespace

imported_file read_gen(const std::string& text) { return gen_reader(text).read(); }

std::string write_gen(const exported_automaton& a, const std::vector<std::string>& names) {
  const tds& g = *a.automaton;
  // quoted() knows no escape, so a name that holds a quote could not be read back.
  if (a.name.find('"') != std::string::npos) refuse(0, "automaton name " + a.name + " holds '\"': .gen cannot write it");
  std::string out = "<Generator name=\"" + a.name + "\" ftype=\"System\">\n<Alphabet>\n";
  for (uint16_t label : used_labels(g)) {
    const std::string& name = names[label];
    if (name.find('"') != std::string::npos)
      refuse(0, "event name " + name + " (label " + std::to_string(label) + ") holds '\"': .gen cannot write it");
    out += plain_gen_word(name) ? name : "\"" + name + "\"";
    // Event 0 is written without C whatever is_controllable says. An event that is neither
    // controllable nor forcible gets no option at all, which reads back as false for both.
    const bool c = is_controllable(label) && label != 0, f = has_event(g.forcible, label);
    // The blank before '+' is needed, because an unquoted word would otherwise take the option in
    // as part of itself.
    if (c || f) out += std::string(" +") + (c ? "C" : "") + (f ? "F" : "") + "+";
    out += '\n';
  }
  out += "</Alphabet>\n<States>\n";
  const long n = static_cast<long>(g.states.size());
  // States are numbered from 1 in the file, so state s is written as s + 1 here, in the
  // transitions and in the marked states, and the initial state 0 appears as 1.
  for (long s = 1; s <= n; ++s) {
    append_number(out, s);
    out += '\n';
  }
  out += "</States>\n<TransRel>\n";
  // The quoting is settled once for each name, not again for each transition.
  std::vector<std::string> written(names.size());
  for (std::size_t l = 0; l < names.size(); ++l) written[l] = plain_gen_word(names[l]) ? names[l] : "\"" + names[l] + "\"";
  for (long s = 0; s < n; ++s)
    for (const des_tran& t : g.states[static_cast<std::size_t>(s)].trans) {
      append_number(out, s + 1);
      out += ' ';
      out += written[t.event & 1023];
      out += ' ';
      append_number(out, static_cast<long>(t.target) + 1);
      out += '\n';
    }
  out += "</TransRel>\n<InitStates>\n1\n</InitStates>\n<MarkedStates>\n";
  for (long s = 0; s < n; ++s)
    if (is_marked(g.states[static_cast<std::size_t>(s)])) {
      append_number(out, s + 1);
      out += '\n';
    }
  out += "</MarkedStates>\n</Generator>\n";
  return out;
}
