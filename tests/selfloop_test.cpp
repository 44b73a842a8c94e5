// Tests of the complement and the label lists it is built from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/reach.h"
#include "ops/selfloop.h"
#include "tests/test_util.h"

namespace {

// Checks complement_des and the two list helpers, state_labels and missing_labels, on small
// hand-built automata, and conflicting_bound on lists of time bounds. The complement cases compare
// the text from describe, where a state reads as its number, an asterisk when marked, then
// label>target pairs. complement_des changes its argument in place, so the test that applies it
// twice carries one array through both calls.
TEST(SelfloopTest, StateLabelsAndMissingLabels) {
  // Label 3 has two targets and the edges are given out of label order, yet the expected list is
  // 0, 3, 8: sorted, with no repeats.
  state_array states = make_states(2, {{0, 3, 1}, {0, 3, 0}, {0, 0, 1}, {0, 8, 0}});
  EXPECT_EQ(state_labels(states[0]), (event_list{0, 3, 8}));
  EXPECT_EQ(state_labels(states[1]), event_list{});
  // The result is the first list minus the second. Labels found only in the second list, such as 8
  // in the next case, add nothing.
  EXPECT_EQ(missing_labels({0, 2, 3, 5, 8}, {0, 3, 8}), (event_list{2, 5}));
  EXPECT_EQ(missing_labels({0, 3}, {0, 3, 8}), event_list{});
  EXPECT_EQ(missing_labels({}, {1}), event_list{});
}

struct complement_case {
  const char* name;
  int32_t count;
  std::vector<edge> edges;
  std::vector<int32_t> marked;
  // Labels added to those on the transitions. The first case gives them unsorted, {5, 2}, and
  // expects 2 before 5.
  event_list auxiliary;
  std::string result;
};

TEST(SelfloopTest, ComplementTogglesMarksAndCompletesWithTheDumpState) {
  const std::vector<complement_case> cases = {
      {"zero_states_give_one_marked_state_over_the_auxiliary_labels", 0, {}, {}, {5, 2},
       "0*:2>0 5>0 | "},
      {"zero_states_without_labels_give_one_marked_state", 0, {}, {}, {}, "0*:| "},
      {"complete_automaton_only_toggles_marks", 2, {{0, 1, 1}, {1, 1, 0}}, {1}, {},
       "0*:1>1 | 1:1>0 | "},
      {"missing_labels_lead_to_the_dump_state_in_label_order", 2,
       {{0, 1, 1}, {0, 4, 0}, {1, 0, 1}}, {0}, {},
       "0:0>2 1>1 4>0 | 1*:0>1 1>2 4>2 | 2*:0>2 1>2 4>2 | "},
      {"auxiliary_labels_widen_the_set_and_tick_is_a_label", 1, {{0, 0, 0}}, {0}, {3},
       "0:0>0 3>1 | 1*:0>1 3>1 | "},
      {"a_nondeterministic_label_is_present_once", 2, {{0, 1, 0}, {0, 1, 1}}, {}, {},
       "0*:1>0 1>1 | 1*:1>2 | 2*:1>2 | "},
  };
  for (const complement_case& c : cases) {
    SCOPED_TRACE(c.name);
    state_array states = make_states(c.count, c.edges, c.marked);
    // In the label order case the labels are 0, 1 and 4. State 0 lacks 0, state 1 lacks 1 and 4,
    // so these lead to a new state 2 that loops on all three.
    complement_des(states, c.auxiliary);
    EXPECT_EQ(describe(states), c.result);
  }
}

TEST(SelfloopTest, ComplementKeepsVocalFieldsAndDropsTimerData) {
  state_array states = make_states(2, {{0, 2, 1}}, {1});
  set_vocal_field(states[0], 12);
  states[0].has_origin = true;
  states[0].origin = 4;
  states[0].has_timers = true;
  states[0].timers = {{2, 3}};
  complement_des(states, {});
  // State 1 has no transition on 2, so a dump state is appended as state 2.
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(vocal_field(states[0]), 12u);
  EXPECT_TRUE(is_marked(states[0]));
  EXPECT_FALSE(is_marked(states[1]));
  EXPECT_EQ(vocal_field(states[2]), 0u);
  for (const des_state& s : states) {
    EXPECT_FALSE(s.has_origin);
    EXPECT_FALSE(s.has_timers);
    EXPECT_TRUE(s.timers.empty());
  }
}

TEST(SelfloopTest, ComplementTwiceRestoresReachableMarksAndUnmarksTheDumpState) {
  state_array states = make_states(3, {{0, 1, 1}, {1, 2, 0}, {1, 3, 2}}, {0, 2});
  complement_des(states, {});
  event_list forcible;
  reach_tds(states, forcible);
  ASSERT_EQ(states.size(), 4u);
  // The marks go from {0,2} to {1,3} and back to {0,2}, so the dump state 3 ends unmarked.
  complement_des(states, {});
  reach_tds(states, forcible);
  ASSERT_EQ(states.size(), 4u) << "the dump state is complete: no second one";
  EXPECT_EQ(describe(states),
            "0*:1>1 2>3 3>3 | 1:1>3 2>0 3>2 | 2*:1>3 2>3 3>3 | 3:1>3 2>3 3>3 | ");
}

TEST(SelfloopTest, ConflictingBoundIsTheFirstWithNoTimeInCommon) {
  const time_bound_list bounds = {{2, 1, 5, 0}, {4, 3, 1000, 0}};
  EXPECT_EQ(conflicting_bound(bounds, {{2, 5, 9, 0}, {3, 7, 8, 0}, {4, 0, 3, 0}}), nullptr)
      << "touching intervals and new labels merge";
  const time_bound_list added = {{2, 0, 9, 0}, {4, 0, 2, 0}, {2, 6, 9, 0}};
  // Label 4 has [3,1000] against [0,2], so the pointer is to that element of the second list.
  // [6,9] for label 2 conflicts as well but comes later.
  EXPECT_EQ(conflicting_bound(bounds, added), &added[1]);
  EXPECT_EQ(conflicting_bound({}, added), nullptr);
}

}  // namespace
