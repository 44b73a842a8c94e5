// Graph-viewer exports.
#include "output/export.h"

#include "store/invariants.h"

namespace {

// GB writes its label nodes in batches of this many per command line.
constexpr long label_nodes_per_batch = 20;

// Sends all nodes in one update with an empty edge list. The state number serves as both node id
// and shown text, and the edges written later refer to it.
void write_state_nodes(std::FILE* file, const state_array& states) {
  std::fputs("graph(update([", file);
  for (std::size_t s = 0; s < states.size(); ++s) {
    const long state = static_cast<long>(s);
    const char* comma = s == 0 ? "" : ",";
    // The rhombus takes precedence, so state 0 differs from the others only when unmarked: it then
    // gets no shape attribute and keeps the viewer's default. The other two branches fix their
    // comma, since only state 0 goes without one.
    if (is_marked(states[s]))
      std::fprintf(file, "%snew_node(\"%ld\",\"\",[a(\"_GO\",\"rhombus\"),a(\"OBJECT\",\"%ld\")])",
                   comma, state, state);
    else if (s == 0)
      std::fprintf(file, "new_node(\"%ld\",\"\",[a(\"OBJECT\",\"%ld\")])", state, state);
    else
      std::fprintf(file, ",new_node(\"%ld\",\"\",[a(\"_GO\",\"circle\"),a(\"OBJECT\",\"%ld\")])",
                   state, state);
  }
  std::fputs("],[]))\n", file);
}

bool written(std::FILE* file) { return std::ferror(file) == 0; }

}  // namespace

bool export_davinci(std::FILE* file, const state_array& states) {
  check_sorted(states);
  std::fputs("menu(file(new))\n", file);
  if (states.empty()) return written(file);
  write_state_nodes(file, states);
  // Edge ids run on across all states, which keeps them distinct when several transitions join the
  // same two states.
  long edge = 0;
  for (std::size_t s = 0; s < states.size(); ++s)
    for (const des_tran& t : states[s].trans)
      std::fprintf(file, "graph(update([],[new_edge(\"%ld\",\"\",[],\"%ld\",\"%ld\")]))\n", edge++,
                   static_cast<long>(s), static_cast<long>(t.target));
  return written(file);
}

// Shows each label as a text node of its own, placed between source and target, so one transition
// becomes one node and two edges. All the label nodes are written before the edges that name them.
bool export_davinci_labelled(std::FILE* file, const state_array& states) {
  check_sorted(states);
  std::fputs("menu(file(new))\n", file);
  if (states.empty()) return written(file);
  write_state_nodes(file, states);
  // Label nodes are numbered after the states: the k-th transition, from 0, gets node n + k. With
  // 3 states, k = 4 gives node 7.
  const long n = static_cast<long>(states.size());
  // Label nodes: a batch is closed after its 20th node and at the end, so
  // a count that fills its last batch is followed by an empty one.
  long k = 0;
  std::fputs("graph(update([", file);
  for (std::size_t s = 0; s < states.size(); ++s) {
    for (const des_tran& t : states[s].trans) {
      std::fprintf(file, "new_node(\"%ld\",\"\",[a(\"_GO\",\"text\"),a(\"OBJECT\",\"%u\")]),", n + k,
                   static_cast<unsigned>(t.event));
      if (++k % label_nodes_per_batch == 0) std::fputs("\b],[]))\ngraph(update([", file);
    }
  }
  std::fputs("\b],[]))\n", file);
  // Counting starts again, and this pass must visit the transitions in the same order as the
  // first, or the edges would attach to the wrong label nodes.
  k = 0;
  for (std::size_t s = 0; s < states.size(); ++s) {
    for (const des_tran& t : states[s].trans) {
      // The half from the source to the label has no arrowhead; the half from the label to the
      // target carries it. Their ids 2k and 2k + 1 never collide: k = 4 gives 8 and 9.
      std::fprintf(file,
                   "graph(update([],[new_edge(\"%ld\",\"\",[a(\"_DIR\",\"none\")],\"%ld\",\"%ld\"),"
                   "\b]))\n",
                   2 * k, static_cast<long>(s), n + k);
      std::fprintf(file, "graph(update([],[new_edge(\"%ld\",\"\",[],\"%ld\",\"%ld\"),\b]))\n",
                   2 * k + 1, n + k, static_cast<long>(t.target));
      ++k;
    }
  }
  std::fputs("\b]))\n", file);
  return written(file);
}

// Node ids are state numbers plus one, so state 0 is node 1. Both ends of each edge need the same
// shift.
bool export_gml(std::FILE* file, const state_array& states) {
  check_sorted(states);
  std::fputs("graph [\nVendor \"VORK\"\ndirected 1\n", file);
  for (std::size_t s = 0; s < states.size(); ++s) {
    const bool marked = is_marked(states[s]);
    // An unmarked initial state is drawn at double size. A marked one looks like any other marked
    // state, a rectangle of size 10.
    const int size = !marked && s == 0 ? 20 : 10;
    std::fprintf(file, "node [\nid %ld\ngraphics [\nx 10\ny 10\nw %d\nh %d\ntype \"%s\"\n]\n]\n",
                 static_cast<long>(s) + 1, size, size, marked ? "rectangle" : "oval");
  }
  for (std::size_t s = 0; s < states.size(); ++s)
    for (const des_tran& t : states[s].trans)
      std::fprintf(file, "edge [\nsource %ld\ntarget %ld\nlabel \"%u\"\n]\n",
                   static_cast<long>(s) + 1, static_cast<long>(t.target) + 1,
                   static_cast<unsigned>(t.event));
  std::fputs("]\n", file);
  return written(file);
}

// Writes one line per item, all nodes before the first edge. The label stands in parentheses in
// front of the edge's source and target, and a node's parentheses hold its state number.
bool export_node_edge_list(std::FILE* file, const state_array& states) {
  check_sorted(states);
  for (std::size_t s = 0; s < states.size(); ++s)
    std::fprintf(file, "(%ld) () %ld node\n", static_cast<long>(s), static_cast<long>(s));
  for (std::size_t s = 0; s < states.size(); ++s)
    for (const des_tran& t : states[s].trans)
      std::fprintf(file, "(%u) %ld %ld edge\n", static_cast<unsigned>(t.event),
                   static_cast<long>(s), static_cast<long>(t.target));
  return written(file);
}
