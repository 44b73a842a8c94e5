// Supremica automata files (.xml) and Waters modules (.wmod).
#include <unordered_map>
#include <unordered_set>

#include "interchange/formats.h"
#include "interchange/xml_scan.h"

namespace {

// An absent attribute and an empty one both give an empty string, so one empty() test at the
// caller covers the two cases.
std::string text_of(const std::string_view* v) { return v ? std::string(*v) : std::string(); }

// The colon is written only when there is a reason to follow it; callers pass "" for elements that
// need no explanation.
[[noreturn]] void refuse_element(const xml_element& e, const char* why) {
  refuse(e.line, "<" + std::string(e.name) + "> cannot be imported" + (why[0] ? ": " : "") + why);
}

// --- Supremica --------------------------------------------------------------------

void supremica_automaton(xml_scanner& scan, const xml_element& start, event_registry& events, imported_file& file) {
  imported_automaton automaton;
  automaton.line = start.line;
  automaton.name = text_of(attribute(start, "name"));
  if (automaton.name.empty()) refuse(start.line, "an <Automaton> without a name");
  automaton.kind = text_of(attribute(start, "type"));
  // Changes ASCII capitals only: "Plant" becomes "plant". The type is not checked against a list
  // here, so other characters have to pass unchanged.
  for (char& c : automaton.kind)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // States and event ids belong to this automaton alone, so two automata may use the same ids for
  // different things. The event registry comes from the caller and is shared by the automata of
  // the file.
  state_registry states;
  std::unordered_map<std::string_view, uint32_t> event_ids;
  if (start.empty) refuse(start.line, "automaton " + automaton.name + " has no states");
  for (;;) {
    const xml_element section = scan.next();
    // The elements inside are consumed together with their own end tags, so an end tag seen here
    // is the one of <Automaton>. The nested loops of this and the other readers rest on the same
    // rule.
    if (section.is_end) break;
    if (ignorable_element(section.name)) {
      scan.skip_children(section);
      continue;
    }
    // The inner loop tests these together with the element name, so an <Event> is accepted only
    // inside <Events>, and likewise for states and transitions.
    const bool is_events = section.name == "Events", is_states = section.name == "States",
               is_trans = section.name == "Transitions";
    if (!is_events && !is_states && !is_trans) refuse_element(section, "");
    // An empty element has no end tag of its own; entering the loop would take the end tag of
    // <Automaton> for it.
    if (section.empty) continue;
    for (;;) {
      const xml_element e = scan.next();
      if (e.is_end) break;
      if (ignorable_element(e.name)) {
        scan.skip_children(e);
        continue;
      }
      if (is_events && e.name == "Event") {
        // Observable is in the list of accepted attributes, but its value is not read.
        only_attributes(e, {"id", "label", "controllable", "prioritized", "observable"});
        if (!flag_attribute(e, "prioritized", true)) refuse(e.line, "unprioritized events cannot be imported");
        const std::string_view* id = attribute(e, "id");
        if (id == nullptr) refuse(e.line, "an <Event> without an id");
        const std::string_view* label = attribute(e, "label");
        // The event is registered under its label, or under its id when there is no label. An
        // absent controllable attribute counts as true.
        const uint32_t index = events.declare(label ? *label : *id, flag_attribute(e, "controllable", true), e.line);
        automaton.alphabet.push_back(index);
        if (!event_ids.emplace(*id, index).second) refuse(e.line, "event id " + std::string(*id) + " given twice");
      } else if (is_states && e.name == "State") {
        only_attributes(e, {"id", "name", "initial", "accepting", "forbidden"});
        if (flag_attribute(e, "forbidden", false)) refuse(e.line, "forbidden states cannot be imported");
        const std::string_view* id = attribute(e, "id");
        if (id == nullptr) refuse(e.line, "a <State> without an id");
        // The id is what names the state, since transitions refer to it; the name attribute is
        // accepted but not read.
        const int32_t s = states.id(*id, e.line);
        if (!states.declare(s)) refuse(e.line, "state id " + std::string(*id) + " given twice");
        if (flag_attribute(e, "initial", false)) states.set_initial(s, e.line);
        if (flag_attribute(e, "accepting", false)) automaton.marked.push_back(s);
      } else if (is_trans && e.name == "Transition") {
        only_attributes(e, {"source", "dest", "event"});
        const std::string_view *source = attribute(e, "source"), *dest = attribute(e, "dest"),
                               *event = attribute(e, "event");
        if (!source || !dest || !event) refuse(e.line, "a <Transition> takes source, dest and event");
        // Events are looked up at once, so <Events> has to come before <Transitions>. States have
        // no such order, as an id mentioned here can be declared later.
        auto found = event_ids.find(*event);
        if (found == event_ids.end()) refuse(e.line, "event id " + std::string(*event) + " is not among the automaton's events");
        // A braced list is evaluated from left to right, so a new source gets its number before a
        // new dest.
        automaton.transitions.push_back(
            imported_transition{states.id(*source, e.line), found->second, states.id(*dest, e.line)});
      } else {
        refuse_element(e, "");
      }
      // Reads past the rest of the element, so that the next tag the loop sees is a sibling or the
      // end of the section.
      scan.skip_children(e);
    }
  }
  states.finish(automaton, start.line);
  file.automata.push_back(std::move(automaton));
}

// --- Waters -------------------------------------------------------------------------

constexpr std::string_view accepting = ":accepting";

struct waters_reader {
  xml_scanner& scan;
  // Must stay declared before events, whose initialiser uses it.
  imported_file& file;
  event_registry events{file};
  // Kept only so that event_named can tell a proposition from a name that was not declared at all;
  // nothing else is done with these names.
  std::unordered_set<std::string> propositions;
  waters_reader(xml_scanner& s, imported_file& f) : scan(s), file(f) {}

