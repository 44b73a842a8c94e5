// CIF, the event-based subset (.cif): events, automata, groups, definitions
// with event parameters and their instances.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "interchange/formats.h"
#include "interchange/cif_model.h"
#include "interchange/cif_refusals.h"
#include "interchange/reader_util.h"

namespace {

// --- Tokens -------------------------------------------------------------------------

enum class tok { ident, punct, string, number, eof };

// A default token is the end of the file; the lexer returns one, with the line filled in, each
// time it is asked past the end.
struct cif_token {
  tok kind = tok::eof;
  std::string text;
  long line = 0;
  bool escaped = false;  // $name: never a keyword
};

// Holds a reference to the text, not a copy, so the text must outlive the lexer. `at` is the next
// unread byte and `line` its line, and whatever moves `at` over a newline must count it.
struct cif_lexer {
  const std::string& src;
  std::size_t at = 0;
  long line = 1;

  static bool ident_start(char c) { return cif_ident_start(c); }
  static bool ident_char(char c) { return cif_ident_char(c); }

  // Skips blanks and comments until neither is found, then reads one token. The compare calls need
  // `at` to be no larger than the text's size; at exactly that size they compare an empty piece
  // and fail, and the end token follows.
  cif_token next() {
    for (;;) {
      while (at < src.size() && (src[at] == ' ' || src[at] == '\t' || src[at] == '\r' || src[at] == '\n' || src[at] == '\f')) {
        if (src[at] == '\n') ++line;
        ++at;
      }
      if (src.compare(at, 2, "//") == 0) {
        while (at < src.size() && src[at] != '\n') ++at;
        continue;
      }
      if (src.compare(at, 2, "/*") == 0) {
        const long start = line;
        const std::size_t end = src.find("*/", at + 2);
        if (end == std::string::npos) refuse(start, "a comment /* is not closed");
        // The search jumps over the comment in one step, so the newlines inside it are counted
        // here; otherwise later errors would name too early a line.
        line += static_cast<long>(std::count(src.begin() + static_cast<long>(at), src.begin() + static_cast<long>(end), '\n'));
        at = end + 2;
        continue;
      }
      break;
    }
    cif_token t;
    t.line = line;
    if (at >= src.size()) return t;
    const char c = src[at];
    if (c == '$' || ident_start(c)) {
      // The '$' is dropped from the text and kept as a flag: $end yields the name "end", which
      // is() will not take for the keyword.
      t.escaped = c == '$';
      if (t.escaped) ++at;
      const std::size_t start = at;
      while (at < src.size() && ident_char(src[at])) ++at;
      if (at == start) refuse(line, "a name expected after '$'");
      t.kind = tok::ident;
      t.text = src.substr(start, at - start);
      return t;
    }
    // Letters and dots are swallowed too, so 1.5e3 is one token. The grammar here has no place for
    // a number; reading it whole lets the refusal quote it whole.
    if (c >= '0' && c <= '9') {
      const std::size_t start = at;
      while (at < src.size() && (ident_char(src[at]) || src[at] == '.')) ++at;
      t.kind = tok::number;
      t.text = src.substr(start, at - start);
      return t;
    }
    if (c == '"') {
      const std::size_t start = ++at;
      while (at < src.size() && src[at] != '"') {
        // A backslash takes the next character with it, so \" does not close the string. The text
        // keeps its backslashes, and a newline is refused even after one.
        if (src[at] == '\\') ++at;
        if (at < src.size() && src[at] == '\n') refuse(line, "a string is not closed on its line");
        ++at;
      }
      if (at >= src.size()) refuse(line, "a string is not closed");
      t.kind = tok::string;
      t.text = src.substr(start, at++ - start);
      return t;
    }
    t.kind = tok::punct;
    // Two-character operators stand for the expressions that are refused.
    static const char* const pairs[] = {":=", "<=", ">=", "!=", "=>", "<=>", "->"};
    for (const char* p : pairs)
      if (src.compare(at, std::strlen(p), p) == 0) {
        t.text = p;
        at += std::strlen(p);
        return t;
      }
    t.text = std::string(1, c);
    ++at;
    return t;
  }
};

// Builds the dotted full names by which events, definitions and automata are known. The top scope
// is the empty string and adds no leading dot.
std::string joined(const std::string& scope, const std::string& name) { return scope.empty() ? name : scope + "." + name; }

// The token under the reader and the small steps over it: names, dotted
// references and the punctuation the grammar expects.
struct cif_tokens {
  // Declared before `tk`, whose first value is read from it. From then on `tk` is the one token of
  // lookahead: read but not yet consumed.
  cif_lexer lex;
  cif_token tk;

