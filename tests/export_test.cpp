// Graph-viewer exports: daVinci (plain and labelled), GML, node and edge list.
#include <gtest/gtest.h>

#include <string>

#include "output/export.h"
#include "tests/output_util.h"
#include "tests/test_util.h"

namespace {

// Returns the exporter's complete output, so the tests below compare whole texts and a changed
// comma or line break fails them.
std::string ga(const state_array& s) {
  return written_by([&](std::FILE* f) { return export_davinci(f, s); });
}
std::string gb(const state_array& s) {
  return written_by([&](std::FILE* f) { return export_davinci_labelled(f, s); });
}
std::string gc(const state_array& s) {
  return written_by([&](std::FILE* f) { return export_gml(f, s); });
}
std::string gd(const state_array& s) {
  return written_by([&](std::FILE* f) { return export_node_edge_list(f, s); });
}

// The trailing comma belongs to the expected text: labelled nodes are joined simply by appending
// these strings.
std::string label_node(long node, int label) {
  return "new_node(\"" + std::to_string(node) + "\",\"\",[a(\"_GO\",\"text\"),a(\"OBJECT\",\"" +
         std::to_string(label) + "\")]),";
}

// State 0 with `count` self-loops labelled 1, 2, ...
state_array loops(int count) {
  state_array states(1);
  for (int e = 1; e <= count; ++e) insert_tran(states[0].trans, e, 0);
  return states;
}

}  // namespace

// With no states the GML header and closing bracket are still written, while the node and edge
// list is empty.
TEST(Export, NoStates) {
  EXPECT_EQ(ga({}), "menu(file(new))\n");
  EXPECT_EQ(gb({}), "menu(file(new))\n");
  EXPECT_EQ(gc({}), "graph [\nVendor \"VORK\"\ndirected 1\n]\n");
  EXPECT_EQ(gd({}), "");
}

TEST(Export, DavinciShapesAndEdges) {
  // Marked state 0 is a rhombus; unmarked, it keeps the viewer's default.
  const state_array marked = make_states(3, {{0, 0, 1}, {1, 3, 2}, {2, 2, 0}}, {0, 2});
  // Event labels 0, 3 and 2 appear nowhere in the plain export. All nodes share one update; each
  // edge gets its own.
  EXPECT_EQ(ga(marked),
            "menu(file(new))\n"
            "graph(update([new_node(\"0\",\"\",[a(\"_GO\",\"rhombus\"),a(\"OBJECT\",\"0\")]),"
            "new_node(\"1\",\"\",[a(\"_GO\",\"circle\"),a(\"OBJECT\",\"1\")]),"
            "new_node(\"2\",\"\",[a(\"_GO\",\"rhombus\"),a(\"OBJECT\",\"2\")])],[]))\n"
            "graph(update([],[new_edge(\"0\",\"\",[],\"0\",\"1\")]))\n"
            "graph(update([],[new_edge(\"1\",\"\",[],\"1\",\"2\")]))\n"
            "graph(update([],[new_edge(\"2\",\"\",[],\"2\",\"0\")]))\n");
  const state_array plain = make_states(1, {});
  EXPECT_EQ(ga(plain),
            "menu(file(new))\ngraph(update([new_node(\"0\",\"\",[a(\"OBJECT\",\"0\")])],[]))\n");
}

TEST(Export, DavinciLabelledBatchesOfTwenty) {
  struct {
    int transitions;
    std::vector<int> batches;
  } cases[] = {{0, {0}}, {5, {5}}, {20, {20, 0}}, {45, {20, 20, 5}}};
  for (const auto& c : cases) {
    std::string expected =
        "menu(file(new))\ngraph(update([new_node(\"0\",\"\",[a(\"OBJECT\",\"0\")])],[]))\n";
    // k runs on across batches. State 0 holds node 0, so the 21st transition (k = 20) opens the
    // second batch as node 21 with label 21.
    int k = 0;
    for (int size : c.batches) {
      expected += "graph(update([";
      for (int i = 0; i < size; ++i, ++k) expected += label_node(1 + k, k + 1);
      // \b is a backspace byte written after the last comma; the comma itself stays in the output.
      // An empty batch has the backspace too.
      expected += "\b],[]))\n";
    }
    // Each transition becomes two edges through its label node, only the second with an arrowhead:
    // k = 2 gives edges 4 (0 to 3) and 5 (3 to 0).
    for (k = 0; k < c.transitions; ++k) {
      const std::string node = std::to_string(1 + k);
      expected += "graph(update([],[new_edge(\"" + std::to_string(2 * k) +
                  "\",\"\",[a(\"_DIR\",\"none\")],\"0\",\"" + node + "\"),\b]))\n";
      expected += "graph(update([],[new_edge(\"" + std::to_string(2 * k + 1) + "\",\"\",[],\"" +
                  node + "\",\"0\"),\b]))\n";
    }
    EXPECT_EQ(gb(loops(c.transitions)), expected + "\b]))\n") << c.transitions;
  }
}

TEST(Export, GmlShapesAndTickLabels) {
  auto node = [](int id, int size, const char* shape) {
    return "node [\nid " + std::to_string(id) + "\ngraphics [\nx 10\ny 10\nw " +
           std::to_string(size) + "\nh " + std::to_string(size) + "\ntype \"" + shape +
           "\"\n]\n]\n";
  };
  const std::string head = "graph [\nVendor \"VORK\"\ndirected 1\n";
  // GML ids are the state number plus one, so 0 to 1 is written as source 1, target 2. Marked
  // states are rectangles.
  EXPECT_EQ(gc(make_states(2, {{0, 0, 1}}, {0})),
            head + node(1, 10, "rectangle") + node(2, 10, "oval") +
                "edge [\nsource 1\ntarget 2\nlabel \"0\"\n]\n]\n");
  // An unmarked state 0 is drawn at size 20 instead of 10.
  EXPECT_EQ(gc(make_states(2, {}, {1})), head + node(1, 20, "oval") + node(2, 10, "rectangle") + "]\n");
}

TEST(Export, NodeEdgeListWithTick) {
  // Edge lines put the event label first, then source and target: 1 to 0 on event 7 is "(7) 1 0
  // edge".
  EXPECT_EQ(gd(make_states(2, {{0, 0, 1}, {1, 7, 0}})),
            "(0) () 0 node\n(1) () 1 node\n(0) 0 1 edge\n(7) 1 0 edge\n");
  // GB writes tick's label node as 0 too.
  EXPECT_NE(gb(make_states(1, {{0, 0, 0}})).find(label_node(1, 0)), std::string::npos);
}