  // The identifiers of a <LabelBlock> or <EventList>, each given to `each`.
  template <class F>
  void identifiers(const xml_element& block, F each) {
    // An empty block has no end tag, so reading on would consume elements of its parent.
    if (block.empty) return;
    for (;;) {
      const xml_element e = scan.next();
      if (e.is_end) return;
      if (ignorable_element(e.name)) {
        scan.skip_children(e);
        continue;
      }
      if (e.name != "SimpleIdentifier") refuse_element(e, "only plain event names are imported");
      only_attributes(e, {"Name"});
      const std::string_view* name = attribute(e, "Name");
      if (name == nullptr) refuse(e.line, "a <SimpleIdentifier> without a Name");
      // The callback gets the line as well, so that a refusal inside it points at the identifier
      // and not at the block around it.
      each(*name, e.line);
      scan.skip_children(e);
    }
  }

  void event_decls(const xml_element& list) {
    if (list.empty) return;
    for (;;) {
      const xml_element e = scan.next();
      if (e.is_end) return;
      if (ignorable_element(e.name)) {
        scan.skip_children(e);
        continue;
      }
      if (e.name != "EventDecl") refuse_element(e, "");
      only_attributes(e, {"Kind", "Name", "Observable"});
      const std::string name = text_of(attribute(e, "Name"));
      const std::string kind = text_of(attribute(e, "Kind"));
      if (name.empty()) refuse(e.line, "an <EventDecl> without a Name");
      // A proposition is only remembered and never becomes an event; the other two kinds go to the
      // registry and must not repeat a name there.
      if (kind == "PROPOSITION") propositions.insert(name);
      else if (kind == "CONTROLLABLE" || kind == "UNCONTROLLABLE") {
        if (events.find(name) >= 0) refuse(e.line, "event " + name + " is declared twice");
        events.declare(name, kind == "CONTROLLABLE", e.line);
      } else refuse(e.line, "event kind '" + kind + "' cannot be imported");
      // Index ranges (arrays of events) are parameters of the module.
      if (!e.empty) {
        for (;;) {
          const xml_element inner = scan.next();
          if (inner.is_end) break;
          if (!ignorable_element(inner.name)) refuse_element(inner, "event arrays are parameters");
          scan.skip_children(inner);
        }
      }
    }
  }

  // Returns the index of a declared event and refuses any other name, with a message of its own
  // for propositions. The result of find is kept in a long because a negative value means absent;
  // the cast is made only after that test.
  uint32_t event_named(std::string_view name, long line) {
    const long e = events.find(name);
    if (e < 0) {
      if (propositions.count(std::string(name)))
        refuse(line, "proposition " + std::string(name) + " cannot be imported: only " + std::string(accepting) + " marks");
      refuse(line, "event " + std::string(name) + " is not declared");
    }
    return static_cast<uint32_t>(e);
  }