  explicit cif_tokens(const std::string& text) : lex{text} { tk = lex.next(); }

  // An escaped word fails here, so keywords must be tested with this and not by comparing the text
  // alone.
  bool is(const char* word) const { return tk.kind == tok::ident && !tk.escaped && tk.text == word; }
  bool is_punct(const char* p) const { return tk.kind == tok::punct && tk.text == p; }
  void advance() { tk = lex.next(); }
  void expect_punct(const char* p) {
    if (!is_punct(p)) refuse(tk.line, std::string("'") + p + "' expected" + found());
    advance();
  }
  std::string found() const {
    if (tk.kind == tok::eof) return ", not the end of the file";
    return ", not '" + tk.text + "'";
  }
  // Takes any identifier, keywords included, so a caller that gives a keyword a meaning at this
  // place must test for it first.
  std::string name() {
    if (tk.kind != tok::ident) refuse(tk.line, "a name expected" + found());
    std::string n = tk.text;
    advance();
    return n;
  }
  // Dots arrive as tokens of their own, so "a . b" gives the same "a.b" as without blanks. The
  // line is that of the first part, where errors are reported.
  event_ref reference() {
    const long line = tk.line;
    std::string n = name();
    while (is_punct(".")) {
      advance();
      n += "." + name();
    }
    return {n, line};
  }
  // Needs at least one reference; callers whose list may be empty look for the closing token
  // before they call.
  std::vector<event_ref> references() {
    std::vector<event_ref> refs{reference()};
    while (is_punct(",")) {
      advance();
      refs.push_back(reference());
    }
    return refs;
  }
  bool kind_word() const { return is("plant") || is("requirement") || is("supervisor") || is("automaton"); }
};

// The declarations of a file, read into the model (interchange/cif_model.h).
struct cif_parser : cif_tokens {
  // Automata keep plain pointers to their bodies. Each body has its own allocation, so those
  // pointers stay valid while this vector grows.
  std::vector<std::unique_ptr<cif_body>> bodies;
  std::vector<std::pair<std::string, cif_event_decl>> events;  // scope, declaration
  std::vector<cif_automaton> automata;
  std::map<std::string, cif_definition> definitions;  // by full name
  std::vector<std::pair<long, cif_instance>> instances;
  std::vector<std::string> warnings;
  // Automata and instances in file order: (is instance, index).
  std::vector<std::pair<bool, std::size_t>> order;
  // Groups nest by recursion: a file of endless groups must not exhaust the stack.
  static constexpr int max_group_depth = 1000;
  // The groups open at this point of the recursion; raised before a nested call and lowered after
  // it.
  int depth = 0;

  explicit cif_parser(const std::string& text) : cif_tokens(text) {}

  // Annotations and SVG declarations never change the behaviour.
  bool skipped() {
    if (is_punct("@")) {
      const long line = tk.line;
      advance();
      reference();
      if (is_punct("(")) skip_balanced();
      warnings.push_back("line " + std::to_string(line) + ": annotation ignored");
      return true;
    }
    // rfind at position 0 is a prefix test: an unescaped word starting with "svg" where a
    // declaration may begin is skipped up to its ';'. A ';' within braces or parentheses does not
    // end it, and one inside a string is part of the string token.
    if (tk.kind == tok::ident && !tk.escaped && tk.text.rfind("svg", 0) == 0) {
      const long line = tk.line;
      const std::string word = tk.text;
      int depth = 0;
      while (!(depth == 0 && is_punct(";"))) {
        if (tk.kind == tok::eof) refuse(line, word + " without ';'");
        if (is_punct("{") || is_punct("(")) ++depth;
        if (is_punct("}") || is_punct(")")) --depth;
        advance();
      }
      advance();
      warnings.push_back("line " + std::to_string(line) + ": " + word + " ignored");
      return true;
    }
    return false;
  }
  // Enters with `tk` on the opening parenthesis, which brings the depth to 1, and leaves behind
  // its partner. For "((a)b)" the depth runs 1, 2, 1, 0.
  void skip_balanced() {
    const long line = tk.line;
    int depth = 0;
    do {
      if (tk.kind == tok::eof) refuse(line, "'(' is not closed");
      if (is_punct("(")) ++depth;
      if (is_punct(")")) --depth;
      advance();
    } while (depth > 0);
  }

