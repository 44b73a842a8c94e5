// Tests of reachability, trimming and breadth-first recoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/reach.h"
#include "tests/test_util.h"

namespace {

// One row for either cut. The states text is what describe() gives, with a star after the number
// of a marked state and each transition written as event>target.
struct cut_case {
  const char* name;
  int32_t count;
  std::vector<edge> edges;
  std::vector<int32_t> marked;
  event_list forcible;
  bool trim;  // else reach
  std::string states;
  event_list forcible_after;
};

TEST(ReachTest, CutsRenumberAndPruneTheSideListOnlyWhenStatesGo) {
  // In the third row state 1 is reached but leads nowhere and state 3 is never reached, so 0, 2
  // and 4 stay and become 0, 1 and 2. Events 1 and 7 vanish with the cut states, which leaves {3,
  // 5} of the forcible list. Where no state goes, an unused event such as 5 or 9 stays listed.
  const std::vector<cut_case> cases = {
      {"trim_without_reachable_marked_state_is_empty", 3, {{0, 1, 1}, {1, 3, 2}}, {},
       {1, 3}, true, "", {}},
      {"trim_removing_nothing_keeps_unused_forcible", 2, {{0, 1, 1}, {1, 2, 0}}, {1},
       {1, 5}, true, "0:1>1 | 1*:2>0 | ", {1, 5}},
      {"trim_drops_dead_and_unreachable_states_in_order", 5,
       {{0, 1, 1}, {0, 3, 2}, {2, 5, 4}, {3, 7, 4}, {4, 2, 0}}, {4},
       {1, 3, 5, 7}, true, "0:3>1 | 1:5>2 | 2*:2>0 | ", {3, 5}},
      {"reach_removing_nothing_keeps_unused_forcible", 2, {{0, 1, 1}}, {}, {1, 9},
       false, "0:1>1 | 1:| ", {1, 9}},
      {"reach_drops_unreached_and_prunes", 4, {{0, 1, 2}, {1, 3, 0}, {2, 5, 2}}, {2},
       {1, 3, 5}, false, "0:1>1 | 1*:5>1 | ", {1, 5}},
  };
  for (const cut_case& c : cases) {
    SCOPED_TRACE(c.name);
    state_array states = make_states(c.count, c.edges, c.marked);
    event_list forcible = c.forcible;
    bool removed = c.trim ? trim_tds(states, forcible) : reach_tds(states, forcible);
    // The count comes from the row because states has already been cut in place. The returned flag
    // must agree with the change in size.
    EXPECT_EQ(removed, static_cast<std::size_t>(c.count) != states.size());
    EXPECT_EQ(describe(states), c.states);
    EXPECT_EQ(forcible, c.forcible_after);
  }
}

TEST(ReachTest, AdsFormsCutTheTimeBounds) {
  const time_bound_list bounds = {{1, 0, 5, 1}, {3, 2, 1000, 0}, {8, 0, 1, 0}};
  state_array states = make_states(3, {{0, 1, 1}, {1, 3, 2}}, {1});
  time_bound_list cut = bounds;
  // State 2 is dead and goes, taking event 3 with it. The bound of 8 goes too, though 8 was on no
  // transition before the cut, so one row of three is left.
  EXPECT_TRUE(trim_ads(states, cut));
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].event, 1);
  EXPECT_EQ(cut[0].upper, 5);

  states = make_states(3, {{0, 1, 1}, {1, 3, 2}});
  cut = bounds;
  // The same automaton without marks loses nothing to reach, so even the unused bound of 8 stays.
  EXPECT_FALSE(reach_ads(states, cut));
  EXPECT_EQ(cut.size(), 3u);

  states = make_states(2, {{0, 1, 0}});
  cut = bounds;
  // With no marked state, trim removes state 0 as well, and the bounds end up empty along with the
  // states.
  EXPECT_TRUE(trim_ads(states, cut));
  EXPECT_TRUE(states.empty());
  EXPECT_TRUE(cut.empty());
}

// An automaton that is empty on entry counts as unchanged: the calls return false and the side
// lists keep entries that no transition uses, unlike a trim that cuts down to zero states.
TEST(ReachTest, ZeroStatesAreLeftAlone) {
  state_array states;
  event_list forcible = {1};
  time_bound_list bounds = {{1, 0, 1, 0}};
  std::vector<int32_t> map;
  EXPECT_FALSE(reach_tds(states, forcible));
  EXPECT_FALSE(trim_tds(states, forcible));
  EXPECT_FALSE(trim_ads(states, bounds));
  bfs_recode(states, map);
  EXPECT_TRUE(states.empty());
  EXPECT_EQ(forcible, event_list{1});
  EXPECT_EQ(bounds.size(), 1u);
  EXPECT_TRUE(used_events(states).empty());
}