  void component(const xml_element& start) {
    only_attributes(start, {"Kind", "Name"});
    imported_automaton automaton;
    automaton.line = start.line;
    automaton.name = text_of(attribute(start, "Name"));
    automaton.kind = text_of(attribute(start, "Kind"));
    if (automaton.name.empty()) refuse(start.line, "a <SimpleComponent> without a Name");
    // The kind must be spelled exactly like this, in capitals. The lowering below relies on it: it
    // shifts each character without a test, so "SPEC" becomes "spec", but anything other than a
    // capital letter would be garbled.
    if (automaton.kind != "PLANT" && automaton.kind != "SPEC" && automaton.kind != "SUPERVISOR" && automaton.kind != "PROPERTY")
      refuse(start.line, "component kind '" + automaton.kind + "' cannot be imported");
    for (char& c : automaton.kind) c = static_cast<char>(c - 'A' + 'a');
    state_registry states;
    // Set when the graph names :accepting, either in its own label block or at a node. It decides
    // after the loop whether the marks gathered so far stand or all states are marked.
    bool names_accepting = false;
    // The events named in the label block of the graph. They are put into the alphabet below, so
    // an event that has no transition here still belongs to the component.
    std::vector<std::pair<std::string_view, long>> blocked;
    if (start.empty) refuse(start.line, "component " + automaton.name + " has no graph");
    for (;;) {
      const xml_element graph = scan.next();
      // Ends at </SimpleComponent>; the end tag of the graph is taken by the inner loop.
      if (graph.is_end) break;
      if (ignorable_element(graph.name)) {
        scan.skip_children(graph);
        continue;
      }
      if (graph.name != "Graph") refuse_element(graph, "");
      only_attributes(graph, {"Deterministic"});
      if (graph.empty) continue;
      for (;;) {
        const xml_element part = scan.next();
        if (part.is_end) break;
        if (ignorable_element(part.name)) {
          scan.skip_children(part);
          continue;
        }
        if (part.name == "LabelBlock") {
          identifiers(part, [&](std::string_view name, long line) {
            // This name is not an event, so it must not get into blocked, where event_named would
            // refuse it. Naming it here without marking a node yields a component with no marked
            // state.
            if (name == accepting) names_accepting = true;
            else blocked.emplace_back(name, line);
          });
        } else if (part.name == "NodeList") {
          nodes(part, states, automaton, names_accepting);
        } else if (part.name == "EdgeList") {
          edges(part, states, automaton);
        } else {
          refuse_element(part, "");
        }
      }
    }
    for (const auto& [name, line] : blocked) automaton.alphabet.push_back(event_named(name, line));
    if (!names_accepting) {
      // Without :accepting in the graph all states count as marked: three states give the marks 0,
      // 1 and 2, together with a warning. In that case nodes() has added no mark, since it sets
      // the flag with each one, so no state is entered twice.
      for (std::size_t id = 0; id < states.declared.size(); ++id) automaton.marked.push_back(static_cast<int32_t>(id));
      file.warnings.push_back(automaton.name + ": no state names " + std::string(accepting) + ": every state is marked");
    }
    states.finish(automaton, start.line);
    file.automata.push_back(std::move(automaton));
  }

