// The editing core: stages applied to small automata in memory.
#include <gtest/gtest.h>

#include "ops/edit.h"
#include "tests/test_util.h"

namespace {

std::vector<int32_t> states_of(const triple_list& triples) {
  std::vector<int32_t> from;
  for (const triple_entry& t : triples) from.push_back(t.from);
  return from;
}

TEST(EditCore, MarkingBeyondTheCountGrowsAndTheMarkedStateStopsTheCut) {
  // Marking state 10 of a 5-state TDS: 5 to 9 stay empty, and the cut stops
  // at 10; once 10 is unmarked again the whole empty tail goes.
  for (bool unmark_again : {false, true}) {
    tds t = make_tds(5, {{0, 1, 1}, {1, 2, 4}});
    edit_script script;
    script.marks = {10};
    if (unmark_again) script.unmarks = {10};
    edit_log log;
    apply_edit_script(t, script, log);
    EXPECT_EQ(log.marked, (state_list{10}));
    if (unmark_again) {
      EXPECT_EQ(t.states.size(), 5u);
      EXPECT_EQ(log.unmarked, (state_list{10}));
    } else {
      ASSERT_EQ(t.states.size(), 11u);
      for (int s = 5; s < 10; ++s) EXPECT_EQ(t.states[s].status, 0) << s;
      EXPECT_TRUE(is_marked(t.states[10]));
    }
  }
}

TEST(EditCore, StarAddsToStatesOfTheLoadOnlyAndStarDeletionLogsEveryState) {
  state_array states = make_states(3, {{0, 1, 1}, {2, 3, 0}});
  edit_log log;
  add_edit_transition(states, 3, log, {4, 5, 5});   // makes states 3 to 5
  add_edit_transition(states, 3, log, {all_states, 7, 2});
  EXPECT_EQ(describe(states), "0:1>1 7>2 | 1:7>2 | 2:3>0 7>2 | 3:| 4:5>5 | 5:| ");
  EXPECT_EQ(states_of(log.trans_added), (std::vector<int32_t>{0, 1, 2, 4}));

  // Only state 2 has 3>0, yet all six states are logged.
  EXPECT_TRUE(delete_edit_transition(states, log, {all_states, 3, 0}));
  EXPECT_EQ(states_of(log.trans_deleted), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(describe(states), "0:1>1 7>2 | 1:7>2 | 2:7>2 | 3:| 4:5>5 | 5:| ");
  // Deleting from or to a state not in the automaton is refused with that state.
  EXPECT_EQ(illegal_deletion_state(states, {6, 1, 0}), 6);
  EXPECT_EQ(illegal_deletion_state(states, {0, 1, 9}), 9);
  EXPECT_EQ(illegal_deletion_state(states, {all_states, 1, 1}), -1);
  EXPECT_FALSE(delete_edit_transition(states, log, {0, 1, 9}));
  // A transition added twice is one transition and one log entry.
  add_edit_transition(states, 3, log, {0, 9, 1});
  add_edit_transition(states, 3, log, {0, 9, 1});
  EXPECT_EQ(states[0].trans.size(), 3u);
  EXPECT_EQ(log.trans_added.size(), 5u);
}

TEST(EditCore, ForcibleLabelAddedAndDeletedInOneRunEndsNotForcible) {
  tds t = make_tds(2, {{0, 3, 1}, {1, 5, 0}}, {}, {3});
  edit_log log;
  edit_forcible(t, log, {3, 5, 3}, {3});
  EXPECT_EQ(t.forcible, (event_list{5}));
  EXPECT_EQ(log.forcible_added, (std::vector<uint16_t>{3, 5, 3}));

  ads a;
  a.states = make_states(2, {{0, 3, 1}, {1, 6, 0}});
  a.bounds = {{3, 0, 1000, 0}, {6, 1, 4, 0}};
  edit_forcible(a, log, {6}, {6});
  EXPECT_EQ(count_forcible_bounds(a.bounds), 0);
}

TEST(EditCore, UniformPairsChangeEachStateAtMostOnce) {
  struct uniform_case {
    std::vector<pair_entry> pairs;
    std::vector<unsigned> outputs;  // before: 0, 20, 30, 0
  };
  const uniform_case cases[] = {
      {{{0, 20}}, {20, 20, 30, 20}},
      {{{20, 0}}, {0, 0, 30, 0}},
      {{{20, 30}, {30, 40}}, {0, 30, 40, 0}},   // 20 -> 30 is not taken on to 40
      {{{20, 50}, {20, 30}}, {0, 30, 30, 0}},   // the first pair in (old, new) order
  };
  for (const uniform_case& c : cases) {
    state_array states(4);
    set_vocal_field(states[1], 20);
    set_vocal_field(states[2], 30);
    states[1].status |= marked_flag;
    edit_log log;
    edit_uniform_outputs(states, log, c.pairs);
    std::vector<unsigned> outputs;
    for (const des_state& s : states) outputs.push_back(vocal_field(s));
    EXPECT_EQ(outputs, c.outputs);
    EXPECT_TRUE(is_marked(states[1]));
  }
}

TEST(EditCore, OutputsGrowTheArrayAndRefuseOneToNine) {
  state_array states(2);
  edit_log log;
  set_edit_output(states, log, 4, 12);
  set_edit_output(states, log, 1, 5);
  ASSERT_EQ(states.size(), 5u);
  EXPECT_EQ(vocal_field(states[4]), 12u);
  EXPECT_EQ(vocal_field(states[1]), 0u);
  ASSERT_EQ(log.outputs.size(), 1u);
}

TEST(EditCore, TrailingCutKeepsAStateThatATransitionEnters) {
  // 3 and 4 were made in this run: 3 -1-> 4 is unreached, 4 is empty. Cutting
  // 4 would leave 3's transition pointing past the end.
  state_array states = make_states(5, {{0, 1, 1}, {3, 1, 4}});
  cut_trailing_states(states, 0);
  EXPECT_EQ(states.size(), 5u);
  // Without the transition both go; 2 is empty but 1 stops nothing: 1 is reached.
  states = make_states(5, {{0, 1, 1}});
  cut_trailing_states(states, 0);
  EXPECT_EQ(states.size(), 2u);
}

TEST(EditCore, DeletedInitialStateTradesNumbersWithTheNewOne) {
  // 0 -1-> 1 -2-> 2 -3-> 0, 3 -4-> 1; 0 goes, 2 becomes the initial state.
  tds t = make_tds(4, {{0, 1, 1}, {1, 2, 2}, {2, 3, 0}, {3, 4, 1}}, {3}, {1, 3});
  edit_script script;
  script.deleted = {0};
  script.new_initial = 2;
  edit_log log;
  apply_edit_script(t, script, log);
  EXPECT_EQ(describe(t.states), "0:| 1:2>0 | 2:| 3*:4>1 | ");
  EXPECT_EQ(log.deleted, (state_list{0}));
  EXPECT_EQ(t.forcible, (event_list{}));

  // The same for an ADS, and the new initial state is never cut as a tail.
  ads a;
  a.states = make_states(3, {{0, 1, 1}, {1, 2, 0}});
  a.bounds = {{1, 0, 1000, 1}, {2, 3, 7, 0}};
  edit_script delete_both;
  delete_both.deleted = {0, 1};
  delete_both.new_initial = 2;
  edit_log ads_log;
  apply_edit_script(a, delete_both, ads_log);
  EXPECT_EQ(describe(a.states), "0:| 1:| 2:| ");
  EXPECT_TRUE(a.bounds.empty());
}

TEST(EditCore, NewInitialStateThatNamesNoKeptStateIsNotUsed) {
  for (int32_t initial : {1, 7}) {
    tds t = make_tds(3, {{0, 1, 1}, {1, 2, 2}, {2, 3, 0}});
    edit_script script;
    script.deleted = {0, 1};
    script.new_initial = initial;
    edit_log log;
    apply_edit_script(t, script, log);
    EXPECT_EQ(describe(t.states), "0:| ") << initial;
  }
  state_array states(3);
  EXPECT_TRUE(is_kept_state(states, {0}, 2));
  EXPECT_FALSE(is_kept_state(states, {0, 2}, 2));
  EXPECT_FALSE(is_kept_state(states, {}, 3));
  EXPECT_FALSE(has_kept_state(states, {0, 1, 2}));
}

TEST(EditCore, AdsBoundsFollowTheLabelsInUse) {
  ads a;
  a.states = make_states(2, {{0, 2, 1}, {1, 4, 0}});
  a.bounds = {{2, 1, 5, 1}, {4, 0, 9, 0}};
  edit_log log;
  add_edit_transition(a.states, 2, log, {1, 7, 0});
  add_edit_transition(a.states, 2, log, {0, 3, 1});
  delete_edit_transition(a.states, log, {1, 4, 0});
  cut_side_list(a, true);
  ASSERT_EQ(a.bounds.size(), 3u);
  EXPECT_EQ(a.bounds[0].event, 2);
  EXPECT_EQ(a.bounds[0].forcible, 1);
  EXPECT_EQ(a.bounds[1].event, 3);
  EXPECT_EQ(a.bounds[1].upper, 1000);
  EXPECT_EQ(a.bounds[2].event, 7);
  // An odd label's upper bound is always infinite.
  set_edit_bound(a, log, {3, 4, 6});
  set_edit_bound(a, log, {2, 2, 6});
  EXPECT_EQ(a.bounds[1].lower, 4);
  EXPECT_EQ(a.bounds[1].upper, 1000);
  EXPECT_EQ(a.bounds[0].upper, 6);
  EXPECT_EQ(log.bounds_changed, (std::vector<uint16_t>{3, 2}));
}

TEST(EditCore, TimerDataOfStateZeroClearedOnlyWhenTheTdsGrew) {
  for (bool grow : {false, true}) {
    tds t = make_tds(2, {{0, 1, 1}});
    t.states[0].has_origin = true;
    t.states[0].origin = 4;
    t.states[0].has_timers = true;
    t.states[0].timers = {{1, 2}};
    edit_script script;
    if (grow) script.marks = {3};
    edit_log log;
    apply_edit_script(t, script, log);
    EXPECT_EQ(t.states[0].has_origin, !grow);
    EXPECT_EQ(t.states[0].timers.size(), grow ? 0u : 1u);
  }
}

TEST(EditCore, ReachCutsAndIsLogged) {
  tds t = make_tds(3, {{0, 1, 1}, {2, 3, 0}}, {}, {1, 3});
  edit_script script;
  script.reach = true;
  edit_log log;
  apply_edit_script(t, script, log);
  EXPECT_TRUE(log.reach);
  EXPECT_EQ(t.states.size(), 2u);
  EXPECT_EQ(t.forcible, (event_list{1}));
}

}  // namespace