  // Enters on controllable or uncontrollable; the word event after it is optional. Group and
  // automaton events share this code, and the caller's list decides which scope they get.
  void event_declaration(std::vector<cif_event_decl>& into) {
    const bool controllable = is("controllable");
    advance();
    if (is("event")) advance();
    if (tk.kind == tok::ident && !tk.escaped && (tk.text == "int" || tk.text == "bool" || tk.text == "real" || tk.text == "string"))
      refuse(tk.line, "channels and data on events cannot be imported");
    for (;;) {
      const long line = tk.line;
      into.push_back(cif_event_decl{name(), controllable, line});
      if (!is_punct(",")) break;
      advance();
    }
    if (is_punct(":")) refuse(tk.line, "channels and data on events cannot be imported");
    expect_punct(";");
  }

  // Throws for words with a message of their own and returns for others, so callers follow it with
  // a general refusal.
  void refuse_word() {
    if (is("event")) refuse(tk.line, "an event without controllable or uncontrollable cannot be imported");
    if (tk.kind == tok::ident && !tk.escaped && refused_words().count(tk.text)) refuse(tk.line, refusal_of(tk.text));
  }

  // Reads up to and including the automaton's "end". The name serves the messages only; references
  // are kept as written and resolved by cif_builder, because a definition's body means different
  // events in each instance.
  std::unique_ptr<cif_body> body(const std::string& automaton) {
    auto b = std::make_unique<cif_body>();
    for (;;) {
      if (skipped()) continue;
      if (is("end")) {
        advance();
        return b;
      }
      if (tk.kind == tok::eof) refuse(tk.line, "the file ends inside automaton " + automaton);
      if (is("controllable") || is("uncontrollable")) {
        event_declaration(b->events);
      } else if (is("alphabet")) {
        advance();
        if (b->has_alphabet) refuse(tk.line, "a second alphabet");
        // Kept apart from the list, because "alphabet;" declares an empty alphabet, which forbids
        // events on edges, while no alphabet at all allows any declared event.
        b->has_alphabet = true;
        if (!is_punct(";")) b->alphabet = references();
        expect_punct(";");
      } else if (is("location")) {
        location(*b, automaton);
      } else {
        refuse_word();
        refuse(tk.line, "'" + tk.text + "' cannot be imported in automaton " + automaton);
      }
    }
  }

  void location(cif_body& b, const std::string& automaton) {
    cif_location loc;
    loc.line = tk.line;
    advance();
    if (tk.kind == tok::ident && !is_punct(":")) loc.name = name();
    if (loc.name.empty()) {
      // Catches an unnamed location that follows another one. The reverse, a named location after
      // the unnamed one, is caught below, where the unnamed one itself passes because `locations`
      // is still empty.
      if (!b.locations.empty() || b.unnamed_location)
        refuse(loc.line, "a location without a name must be the only location of " + automaton);
      b.unnamed_location = true;
    } else {
      bool inserted = false;
      // The value stored is the index this location gets when it is pushed below, so between here
      // and the push no other location may be added.
      b.location_names.find_or_add(b.names.keep(loc.name), static_cast<int32_t>(b.locations.size()), inserted);
      if (!inserted) refuse(loc.line, "location " + loc.name + " is declared twice");
    }
    if (b.unnamed_location && !b.locations.empty()) refuse(loc.line, "a location without a name must be the only location of " + automaton);
    if (is_punct(";")) {
      advance();
      b.locations.push_back(std::move(loc));
      return;
    }
    expect_punct(":");
    for (;;) {
      if (skipped()) continue;
      if (is("initial") || is("marked")) {
        const bool initial = is("initial");
        advance();
        // "initial;" and "initial true;" mean the same; anything else before the ';' is a
        // predicate and refused.
        if (is("true")) advance();
        if (!is_punct(";")) refuse(tk.line, std::string(initial ? "initialization" : "marker") + " predicates cannot be imported: only event-based automata");
        advance();
        (initial ? loc.initial : loc.marked) = true;
      } else if (is("edge")) {
        cif_edge edge;
        edge.line = tk.line;
        advance();
        // Tested before references(), which would accept tau as the name of an event.
        if (is("tau")) refuse(tk.line, "tau edges cannot be imported");
        edge.events = references();
        if (is_punct("!") || is_punct("?")) refuse(tk.line, "channels and data on events cannot be imported");
        if (is("when")) refuse(tk.line, "guards (when) cannot be imported: only event-based automata");
        if (is("do")) refuse(tk.line, "updates (do) cannot be imported: only event-based automata");
        if (is("now")) refuse(tk.line, "urgent edges (now) cannot be imported");
        // Without a goto the target stays empty, which the builder reads as a loop on the same
        // location.
        if (is("goto")) {
          advance();
          edge.target = name();
        }
        // Asked again after the goto, so that a guard or update placed there gets its own message
        // instead of "';' expected".
        if (is("when")) refuse(tk.line, "guards (when) cannot be imported: only event-based automata");
        if (is("do")) refuse(tk.line, "updates (do) cannot be imported: only event-based automata");
        expect_punct(";");
        loc.edges.push_back(std::move(edge));
      } else if (is("urgent") || is("invariant") || is("equation")) {
        refuse(tk.line, refusal_of(tk.text));
      } else {
        // The token is left for body(), which takes it as the next location, an alphabet, events
        // or the end, or refuses it.
        break;
      }
    }
    b.locations.push_back(std::move(loc));
  }