  // Takes names_accepting by reference, because component() reads it after the whole graph. States
  // can be known already from an edge list that came earlier, so only declare tells whether a node
  // is listed twice.
  void nodes(const xml_element& list, state_registry& states, imported_automaton& automaton, bool& names_accepting) {
    if (list.empty) return;
    for (;;) {
      const xml_element e = scan.next();
      if (e.is_end) return;
      if (ignorable_element(e.name)) {
        scan.skip_children(e);
        continue;
      }
      if (e.name != "SimpleNode") refuse_element(e, e.name == "GroupNode" ? "group nodes" : "");
      only_attributes(e, {"Name", "Initial"});
      const std::string_view* name = attribute(e, "Name");
      if (name == nullptr) refuse(e.line, "a <SimpleNode> without a Name");
      const int32_t s = states.id(*name, e.line);
      if (!states.declare(s)) refuse(e.line, "node " + std::string(*name) + " is listed twice");
      if (flag_attribute(e, "Initial", false)) states.set_initial(s, e.line);
      // A node without content carries no proposition and stays unmarked.
      if (e.empty) continue;
      for (;;) {
        const xml_element inner = scan.next();
        if (inner.is_end) break;
        if (ignorable_element(inner.name)) {
          scan.skip_children(inner);
          continue;
        }
        if (inner.name != "EventListExpression") refuse_element(inner, "");
        // Runs for each identifier of the node, through identifiers() or directly from the loop
        // below. Anything but :accepting is refused; the registry is asked first only to choose
        // the fitting message.
        auto mark = [&](std::string_view prop, long line) {
          if (prop != accepting) {
            if (events.find(prop) >= 0) refuse(line, "a node cannot carry event " + std::string(prop));
            refuse(line, "proposition " + std::string(prop) + " cannot be imported: only " + std::string(accepting) + " marks");
          }
          names_accepting = true;
          automaton.marked.push_back(s);
        };
        if (inner.empty) continue;
        for (;;) {
          const xml_element list2 = scan.next();
          if (list2.is_end) break;
          // Identifiers may stand in an <EventList> or directly in the expression. The call reads
          // up to the end tag of the list itself, so no skip_children follows here, unlike in the
          // branch below.
          if (list2.name == "EventList") identifiers(list2, mark);
          else if (list2.name == "SimpleIdentifier") {
            const std::string_view* n = attribute(list2, "Name");
            if (n == nullptr) refuse(list2.line, "a <SimpleIdentifier> without a Name");
            mark(*n, list2.line);
            scan.skip_children(list2);
          } else if (ignorable_element(list2.name)) scan.skip_children(list2);
          else refuse_element(list2, "");
        }
      }
    }
  }

  void edges(const xml_element& list, state_registry& states, imported_automaton& automaton) {
    if (list.empty) return;
    for (;;) {
      const xml_element e = scan.next();
      if (e.is_end) return;
      if (ignorable_element(e.name)) {
        scan.skip_children(e);
        continue;
      }
      if (e.name != "Edge") refuse_element(e, "");
      only_attributes(e, {"Source", "Target"});
      const std::string_view *source = attribute(e, "Source"), *target = attribute(e, "Target");
      if (!source || !target) refuse(e.line, "an <Edge> takes Source and Target");
      // Declarators are evaluated in order, so a new source is numbered before a new target.
      const int32_t from = states.id(*source, e.line), to = states.id(*target, e.line);
      // An edge without content has no label and so adds no transition, though both of its states
      // have been registered by now.
      if (e.empty) continue;
      for (;;) {
        const xml_element inner = scan.next();
        if (inner.is_end) break;
        if (ignorable_element(inner.name)) {
          scan.skip_children(inner);
        } else if (inner.name == "LabelBlock") {
          // Each label gives a transition of its own: an edge from 0 to 1 with the labels a and b
          // adds (0, a, 1) and (0, b, 1).
          identifiers(inner, [&](std::string_view name, long line) {
            automaton.transitions.push_back(imported_transition{from, event_named(name, line), to});
          });
        } else if (inner.name == "GuardActionBlock") {
          refuse_element(inner, "guards and actions (variables) are not event-based");
        } else {
          refuse_element(inner, "");
        }
      }
    }
  }

