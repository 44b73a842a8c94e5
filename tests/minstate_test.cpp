// Tests of state minimization: the rules on small cases, and the refinement
// against the plain pairwise reference (minstate_reference.h) on random
// automata: both must write the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ops/minstate.h"
#include "ops/reach.h"
#include "store/io_desff.h"
#include "tests/minstate_reference.h"
#include "tests/test_util.h"

namespace {

using namespace minstate_reference;

// ------------------------------------------------------------ helpers

// Everything of the records that a file holds, as text, for cases compared
// in memory; every few cases the files themselves are compared.
std::string image(const state_array& states) {
  std::string text = describe(states);
  for (const des_state& s : states)
    text += std::to_string(vocal_field(s)) + (s.has_origin ? "o" : "") + (s.has_timers ? "t" : "") + ",";
  return text;
}

// Each file comparison costs a flush to disk; a share of the cases is enough
// to tie the images to the bytes.
constexpr int file_every = 20;

void set_vocal(state_array& states, int32_t s, unsigned v) { set_vocal_field(states[s], v); }

struct min_case {
  const char* name;
  int32_t count;
  std::vector<edge> edges;
  std::vector<int32_t> marked;
  std::vector<std::pair<int32_t, unsigned>> vocal;
  std::string expected;  // describe() after reach_tds and minimize_states
};

TEST(MinstateTest, RulesOnSmallAutomata) {
  const std::vector<min_case> cases = {
      {"minimal_automaton_keeps_its_numbering", 3, {{0, 1, 2}, {2, 2, 1}, {1, 3, 0}}, {1}, {},
       "0:1>2 | 1*:3>0 | 2:2>1 | "},
      {"selfloop_states_reached_by_different_labels_merge", 3,
       {{0, 1, 1}, {0, 3, 2}, {1, 5, 1}, {2, 5, 2}}, {}, {}, "0:1>1 3>1 | 1:5>1 | "},
      {"selfloop_and_two_state_cycle_fall_into_one_class", 4,
       {{0, 1, 1}, {0, 3, 2}, {1, 1, 1}, {2, 1, 3}, {3, 1, 2}}, {}, {}, "0:1>1 3>1 | 1:1>1 | "},
      {"whole_cycle_collapses_to_one_selfloop", 3, {{0, 1, 1}, {1, 1, 2}, {2, 1, 0}}, {0, 1, 2},
       {}, "0*:1>0 | "},
      {"mark_keeps_states_apart", 3, {{0, 1, 1}, {0, 3, 2}}, {1}, {},
       "0:1>1 3>2 | 1*:| 2:| "},
      {"vocal_output_keeps_states_apart", 3, {{0, 1, 1}, {0, 3, 2}}, {}, {{1, 10}, {2, 11}},
       "0:1>1 3>2 | 1:| 2:| "},
      {"equal_vocal_outputs_merge", 3, {{0, 1, 1}, {0, 3, 2}}, {}, {{1, 10}, {2, 10}},
       "0:1>1 3>1 | 1:| "},
      {"different_label_sets_stay_apart", 3, {{0, 1, 1}, {0, 3, 2}, {1, 2, 1}, {2, 4, 2}}, {}, {},
       "0:1>1 3>2 | 1:2>1 | 2:4>2 | "},
      {"unreachable_state_never_widens_a_class", 4, {{0, 1, 1}, {1, 2, 0}, {3, 2, 3}}, {}, {},
       "0:1>1 | 1:2>0 | "},
      {"one_state_stays", 1, {{0, 0, 0}}, {0}, {}, "0*:0>0 | "},
      {"futures_differ_deep_down", 5, {{0, 1, 1}, {0, 3, 2}, {1, 5, 3}, {2, 5, 4}}, {3}, {},
       "0:1>1 3>2 | 1:5>3 | 2:5>4 | 3*:| 4:| "},
  };
  for (const min_case& c : cases) {
    SCOPED_TRACE(c.name);
    state_array states = make_states(c.count, c.edges, c.marked);
    for (const auto& [s, v] : c.vocal) set_vocal(states, s, v);
    event_list forcible;
    reach_tds(states, forcible);
    minimize_states(states);
    EXPECT_EQ(describe(states), c.expected);
    for (const auto& [s, v] : c.vocal) EXPECT_EQ(vocal_field(states[std::min<std::size_t>(s, states.size() - 1)]), v);
  }
}

TEST(MinstateTest, NoMergeLeavesRecordsUntouched) {
  state_array states = make_states(2, {{0, 1, 1}}, {1});
  states[1].has_origin = true;
  states[1].origin = 7;
  states[0].status |= reached_flag;
  minimize_states(states);
  EXPECT_TRUE(states[1].has_origin);
  EXPECT_EQ(states[1].origin, 7);
  EXPECT_EQ(states[0].status, reached_flag);

  // A merge builds fresh records: no timer data, scratch flags clear.
  states = make_states(3, {{0, 1, 1}, {0, 3, 2}});
  states[1].has_timers = true;
  states[1].timers.push_back(timer_entry{1, 2});
  states[2].status |= reached_flag | coreachable_flag;
  minimize_states(states);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_FALSE(states[1].has_timers);
  EXPECT_TRUE(states[1].timers.empty());
  EXPECT_EQ(states[1].status, 0);

  state_array empty;
  minimize_states(empty);
  EXPECT_TRUE(empty.empty());

  // A target outside the array (never from a sound file) leaves it as it is.
  state_array broken = make_states(3, {{0, 1, 1}, {0, 3, 2}});
  broken[2].trans.push_back(des_tran{7, 1});
  const std::string before = describe(broken);
  minimize_states(broken);
  EXPECT_EQ(describe(broken), before);
}

TEST(MinstateTest, ListsAreComparedAsStoredIndexByIndex) {
  // States 1 and 2 hold the same transitions in different orders (as a file
  // may store them); index by index their labels differ, so they stay apart.
  state_array states(4);
  states[0].trans = {{1, 1}, {2, 3}};
  states[1].trans = {{3, 5}, {3, 7}};
  states[2].trans = {{3, 7}, {3, 5}};
  state_array ref = states;
  minimize_states(states);
  ref_minimize(ref);
  EXPECT_EQ(describe(states), describe(ref));
  EXPECT_EQ(states.size(), 4u);

  // Nondeterministic lists: 1 and 2 reach equivalent states at each index.
  states = state_array(5);
  states[0].trans = {{1, 1}, {2, 3}};
  states[1].trans = {{3, 5}, {4, 5}};
  states[2].trans = {{4, 5}, {3, 5}};
  states[3].status = marked_flag;
  states[4].status = marked_flag;
  ref = states;
  minimize_states(states);
  ref_minimize(ref);
  EXPECT_EQ(describe(states), describe(ref));
  EXPECT_EQ(describe(states), "0:1>1 3>1 | 1:5>2 | 2*:| ");
}

TEST(MinstateTest, ClassesAreNumberedByTheirLowestStates) {
  state_array states = make_states(6, {{0, 1, 5}, {5, 2, 4}, {4, 2, 3}, {3, 2, 2}, {2, 2, 1}},
                                   {1});
  std::vector<int32_t> class_of;
  // Each state of the chain lies at its own distance from the mark.
  EXPECT_EQ(state_classes(states, class_of), 6);
  EXPECT_EQ(class_of, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));