  // Returns the parameters in order, since arguments are matched by position. Their kind is 1 for
  // controllable, 0 for uncontrollable and -1 for either. A kind holds until the next one:
  // "(controllable a, b; uncontrollable c)" gives a 1, b 1 and c 0.
  std::vector<cif_param> parameters() {
    std::vector<cif_param> params;
    expect_punct("(");
    if (is_punct(")")) {
      advance();
      return params;
    }
    for (;;) {
      int kind;
      if (is("controllable")) kind = 1;
      else if (is("uncontrollable")) kind = 0;
      else if (is("event")) kind = -1;
      else refuse(tk.line, "definitions with parameters other than events cannot be imported");
      advance();
      if (kind == -1 && (is("controllable") || is("uncontrollable"))) {
        kind = is("controllable") ? 1 : 0;
        advance();
      }
      for (;;) {
        params.push_back(cif_param{name(), kind});
        if (!is_punct(",")) break;
        advance();
        // A comma may also lead to a new kind, as in "event a, controllable b"; the outer loop
        // then reads the kind word.
        if (is("controllable") || is("uncontrollable") || is("event")) break;
      }
      if (is_punct(";")) advance();
      else if (is_punct(")")) break;
      else if (!(is("controllable") || is("uncontrollable") || is("event")))
        refuse(tk.line, "definitions with parameters other than events cannot be imported");
    }
    expect_punct(")");
    return params;
  }

  // Reads one scope and calls itself for a group. The end of the file may close the top scope
  // only, and "end" a group only.
  void declarations(const std::string& scope, bool top) {
    for (;;) {
      if (skipped()) continue;
      if (tk.kind == tok::eof) {
        if (!top) refuse(tk.line, "the file ends inside group " + scope);
        return;
      }
      if (is("end")) {
        if (top) refuse(tk.line, "'end' without a group or automaton");
        advance();
        return;
      }
      if (is("controllable") || is("uncontrollable")) {
        std::vector<cif_event_decl> decls;
        event_declaration(decls);
        for (cif_event_decl& d : decls) events.emplace_back(scope, d);
      } else if (is("group")) {
        advance();
        if (is("def")) refuse(tk.line, "group definitions cannot be imported");
        const std::string n = name();
        expect_punct(":");
        // Tested before the call, so the stack does not grow past the limit.
        if (++depth > max_group_depth) refuse(tk.line, "groups nested more than 1000 deep");
        declarations(joined(scope, n), false);
        --depth;
      } else if (kind_word()) {
        automaton_declaration(scope);
      } else if (tk.kind == tok::ident && !(tk.kind == tok::ident && !tk.escaped && (refused_words().count(tk.text) || tk.text == "event"))) {
        // What remains is an instance, "name: definition(events);". Keywords and refused words
        // were ruled out above unless escaped with '$'. The definition is looked up later, so it
        // may stand further down in the file.
        const long line = tk.line;
        const std::string n = name();
        expect_punct(":");
        cif_instance inst;
        inst.name = joined(scope, n);
        inst.scope = scope;
        inst.line = line;
        inst.definition = reference().name;
        expect_punct("(");
        if (!is_punct(")")) inst.arguments = references();
        expect_punct(")");
        expect_punct(";");
        // The index is taken before the push, so it is the one the instance is about to get.
        order.emplace_back(true, instances.size());
        instances.emplace_back(line, std::move(inst));
      } else {
        refuse_word();
        refuse(tk.line, "'" + tk.text + "' cannot be imported");
      }
    }
  }