  // Reads the module in one pass and in file order. The components look their events up in the
  // registry, so <EventDeclList> has to come before <ComponentList>; otherwise their events are
  // refused as not declared.
  void read() {
    xml_element root = scan.next();
    if (root.is_eof || root.name != "Module") refuse(root.line, "<Module> expected");
    const std::string_view* ns = attribute(root, "xmlns");
    // The namespace is compared letter by letter, so a document whose root merely happens to be
    // called Module is refused.
    if (ns == nullptr || *ns != "http://waters.sourceforge.net/xsd/module")
      refuse(root.line, "<Module> is not in the namespace http://waters.sourceforge.net/xsd/module");
    if (root.empty) refuse(root.line, "the module holds no component");
    for (;;) {
      const xml_element e = scan.next();
      if (e.is_end) break;
      if (ignorable_element(e.name)) {
        scan.skip_children(e);
      } else if (e.name == "EventDeclList") {
        event_decls(e);
      } else if (e.name == "ComponentList") {
        // An empty list is not refused here; read_waters notices afterwards that no automaton was
        // read.
        if (e.empty) continue;
        for (;;) {
          const xml_element c = scan.next();
          if (c.is_end) break;
          if (ignorable_element(c.name)) scan.skip_children(c);
          else if (c.name == "SimpleComponent") component(c);
          else if (c.name == "VariableComponent") refuse_element(c, "variables are not event-based");
          else if (c.name == "ForeachComponent") refuse_element(c, "for-each blocks");
          else if (c.name == "Instance") refuse_element(c, "instances");
          else refuse_element(c, "");
        }
      } else if (e.name == "ConstantAliasList" || e.name == "EventAliasList" || e.name == "ParameterBinding") {
        refuse_element(e, "parameters and aliases");
      } else {
        refuse_element(e, "");
      }
    }
    // After the end tag of the module only the end of the document may follow.
    const xml_element rest = scan.next();
    if (!rest.is_eof) refuse(rest.line, "an element after </Module>");
  }
};

}  // namespace

imported_file read_supremica(const std::string& text) {
  imported_file file;
  // Declared before the scanner that uses it, so it is destroyed after it.
  name_store store;
  xml_scanner scan(text, store);
  // One registry for the whole file, handed to each automaton in turn.
  event_registry events(file);
  const xml_element root = scan.next();
  if (root.is_eof || root.name != "Automata") refuse(root.line, "<Automata> expected");
  if (!root.empty)
    for (;;) {
      const xml_element e = scan.next();
      if (e.is_end) break;
      if (ignorable_element(e.name)) scan.skip_children(e);
      else if (e.name == "Automaton") supremica_automaton(scan, e, events, file);
      else refuse_element(e, "");
    }
  const xml_element rest = scan.next();
  if (!rest.is_eof) refuse(rest.line, "an element after </Automata>");
  // Covers an empty <Automata/> as well as one that holds only ignorable elements.
  if (file.automata.empty()) refuse(root.line, "the file holds no automaton");
  return file;
}

imported_file read_waters(const std::string& text) {
  imported_file file;
  name_store store;
  xml_scanner scan(text, store);
  // The reader holds references to the scanner and the file, so what it reads lands directly in
  // the file returned below.
  waters_reader reader(scan, file);
  reader.read();
  if (file.automata.empty()) refuse(1, "the module holds no component");
  return file;
}

std::string write_supremica(const std::vector<exported_automaton>& automata, const std::vector<std::string>& names,
                            const export_options& options) {
  // Any kind other than requirement and supervisor is written as a plant.
  const std::string type = options.kind == "requirement" ? "Specification" : options.kind == "supervisor" ? "Supervisor" : "Plant";
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Automata name=\"" + xml_escaped(options.module_name) +
                    "\" major=\"0\" minor=\"9\">\n";
  for (const exported_automaton& a : automata) {
    const tds& g = *a.automaton;
    out += "<Automaton name=\"" + xml_escaped(a.name) + "\" type=\"" + type + "\">\n<Events>\n";
    for (uint16_t label : used_labels(g)) {
      out += "<Event id=\"";
      // The label number is the id, and the name goes into the label attribute. Transitions can
      // then refer to events by number, and the name is escaped and written only once for each
      // automaton.
      append_number(out, label);
      out += "\" label=\"" + xml_escaped(names[label]) + "\" controllable=\"" +
             (is_controllable(label) && label != 0 ? "true" : "false") + "\"/>\n";
    }
    out += "</Events>\n<States>\n";
    const long n = static_cast<long>(g.states.size());
    for (long s = 0; s < n; ++s) {
      out += "<State id=\"";
      append_number(out, s);
      out += "\" name=\"s";
      append_number(out, s);
      out += '"';
      // State 0 is the initial state by convention, so no other state gets the attribute.
      if (s == 0) out += " initial=\"true\"";
      if (is_marked(g.states[static_cast<std::size_t>(s)])) out += " accepting=\"true\"";
      out += "/>\n";
    }
    out += "</States>\n<Transitions>\n";
    for (long s = 0; s < n; ++s)
      for (const des_tran& t : g.states[static_cast<std::size_t>(s)].trans) {
        out += "<Transition source=\"";
        append_number(out, s);
        out += "\" dest=\"";
        append_number(out, t.target);
        out += "\" event=\"";
        append_number(out, t.event);
        out += "\"/>\n";
      }
    out += "</Transitions>\n</Automaton>\n";
  }
  out += "</Automata>\n";
  return out;
}