  states = make_states(5, {{0, 1, 4}, {4, 2, 3}, {3, 2, 4}, {1, 2, 2}, {2, 2, 1}});
  EXPECT_EQ(state_classes(states, class_of), 2);
  EXPECT_EQ(class_of, (std::vector<int32_t>{0, 1, 1, 1, 1}));

  // Class numbers follow the lowest members, not the order of discovery.
  states = make_states(5, {{0, 1, 4}, {0, 3, 3}, {4, 2, 1}, {3, 2, 2}}, {1, 2});
  EXPECT_EQ(state_classes(states, class_of), 3);
  EXPECT_EQ(class_of, (std::vector<int32_t>{0, 1, 1, 2, 2}));
}

// ------------------------------------------------------------ random table

// A random automaton built over a small core: every state copies the mark,
// vocal output and labels of its core state, with targets drawn among the
// copies of the core targets, so that many states are equivalent; a share of
// states is then disturbed (a mark, a vocal output, an extra transition,
// a repeated label, a reversed list).
state_array random_automaton(std::mt19937& rng, bool nondeterministic, bool shuffled) {
  auto pick = [&](int limit) { return static_cast<int>(rng() % static_cast<unsigned>(limit)); };
  const int core_n = 1 + pick(5);
  const int n = core_n + pick(14);
  struct core_state {
    uint16_t status = 0;
    std::vector<std::pair<uint16_t, int>> trans;
  };
  std::vector<core_state> core(core_n);
  const uint16_t labels[] = {0, 1, 2, 3, 5, 10};
  for (core_state& c : core) {
    if (pick(3) == 0) c.status |= marked_flag;
    if (pick(5) == 0) c.status |= static_cast<uint16_t>((10 + pick(2)) << 3);
    for (uint16_t e : labels)
      if (pick(3) == 0) c.trans.push_back({e, pick(core_n)});
  }
  std::vector<int> image(n);
  std::vector<std::vector<int>> copies(core_n);
  for (int s = 0; s < n; ++s) {
    image[s] = s < core_n ? s : pick(core_n);
    copies[image[s]].push_back(s);
  }
  state_array states(n);
  for (int s = 0; s < n; ++s) {
    const core_state& c = core[image[s]];
    states[s].status = c.status;
    for (const auto& [e, t] : c.trans) {
      const std::vector<int>& choice = copies[t];
      insert_tran(states[s].trans, e, choice[pick(static_cast<int>(choice.size()))]);
    }
    if (pick(8) == 0) states[s].status ^= marked_flag;
    if (pick(12) == 0) set_vocal_field(states[s], 12);
    if (pick(10) == 0) insert_tran(states[s].trans, labels[pick(6)], pick(n));
    if (nondeterministic && pick(3) == 0 && !states[s].trans.empty()) {
      const des_tran t = states[s].trans[pick(static_cast<int>(states[s].trans.size()))];
      insert_tran(states[s].trans, t.event, pick(n));
    }
    if (shuffled && pick(3) == 0) std::reverse(states[s].trans.begin(), states[s].trans.end());
    if (pick(6) == 0) states[s].status |= reached_flag;
  }
  return states;
}

