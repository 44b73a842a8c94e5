// CIF files written: automata nested by their dotted names, events declared where their prefix puts them.
// with event parameters and their instances.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "interchange/formats.h"
#include "interchange/reader_util.h"

namespace {

// --- Writer -----------------------------------------------------------------------------

const std::unordered_set<std::string>& cif_keywords() {
  static const std::unordered_set<std::string> words = {
      "plant", "requirement", "supervisor", "automaton", "def", "group", "end", "location", "initial", "marked",
      "edge", "goto", "when", "do", "controllable", "uncontrollable", "event", "alphabet", "monitor", "disc",
      "cont", "alg", "input", "const", "type", "enum", "func", "import", "invariant", "urgent", "now", "true",
      "false", "not", "and", "or", "sub", "div", "mod", "if", "elif", "else", "tau", "self", "der", "equation",
      "print", "printfile", "svgfile", "svgout", "svgin", "svgcopy", "svgmove", "int", "bool", "real", "string",
      "list", "set", "dict", "tuple", "dist", "switch", "case", "return", "while", "break", "continue", "for",
      "in", "from", "attr", "id", "text", "value", "file", "pre", "post", "time", "to", "fmt", "final", "needs"};
  return words;
}

bool cif_identifier(const std::string& part) {
  if (part.empty() || !cif_ident_start(part[0])) return false;
  for (char c : part)
    if (!cif_ident_char(c)) return false;
  return true;
}

// A part that is also a keyword gets a "$" in front, so "end" is written "$end". This is applied
// on output only; the tree and the name checks work on the plain part.
std::string cif_word(const std::string& part) { return cif_keywords().count(part) ? "$" + part : part; }

// Splits at each dot and refuses a part that is no identifier, which includes the empty parts of
// "a..b" or "a.". The line given is 0 because no input file is involved; the parts come back
// without any "$".
std::vector<std::string> parts_of(const std::string& name, const std::string& what) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = name.find('.', start);
    parts.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (!cif_identifier(parts.back())) refuse(0, what + " cannot be written in CIF: " + name);
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

std::string dotted(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '.';
    out += cif_word(parts[i]);
  }
  return out;
}

// One scope of the output: the root, a group or an automaton. Children keep the order in which
// they were added, which is the order they are written in. Each is held by a unique_ptr, so a
// cif_node pointer stays good while the vector that lists it grows.
struct cif_node {
  bool automaton = false;
  const exported_automaton* a = nullptr;
  std::vector<uint16_t> events;  // declared here
  std::vector<std::pair<std::string, std::unique_ptr<cif_node>>> children;
  cif_node* child(const std::string& name) {
    for (auto& c : children)
      if (c.first == name) return c.second.get();
    return nullptr;
  }
};

}  // namespace