  // Accepts "plant X:", "plant automaton X:" and "automaton X:"; the last has an empty kind. With
  // "def" it stores a definition, which yields no automaton until an instance uses it.
  void automaton_declaration(const std::string& scope) {
    const long line = tk.line;
    std::string kind = tk.text;
    advance();
    if (kind == "automaton") kind.clear();
    else if (is("automaton")) advance();
    if (is("def")) {
      advance();
      const std::string n = name();
      cif_definition def;
      def.kind = kind;
      def.line = line;
      def.params = parameters();
      expect_punct(":");
      def.body = std::move(*body(n));
      if (!definitions.emplace(joined(scope, n), std::move(def)).second) refuse(line, "definition " + n + " is declared twice");
      return;
    }
    if (kind == "requirement" && !(tk.kind == tok::ident)) refuse(line, "requirement predicates that are not automata cannot be imported");
    const std::string n = name();
    // A requirement whose name is not followed by ':' is an expression and gets its own message.
    // For other kinds expect_punct throws here, so the advance below always consumes the ':'.
    if (!is_punct(":")) {
      if (kind == "requirement") refuse(line, "requirement predicates that are not automata cannot be imported");
      expect_punct(":");
    }
    advance();
    bodies.push_back(body(n));
    order.emplace_back(false, automata.size());
    automata.push_back(cif_automaton{joined(scope, n), kind, scope, line, bodies.back().get(), {}});
  }
};

struct cif_builder {
  cif_parser& p;
  imported_file file;
  // Initialised from `file`, so it has to stay declared after it.
  event_registry registry{file};
  std::unordered_map<std::string, uint32_t> full;  // full event name -> index
  explicit cif_builder(cif_parser& parser) : p(parser) {}

  // Duplicates are judged by full name: A.go and B.go are two events. An event declared inside a
  // definition is added once for each instance, under the instance's name.
  void add_event(const std::string& full_name, bool controllable, long line) {
    if (full.count(full_name)) refuse(line, "event " + full_name + " is declared twice");
    full.emplace(full_name, registry.declare(full_name, controllable, line));
  }

  // The event a reference in the scope names: the innermost scope first.
  uint32_t resolve(const event_ref& ref, const std::string& scope, const std::map<std::string, std::string>& bound) {
    // Parameters come first and so hide declared events of the same name. Otherwise the scope is
    // shortened part by part: e in A.B is tried as A.B.e, A.e and e, and refused after the empty
    // scope.
    auto param = bound.find(ref.name);
    if (param != bound.end()) return full.at(param->second);
    std::string s = scope;
    for (;;) {
      auto at = full.find(joined(s, ref.name));
      if (at != full.end()) return at->second;
      if (s.empty()) break;
      const std::size_t dot = s.rfind('.');
      s = dot == std::string::npos ? std::string() : s.substr(0, dot);
    }
    refuse(ref.line, "event " + ref.name + " is not declared");
  }

  // Turns one body, of an automaton or an instance, into states and transitions. Its own events
  // are added first, because its alphabet and edges may name them; `bound` is empty except for an
  // instance.
  void build_automaton(const cif_automaton& a) {
    imported_automaton automaton;
    automaton.name = a.name;
    automaton.kind = a.kind;
    automaton.line = a.line;
    const cif_body& b = *a.body;
    for (const cif_event_decl& d : b.events) add_event(joined(a.name, d.name), d.controllable, d.line);
    std::vector<bool> in_alphabet(file.events.size() + 1, false);
    std::vector<uint32_t> alphabet;
    for (const event_ref& ref : b.alphabet) {
      const uint32_t e = resolve(ref, a.name, a.bound);
      if (e >= in_alphabet.size()) in_alphabet.resize(e + 1, false);
      in_alphabet[e] = true;
      alphabet.push_back(e);
    }
    if (b.locations.empty()) refuse(a.line, "automaton " + a.name + " has no locations");
    state_registry states;
    // The state number of each location, by the location's index; location_names gives such an
    // index, so a goto target passes through here too.
    std::vector<int32_t> ids;
    for (const cif_location& loc : b.locations) {
      const int32_t s = states.fresh(loc.line);
      states.declare(s);
      ids.push_back(s);
      if (loc.initial) states.set_initial(s, loc.line);
      if (loc.marked) automaton.marked.push_back(s);
    }
    std::vector<bool> used(file.events.size(), false);
    // An automaton's edges name few events, each many times.
    std::unordered_map<std::string, uint32_t> resolved;
    for (std::size_t k = 0; k < b.locations.size(); ++k)
      for (const cif_edge& edge : b.locations[k].edges) {
        int32_t target = ids[k];
        if (!edge.target.empty()) {
          const int32_t t = b.location_names.find(edge.target);
          if (t < 0) refuse(edge.line, "location " + edge.target + " is not in automaton " + a.name);
          target = ids[static_cast<std::size_t>(t)];
        }
        for (const event_ref& ref : edge.events) {
          auto cached = resolved.find(ref.name);
          // The name alone suffices as the key, because the scope and the bound parameters are the
          // same for the whole automaton.
          const uint32_t e = cached != resolved.end() ? cached->second : resolved[ref.name] = resolve(ref, a.name, a.bound);
          if (b.has_alphabet && (e >= in_alphabet.size() || !in_alphabet[e]))
            refuse(ref.line, "event " + ref.name + " is not in the alphabet of " + a.name);
          if (e >= used.size()) used.resize(e + 1, false);
          used[e] = true;
          // One transition for each event of the edge: "edge a, b goto L;" gives two with the same
          // target.
          automaton.transitions.push_back(imported_transition{ids[k], e, target});
        }
      }
    automaton.alphabet = alphabet;
    if (states.initial < 0) refuse(a.line, "automaton " + a.name + " has no initial location");
    states.finish(automaton, a.line);
    file.automata.push_back(std::move(automaton));
  }