TEST(ReachTest, CoreachabilityFollowsCyclesAndSkipsDeadEnds) {
  // 0 <-> 1 -> 2 (marked); 3 -> 4 <-> 5 never reach a marked state; 6 -> 2.
  state_array states = make_states(
      7, {{0, 1, 1}, {1, 2, 0}, {1, 3, 2}, {3, 1, 4}, {4, 1, 5}, {5, 1, 4}, {6, 5, 2}}, {2});
  // Called without a reach pass first, so state 6 gets its flag although state 0 cannot get to it.
  mark_coreachable(states);
  std::string flags;
  for (const des_state& s : states) flags += (s.status & coreachable_flag) ? 'c' : '-';
  EXPECT_EQ(flags, "ccc---c");
}

TEST(ReachTest, TrimKeepsTimerDataAndMovesPairCodes) {
  state_array states = make_states(4, {{0, 1, 2}, {0, 3, 1}, {2, 2, 3}}, {3});
  for (int i = 0; i < 4; ++i) {
    states[i].has_origin = true;
    states[i].origin = 10 + i;
    states[i].has_timers = true;
    states[i].timers = {{1, static_cast<uint16_t>(i)}};
  }
  event_list forcible;
  std::vector<int64_t> codes = {100, 101, 102, 103};
  // State 1 is dead, so old states 2 and 3 move to places 1 and 2. Code 101 must drop out at the
  // same moment, or the codes would no longer line up with the states.
  EXPECT_TRUE(trim_tds(states, forcible, &codes));
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(codes, (std::vector<int64_t>{100, 102, 103}));
  EXPECT_EQ(states[1].origin, 12);
  EXPECT_EQ(states[2].timers[0].timer, 3);
  EXPECT_TRUE(states[2].has_timers);
  // Trim leaves both work flags set on the survivors; 6 is the two bits 2 and 4 together.
  for (const des_state& s : states) EXPECT_EQ(s.status & (reached_flag | coreachable_flag), 6);
}

TEST(ReachTest, BfsRecodeNumbersByDiscoveryAndDropsTimers) {
  struct recode_case {
    const char* name;
    int32_t count;
    std::vector<edge> edges;
    std::vector<int32_t> marked;
    std::string states;
  };
  // In the last row old state 2 is found first, through label 0, and becomes 1, while old state 1
  // becomes 2. The two transitions under label 1 then read 1>2 1>1, as they are not sorted again
  // after the renumbering.
  const std::vector<recode_case> cases = {
      {"chain", 3, {{0, 1, 2}, {2, 3, 1}}, {1}, "0:1>1 | 1:3>2 | 2*:| "},
      {"earlier_transition_gets_smaller_number", 4, {{0, 1, 3}, {0, 2, 1}, {3, 4, 2}}, {},
       "0:1>1 2>2 | 1:4>3 | 2:| 3:| "},
      {"unreached_states_fall_away", 4, {{0, 1, 3}, {1, 1, 0}}, {1}, "0:1>1 | 1:| "},
      {"targets_of_one_label_keep_stored_order", 3, {{0, 1, 1}, {0, 1, 2}, {0, 0, 2}}, {},
       "0:0>1 1>2 1>1 | 1:| 2:| "},
  };
  for (const recode_case& c : cases) {
    SCOPED_TRACE(c.name);
    state_array states = make_states(c.count, c.edges, c.marked);
    // Fill in what the recoding must drop, and a vocal value of 1 in the status bits from bit 3
    // up, which must survive it.
    for (des_state& s : states) {
      s.has_timers = true;
      s.timers = {{1, 2}};
      s.has_origin = true;
      s.status |= reached_flag | (1u << 3);
    }
    std::vector<int32_t> map;
    bfs_recode(states, map);
    std::string text = describe(states);
    EXPECT_EQ(text, c.states);
    for (const des_state& s : states) {
      EXPECT_FALSE(s.has_timers);
      EXPECT_FALSE(s.has_origin);
      EXPECT_TRUE(s.timers.empty());
      EXPECT_EQ(s.status & (reached_flag | coreachable_flag), 0);
      EXPECT_EQ(vocal_field(s), 1u);
    }
  }
}

TEST(ReachTest, QueueIsFirstInFirstOutAcrossCompaction) {
  state_queue queue;
  std::vector<int32_t> out;
  int32_t next = 0, s;
  // Each round puts in seven and takes out five, so the backlog grows by two. After 50 rounds 350
  // numbers have gone in and 100 still wait, with the front long past the start.
  for (int round = 0; round < 50; ++round) {
    for (int k = 0; k < 7; ++k) ASSERT_TRUE(enqueue_state(queue, next++));
    for (int k = 0; k < 5; ++k) {
      ASSERT_TRUE(dequeue_state(queue, s));
      out.push_back(s);
    }
  }
  while (dequeue_state(queue, s)) out.push_back(s);
  // Since next is also the number of values put in, this catches lost and doubled entries before
  // the loop below checks their order.
  ASSERT_EQ(static_cast<int32_t>(out.size()), next);
  for (int32_t i = 0; i < next; ++i) EXPECT_EQ(out[i], i);
  EXPECT_TRUE(queue_empty(queue));
}

}  // namespace