// Builds a tree of scopes from the dotted names, then writes it recursively. Automata are placed
// first, then the events that at least one automaton uses, so an event's prefix can find an
// automaton already standing there; a prefix that finds nothing makes groups. Names that cannot be
// nested this way are refused before any text is produced. The names vector is indexed by label
// and must cover each label the automata use.
std::string write_cif(const std::vector<exported_automaton>& automata, const std::vector<std::string>& names,
                      const export_options& options) {
  cif_node root;
  std::map<std::string, bool> event_names;  // full name -> declared
  std::vector<bool> used(names.size(), false);
  for (const exported_automaton& a : automata)
    for (uint16_t label : used_labels(*a.automaton)) used[label] = true;
  // Automata first: an event whose prefix names one is declared inside it.
  for (const exported_automaton& a : automata) {
    const std::vector<std::string> parts = parts_of(a.name, "automaton name");
    cif_node* node = &root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      cif_node* next = node->child(parts[i]);
      if (next == nullptr) {
        node->children.emplace_back(parts[i], std::make_unique<cif_node>());
        next = node->children.back().second.get();
      } else if (next->automaton) {
        // Automata stay leaves of the tree: nothing is nested in one here, and the event loop
        // below refuses it too. write_node relies on this when it returns without visiting
        // children.
        refuse(0, "automaton " + a.name + " would lie inside automaton " + parts[i]);
      }
      node = next;
    }
    // Also catches a group of the same name, as when "a.b" came before "a".
    if (node->child(parts.back()) != nullptr) refuse(0, "name " + a.name + " is given twice");
    node->children.emplace_back(parts.back(), std::make_unique<cif_node>());
    node->children.back().second->automaton = true;
    node->children.back().second->a = &a;
  }
  std::unordered_set<std::string> full_names;
  for (std::size_t label = 0; label < used.size(); ++label) {
    if (!used[label]) continue;
    full_names.insert(names[label]);
    const std::vector<std::string> parts = parts_of(names[label], "event name");
    cif_node* node = &root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      // The root is no automaton, so i is at least 1 here and parts[i - 1] exists. An event
      // directly in an automaton passes, because the loop stops before the last part: "m.start"
      // ends with node at "m".
      if (node->automaton) refuse(0, "event " + names[label] + " would lie inside automaton " + parts[i - 1] + "'s group");
      cif_node* next = node->child(parts[i]);
      if (next == nullptr) {
        node->children.emplace_back(parts[i], std::make_unique<cif_node>());
        next = node->children.back().second.get();
      }
      node = next;
    }
    if (node->child(parts.back()) != nullptr) refuse(0, "name " + names[label] + " names an event and a group or automaton");
    node->events.push_back(static_cast<uint16_t>(label));
  }
  const std::string kind = options.kind;
  std::string out;
  // How an automaton refers to an event: its own by the last part, others by
  // the full name, which must not be shadowed on the way out.
  auto reference = [&](const std::string& automaton, const std::string& event) {
    // The dot test keeps similar prefixes apart: for automaton "m1", the event "m1.start" becomes
    // "start", while "m10.start" has '0' at that place and is treated as foreign.
    if (event.size() > automaton.size() && event.compare(0, automaton.size(), automaton) == 0 && event[automaton.size()] == '.')
      return dotted(parts_of(event.substr(automaton.size() + 1), "event name"));
    std::string scope = automaton;
    while (!scope.empty()) {
      // Tries the event's name under each enclosing scope, innermost first. For event "x" in
      // automaton "g.m" that is "g.m.x", then "g.x"; if either is a used event, a plain "x" would
      // mean that one instead.
      if (full_names.count(scope + "." + event)) refuse(0, "event " + event + " would be shadowed in automaton " + automaton);
      const std::size_t dot = scope.rfind('.');
      scope = dot == std::string::npos ? std::string() : scope.substr(0, dot);
    }
    return dotted(parts_of(event, "event name"));
  };
  // Held in a std::function so that the lambda can call itself by name.
  std::function<void(cif_node&, const std::string&, const std::string&)> write_node;
  write_node = [&](cif_node& node, const std::string& path, const std::string& indent) {
    // Two passes over the same events, controllable ones first, giving at most one declaration
    // line of each kind. Label 0 goes with the uncontrollable ones whatever is_controllable says.
    for (int controllable = 1; controllable >= 0; --controllable) {
      std::string list;
      for (uint16_t label : node.events)
        if ((is_controllable(label) && label != 0) == (controllable == 1)) {
          const std::string& n = names[label];
          list += (list.empty() ? "" : ", ") + cif_word(n.substr(n.rfind('.') == std::string::npos ? 0 : n.rfind('.') + 1));
        }
      if (!list.empty()) out += indent + (controllable ? "controllable " : "uncontrollable ") + list + ";\n";
    }
    if (node.automaton) {
      const tds& g = *node.a->automaton;
      std::vector<std::string> refs(names.size());
      // References are worked out once per automaton rather than per edge, and only for labels it
      // uses; the other entries stay empty.
      for (uint16_t label : used_labels(g)) refs[label] = reference(path, names[label]);
      const long n = static_cast<long>(g.states.size());
      for (long s = 0; s < n; ++s) {
        const des_state& st = g.states[static_cast<std::size_t>(s)];
        out += indent + "location s";
        append_number(out, s);
        // A location with nothing to say takes the short form "location s3;". State 0 never does,
        // as it must carry "initial".
        if (s != 0 && !is_marked(st) && st.trans.empty()) {
          out += ";\n";
          continue;
        }
        out += ":\n";
        if (s == 0) out += indent + "  initial;\n";
        if (is_marked(st)) out += indent + "  marked;\n";
        for (const des_tran& t : st.trans) {
          out += indent + "  edge ";
          // The low ten bits of the event are the label that indexes refs.
          out += refs[t.event & 1023];
          out += " goto s";
          append_number(out, t.target);
          out += ";\n";
        }
      }
      return;
    }
    for (auto& [name, child] : node.children) {
      const std::string full = path.empty() ? name : path + "." + name;
      out += indent + (child->automaton ? kind + " " : std::string("group ")) + cif_word(name) + ":\n";
      write_node(*child, full, indent + "  ");
      out += indent + "end\n";
    }
  };
  // The root has an empty path and no header of its own, so events without a prefix are declared
  // at the top level.
  write_node(root, "", "");
  return out;
}