TEST(MinstateTest, RefinementWritesTheReferenceFiles) {
  temp_dir dir;
  struct table_row {
    const char* name;
    bool nondeterministic, shuffled, reach_first;
    unsigned seed;
    int count;
  };
  const std::vector<table_row> rows = {
      {"deterministic", false, false, false, 11, 100},
      {"deterministic_after_reach", false, false, true, 12, 100},
      {"nondeterministic", true, false, false, 13, 100},
      {"nondeterministic_after_reach", true, false, true, 14, 60},
      {"lists_as_a_file_may_store_them", true, true, false, 15, 60},
  };
  int merged = 0, total = 0;
  for (const table_row& row : rows) {
    SCOPED_TRACE(row.name);
    std::mt19937 rng(row.seed);
    for (int i = 0; i < row.count; ++i) {
      SCOPED_TRACE(i);
      state_array states = random_automaton(rng, row.nondeterministic, row.shuffled);
      event_list forcible{1, 3};
      if (row.reach_first) reach_tds(states, forcible);
      state_array ref = states;
      const std::size_t before = states.size();
      minimize_states(states);
      ref_minimize(ref);
      ASSERT_EQ(image(states), image(ref));
      if (i % file_every == 0) {
        ASSERT_EQ(file_of(states, forcible, dir, "FAST"), file_of(ref, forcible, dir, "REF"));
      }
      ++total;
      if (states.size() < before) ++merged;
    }
  }
  // The table exercises merging, not only the untouched case.
  EXPECT_EQ(total, 420);
  EXPECT_EQ(merged, 207);
}

// A long chain in which equivalence is decided only at the far end: the
// refinement must split it completely, and a cycle of the same labels with
// one mark must not collapse.
TEST(MinstateTest, LongChainsAndCycles) {
  const int n = 2000;
  std::vector<edge> edges;
  for (int s = 0; s + 1 < n; ++s) edges.push_back({s, 1, s + 1});
  state_array chain = make_states(n, edges, {n - 1});
  minimize_states(chain);
  EXPECT_EQ(chain.size(), static_cast<std::size_t>(n));

  edges.push_back({n - 1, 1, 0});
  state_array cycle = make_states(n, edges, {0, n / 2});
  minimize_states(cycle);
  EXPECT_EQ(cycle.size(), static_cast<std::size_t>(n / 2));
  EXPECT_EQ(cycle[n / 2 - 1].trans[0].target, 0);
}

// Lists longer than a 16-bit index: two states that differ only far down
// their lists stay apart, two equal ones merge.
TEST(MinstateTest, ListsLongerThanSixteenBits) {
  const int length = 70000, spread = 1000;
  const int n = 4 + length / spread;
  state_array states(n);
  for (int s = 0; s < 3; ++s) {
    states[s].trans.reserve(length);
    for (int k = 0; k < length; ++k)
      states[s].trans.push_back(des_tran{4 + k / spread, static_cast<uint16_t>(k % spread)});
  }
  states[1].trans[65541].event = 999;  // 65541 reads as 5 in sixteen bits
  states[3].status = marked_flag;
  std::vector<int32_t> class_of;
  EXPECT_EQ(state_classes(states, class_of), 4);
  EXPECT_EQ(class_of[0], 0);
  EXPECT_EQ(class_of[1], 1);
  EXPECT_EQ(class_of[2], 0);
  EXPECT_EQ(class_of[3], 2);
  EXPECT_EQ(class_of[n - 1], 3);
}

}  // namespace