std::string write_waters(const std::vector<exported_automaton>& automata, const std::vector<std::string>& names,
                         const export_options& options) {
  // Any kind other than requirement and supervisor is written as a plant; the capitals are the
  // spelling component() insists on.
  const std::string kind = options.kind == "requirement" ? "SPEC" : options.kind == "supervisor" ? "SUPERVISOR" : "PLANT";
  // A module has one event list for all its components, so the labels are gathered over all
  // automata first, and one that several of them share is declared once.
  std::vector<bool> used(names.size(), false);
  for (const exported_automaton& a : automata)
    for (uint16_t label : used_labels(*a.automaton)) used[label] = true;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Module Name=\"" +
                    xml_escaped(options.module_name) + "\" xmlns=\"http://waters.sourceforge.net/xsd/module\">\n<EventDeclList>\n";
  for (std::size_t label = 0; label < used.size(); ++label)
    if (used[label]) {
      // On reading, an event of this name would be taken for the marking proposition and not for
      // an event.
      if (names[label] == accepting) refuse(0, "event name " + names[label] + " is the marking proposition of .wmod");
      out += "<EventDecl Kind=\"" + std::string(is_controllable(static_cast<unsigned>(label)) && label != 0 ? "CONTROLLABLE" : "UNCONTROLLABLE") +
             "\" Name=\"" + xml_escaped(names[label]) + "\"/>\n";
    }
  out += "<EventDecl Kind=\"PROPOSITION\" Name=\":accepting\"/>\n</EventDeclList>\n<ComponentList>\n";
  // The identifier element of each used label is built once, escaping included, and copied for
  // each edge; entries of unused labels stay empty.
  std::vector<std::string> written(names.size());
  for (std::size_t l = 0; l < names.size(); ++l)
    if (used[l]) written[l] = "<SimpleIdentifier Name=\"" + xml_escaped(names[l]) + "\"/>";
  for (const exported_automaton& a : automata) {
    const tds& g = *a.automaton;
    out += "<SimpleComponent Kind=\"" + kind + "\" Name=\"" + xml_escaped(a.name) + "\">\n<Graph>\n";
    // Settled before the nodes are written, because the label block that depends on it stands
    // ahead of the node list.
    bool any_marked = false;
    for (const des_state& s : g.states) any_marked = any_marked || is_marked(s);
    // A graph that names :accepting nowhere would have every state marked.
    if (!any_marked) out += "<LabelBlock><SimpleIdentifier Name=\":accepting\"/></LabelBlock>\n";
    out += "<NodeList>\n";
    const long n = static_cast<long>(g.states.size());
    for (long s = 0; s < n; ++s) {
      // The names are "s" and the state number; the edges below build theirs in the same way, and
      // the two must stay alike for Source and Target to find their nodes.
      out += "<SimpleNode Name=\"s";
      append_number(out, s);
      out += '"';
      if (s == 0) out += " Initial=\"true\"";
      if (is_marked(g.states[static_cast<std::size_t>(s)]))
        out += "><EventListExpression><EventList><SimpleIdentifier Name=\":accepting\"/></EventList></EventListExpression></SimpleNode>\n";
      else
        out += "/>\n";
    }
    out += "</NodeList>\n<EdgeList>\n";
    for (long s = 0; s < n; ++s)
      for (const des_tran& t : g.states[static_cast<std::size_t>(s)].trans) {
        // Each transition gets an edge of its own with a single label, even where two of them join
        // the same states; edges() reads them back one by one.
        out += "<Edge Source=\"s";
        append_number(out, s);
        out += "\" Target=\"s";
        append_number(out, t.target);
        out += "\"><LabelBlock>";
        out += written[t.event & 1023];
        out += "</LabelBlock></Edge>\n";
      }
    out += "</EdgeList>\n</Graph>\n</SimpleComponent>\n";
  }
  out += "</ComponentList>\n</Module>\n";
  return out;
}
