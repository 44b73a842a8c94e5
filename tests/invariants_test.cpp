// The predicates behind the debug checks, and a check stopping a debug build at a function's entry.
#include <gtest/gtest.h>

#include "ops/graph.h"
#include "ops/products.h"
#include "store/invariants.h"
#include "tests/test_util.h"

namespace {

// Transition lists written as they are stored, bypassing the sorted insertion.
state_array raw_states(int32_t n, const std::vector<std::vector<des_tran>>& lists) {
  state_array states(n);
  for (std::size_t s = 0; s < lists.size(); ++s) states[s].trans = lists[s];
  return states;
}

TEST(Invariants, TheModelsRulesOnTransitionLists) {
  struct row {
    const char* name;
    state_array states;
    bool sorted, in_range, deterministic;
  };
  const row rows[] = {
      {"no states", {}, true, true, true},
      {"sorted", raw_states(3, {{{1, 1}, {2, 3}}, {{0, 2}}}), true, true, true},
      {"one label to two targets", raw_states(3, {{{1, 5}, {2, 5}}}), true, true, false},
      {"targets of one label descending", raw_states(3, {{{2, 5}, {1, 5}}}), false, true, false},
      {"labels descending", raw_states(2, {{{1, 3}, {1, 1}}}), false, true, true},
      {"a record twice", raw_states(2, {{}, {{0, 4}, {0, 4}}}), false, true, false},
      {"target equal to the count", raw_states(2, {{{2, 1}}}), true, false, true},
      {"negative target", raw_states(2, {{{-1, 1}}}), true, false, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(trans_sorted(r.states), r.sorted);
    EXPECT_EQ(targets_in_range(r.states), r.in_range);
    EXPECT_EQ(model_holds(r.states), r.sorted && r.in_range);
    EXPECT_EQ(deterministic(r.states), r.deterministic);
  }
}

TEST(Invariants, SideListsAscendingWithoutRepeats) {
  EXPECT_TRUE(events_sorted({}));
  EXPECT_TRUE(events_sorted({1, 3, 1000}));
  EXPECT_FALSE(events_sorted({3, 1}));
  EXPECT_FALSE(events_sorted({1, 1}));
  EXPECT_TRUE(bounds_sorted({{1, 0, 5, 0}, {2, 3, 1000, 1}}));
  EXPECT_FALSE(bounds_sorted({{2, 0, 5, 0}, {1, 0, 5, 0}}));
  EXPECT_FALSE(bounds_sorted({{1, 0, 5, 0}, {1, 2, 3, 0}}));  // two bounds for one label
  EXPECT_TRUE(pairs_sorted({{0, 5}, {1, 2}, {1, 3}}));
  EXPECT_FALSE(pairs_sorted({{1, 3}, {1, 2}}));
  EXPECT_TRUE(quads_sorted({{0, 1, 2, 10}, {0, 1, 2, 11}}));
  EXPECT_FALSE(quads_sorted({{0, 1, 2, 11}, {0, 1, 2, 11}}));
  EXPECT_FALSE(tds_holds(tds{raw_states(1, {}), 0, {5, 3}}));
  EXPECT_FALSE(ads_holds(ads{raw_states(1, {{{1, 1}}}), 0, {}}));
}

TEST(Invariants, ControlDataKeepForcedLabelsAfterTheDisabledOnes) {
  // Disables 0 (tick) and 4 and forces 5 and then 1, in the order found.
  tds control{raw_states(2, {{{0, 0}, {0, 4}, {0, 5}, {0, 1}}}), -1, {}};
  set_vocal_field(control.states[0], 2);
  EXPECT_TRUE(control_holds(control));
  tds automaton = control;
  automaton.initial = 0;
  EXPECT_FALSE(control_holds(automaton));
  tds unsorted_disabled = control;
  unsorted_disabled.states[0].trans = {{0, 4}, {0, 0}, {0, 5}, {0, 1}};
  EXPECT_FALSE(control_holds(unsorted_disabled));
  tds forced_twice = control;
  forced_twice.states[0].trans.push_back({0, 1});
  set_vocal_field(forced_twice.states[0], 3);
  EXPECT_FALSE(control_holds(forced_twice));
  tds forced_disabled = control;
  forced_disabled.states[0].trans.back().event = 4;
  EXPECT_FALSE(control_holds(forced_disabled));
  tds targeted = control;
  targeted.states[0].trans[1].target = 1;
  EXPECT_FALSE(control_holds(targeted));
  tds overcounted = control;
  set_vocal_field(overcounted.states[0], 5);
  EXPECT_FALSE(control_holds(overcounted));
}

TEST(Invariants, FlatGraphRowsCoverTheTransitions) {
  flat_graph graph;
  make_flat_graph(make_states(3, {{0, 1, 1}, {0, 3, 2}, {2, 5, 0}}), graph);
  EXPECT_TRUE(graph_holds(graph));
  flat_graph empty;
  EXPECT_TRUE(graph_holds(empty));
  flat_graph short_rows = graph;
  short_rows.start.pop_back();
  EXPECT_FALSE(graph_holds(short_rows));
  flat_graph crossed = graph;
  crossed.start[1] = 3;  // rows 0..3 and then 2..2
  EXPECT_FALSE(graph_holds(crossed));
}

// An operand with its labels out of order is refused at the product's
// entry in a debug build; a release build does not look (and merely
// computes on what it was given).
TEST(InvariantsDeathTest, AProductStopsADebugBuildOnAnUnsortedOperand) {
  const state_array bad = raw_states(2, {{{1, 3}, {1, 1}}});
  const state_array good = make_states(2, {{0, 1, 1}, {0, 3, 1}});
  state_array product;
  product_maps maps;
  EXPECT_DEBUG_DEATH(meet_product(bad, good, product, maps), "model_holds");
}

}  // namespace
