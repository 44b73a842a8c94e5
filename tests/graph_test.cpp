// Tests of the flat graph toolkit: building, reversing, searching, compacting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/graph.h"
#include "tests/test_util.h"

namespace {

// Prints a start/to pair: the entries of state s lie in to[start[s]] up to, but not including,
// to[start[s + 1]]. With start {0,2,3} and to {1,2,0} the text is "0: 1 2;1: 0;". Writing the
// bound as s + 1 < size also covers an empty start, where size - 1 would wrap around.
std::string rows(const std::vector<uint64_t>& start, const std::vector<int32_t>& to) {
  std::string out;
  for (std::size_t s = 0; s + 1 < start.size(); ++s) {
    out += std::to_string(s) + ":";
    for (uint64_t k = start[s]; k < start[s + 1]; ++k) {
      out += ' ';
      out += std::to_string(to[k]);
    }
    out += ";";
  }
  return out;
}

std::string seen_text(const std::vector<uint8_t>& seen) {
  std::string out;
  for (uint8_t b : seen) out += b ? 'x' : '-';
  return out;
}

// 0 -1-> 1, 0 -2-> 2, 1 -4-> 0, 1 -3-> 3, 2 -2-> 2, 3 -4-> 1 (3 marked),
// 4 -1-> 0 (unreachable from 0).
state_array sample() {
  // Edges read source, event, target. State 1 is given 4 before 3, yet the expected rows list
  // target 3 first, since the records stand in event order.
  return make_states(5, {{0, 1, 1}, {0, 2, 2}, {1, 4, 0}, {1, 3, 3}, {2, 2, 2}, {3, 4, 1}, {4, 1, 0}},
                     {3});
}

TEST(GraphTest, FlatFormKeepsTheRecordsOrderAndFiltersLabels) {
  flat_graph g;
  make_flat_graph(sample(), g);
  EXPECT_EQ(graph_states(g), 5u);
  std::vector<int32_t> to;
  for (const des_tran& t : g.trans) to.push_back(t.target);
  EXPECT_EQ(rows(g.start, to), "0: 1 2;1: 3 0;2: 2;3: 1;4: 0;");
  EXPECT_EQ(seen_text(g.marked), "---x-");

  // g is filled a second time, so the build must replace the earlier contents. State 4 has only
  // label 1 and keeps an empty row.
  label_set even;
  even.set(2);
  even.set(4);
  make_flat_graph(sample(), even, g);
  to.clear();
  for (const des_tran& t : g.trans) to.push_back(t.target);
  EXPECT_EQ(rows(g.start, to), "0: 2;1: 0;2: 2;3: 1;4:;");

  // No states gives an empty start, not a single 0 entry.
  make_flat_graph(state_array{}, g);
  EXPECT_EQ(graph_states(g), 0u);
  EXPECT_TRUE(g.start.empty());
}

TEST(GraphTest, ReverseListsSourcesAscendingWithTheirLabels) {
  state_array states = sample();
  // des_tran takes the target first and the event second, unlike the edges of make_states: this is
  // event 6 into state 9.
  states[2].trans.push_back(des_tran{9, 6});  // a target outside the states is left out
  reverse_graph r;
  make_reverse_graph(states, r, nullptr, true);
  EXPECT_EQ(rows(r.start, r.source), "0: 1 4;1: 0 3;2: 0 2;3: 1;4:;");
  // Events run parallel to r.source: state 0 is entered from 1 by 4 and from 4 by 1, hence the
  // leading 4, 1.
  EXPECT_EQ(r.event, (std::vector<uint16_t>{4, 1, 1, 4, 2, 2, 3}));

  label_set only;
  only.set(4);
  // Without the last argument no labels are collected, so r.event must come out empty even though
  // the first call filled it.
  make_reverse_graph(states, r, &only);
  EXPECT_EQ(rows(r.start, r.source), "0: 1;1: 3;2:;3:;4:;");
  EXPECT_TRUE(r.event.empty());

  flat_graph g;
  make_flat_graph(sample(), g);
  reverse_graph from_flat;
  make_reverse_graph(g, from_flat);
  EXPECT_EQ(rows(from_flat.start, from_flat.source), "0: 1 4;1: 0 3;2: 0 2;3: 1;4:;");
}

struct search_case {
  const char* name;
  std::string seeds;  // x = seed
  std::string alive;  // empty: every state
  std::string forward, backward;
};

TEST(GraphTest, SearchesGrowFromTheSeedsThroughLiveStates) {
  const search_case cases[] = {
      {"from the initial state", "x----", "", "xxxx-", "xx-xx"},
      {"from the marked state", "---x-", "", "xxxx-", "xx-xx"},
      {"a dead state stops the search", "x----", "x-xxx", "x-x--", "x---x"},
      {"no seed finds nothing", "-----", "", "-----", "-----"},
  };
  flat_graph g;
  make_flat_graph(sample(), g);
  reverse_graph r;
  make_reverse_graph(g, r);
  for (const search_case& c : cases) {
    // The seed vector is also the result: each search marks further states in place. So backward
    // is copied from forward before either search runs.
    std::vector<uint8_t> alive, forward, backward;
    for (char ch : c.alive) alive.push_back(ch == 'x');
    for (char ch : c.seeds) forward.push_back(ch == 'x');
    backward = forward;
    // A null alive pointer means that every state may be entered. With state 1 dead, forward from
    // 0 finds only 2, and backward finds only 4.
    reach_forward(g, forward, c.alive.empty() ? nullptr : &alive);
    reach_backward(r, backward, c.alive.empty() ? nullptr : &alive);
    EXPECT_EQ(seen_text(forward), c.forward) << c.name;
    EXPECT_EQ(seen_text(backward), c.backward) << c.name;
  }
}

TEST(GraphTest, CompactionByKeepMap) {
  keep_map keep;
  int32_t kept = 0;
  // Kept states are numbered in their old order and dropped ones get -1, so old 2 and 3 become 1
  // and 2.
  make_keep_map({1, 0, 1, 1, 0}, keep, kept);
  EXPECT_EQ(keep, (keep_map{0, -1, 1, 2, -1}));
  EXPECT_EQ(kept, 3);

  // Records move whole; transitions into dropped states go.
  state_array states = sample();
  states[3].has_origin = true;
  states[3].origin = 7;
  compact_states(states, keep);
  ASSERT_EQ(states.size(), 3u);
  // Old 0 -2-> 2 becomes event 2 into new state 1, while 0 -1-> 1 goes with its target. Old state
  // 3 had only a move into 1 and ends with none.
  EXPECT_EQ(states[0].trans, (std::vector<des_tran>{{1, 2}}));
  EXPECT_EQ(states[1].trans, (std::vector<des_tran>{{1, 2}}));
  EXPECT_TRUE(states[2].trans.empty());
  EXPECT_TRUE(is_marked(states[2]));
  EXPECT_EQ(states[2].origin, 7);

  // The flat form gives the same records, marking and transitions only.
  flat_graph g;
  make_flat_graph(sample(), g);
  state_array from_flat;
  compact_to_records(g, keep, from_flat);
  ASSERT_EQ(from_flat.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(from_flat[i].trans, states[i].trans) << i;
    EXPECT_EQ(from_flat[i].status, states[i].status & marked_flag) << i;
  }

  // Side arrays indexed by state shrink by the same map, so positions 0, 2 and 3 remain and still
  // match the compacted states.
  std::vector<int64_t> codes{10, 11, 12, 13, 14};
  compact_entries(codes, keep);
  EXPECT_EQ(codes, (std::vector<int64_t>{10, 12, 13}));
}

}  // namespace