  // Looks outward from the instance's scope as resolve does for events. The map is complete by now
  // and no longer changes, so the reference returned stays valid while the automaton is built.
  const cif_definition& definition_of(const cif_instance& inst) {
    std::string s = inst.scope;
    for (;;) {
      auto at = p.definitions.find(joined(s, inst.definition));
      if (at != p.definitions.end()) return at->second;
      if (s.empty()) break;
      const std::size_t dot = s.rfind('.');
      s = dot == std::string::npos ? std::string() : s.substr(0, dot);
    }
    refuse(inst.line, "definition " + inst.definition + " is not declared");
  }

  std::string full_name_of(uint32_t e) { return file.events[e].name; }

  // Group and top-level events are added before any automaton, so an automaton may use one
  // declared after it. Automata and instances then follow in file order through `order`.
  imported_file build() {
    for (const auto& [scope, d] : p.events) add_event(joined(scope, d.name), d.controllable, d.line);
    for (const auto& [is_instance, index] : p.order) {
      if (!is_instance) {
        build_automaton(p.automata[index]);
        continue;
      }
      const cif_instance& inst = p.instances[index].second;
      const cif_definition& def = definition_of(inst);
      if (inst.arguments.size() != def.params.size())
        refuse(inst.line, "definition " + inst.definition + " takes " + std::to_string(def.params.size()) + " events, not " +
                              std::to_string(inst.arguments.size()));
      // The body is shared, not copied: instances of one definition point to the same one and
      // differ in name, scope and bound events.
      cif_automaton a{inst.name, def.kind, inst.scope, inst.line, &def.body, {}};
      for (std::size_t k = 0; k < def.params.size(); ++k) {
        // Arguments are resolved where the instance stands, with nothing bound, since parameter
        // names mean nothing outside the definition.
        const uint32_t e = resolve(inst.arguments[k], inst.scope, {});
        const int want = def.params[k].controllable;
        if (want >= 0 && file.events[e].controllable != (want == 1))
          refuse(inst.arguments[k].line, "event " + inst.arguments[k].name + " is " +
                                             (file.events[e].controllable ? "controllable" : "uncontrollable") +
                                             " but parameter " + def.params[k].name + " is not");
        // Stores the event's full name, which resolve looks up again in `full`; a name that is not
        // a key there would make at() throw.
        a.bound[def.params[k].name] = full_name_of(e);
      }
      build_automaton(a);
    }
    if (file.automata.empty()) refuse(1, "the file holds no automaton");
    for (std::string& w : p.warnings) file.warnings.push_back(std::move(w));
    // A member is not moved on return by itself, so the move is written out; the builder is spent
    // after this.
    return std::move(file);
  }
};

}  // namespace

// Parses the whole text first and builds afterwards, so names can be used before their declaration
// is reached. The parser must live as long as the builder, which refers to it and to the bodies it
// owns.
imported_file read_cif(const std::string& text) {
  cif_parser parser(text);
  parser.declarations("", true);
  cif_builder builder(parser);
  return builder.build();
}
