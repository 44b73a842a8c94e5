// Tests of relabelling, the determinizing repair and the all-events
// automaton: rules on small cases, random cases against the relabelled
// behaviour string by string, and the two refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hier/convert.h"
#include "ops/minstate.h"
#include "ops/reach.h"
#include "tests/language_util.h"
#include "tests/test_util.h"
#include "tests/test_random.h"

namespace {

// Hands the pairs to insert_pair in the order given; the rules test passes {2, 8} before {2, 6}
// and still expects label 6.
label_pairs pairs_of(const std::vector<std::pair<int32_t, int32_t>>& list) {
  label_pairs pairs;
  for (auto [from, to] : list) insert_pair(pairs, from, to);
  return pairs;
}

// The operand with every label mapped as Convert maps it, nondeterminism kept.
state_array relabelled(const state_array& states, const label_pairs& pairs) {
  state_array out = states;
  for (des_state& s : out) {
    std::vector<des_tran> trans;
    // The lookup compares with the label the operand had, never with one already mapped, so {1, 2}
    // and {2, 1} swap two labels instead of chaining. The first matching pair wins. The list is
    // rebuilt through insert_tran because new labels can change the order, and two transitions
    // that become equal melt into one.
    for (const des_tran& t : s.trans) {
      uint16_t e = t.event;
      for (const pair_entry& p : pairs)
        if (p.first == t.event) {
          e = static_cast<uint16_t>(p.second);
          break;
        }
      insert_tran(trans, e, t.target);
    }
    s.trans = trans;
  }
  return out;
}

// Holds when state_classes finds as many classes as there are states, so that no two states share
// a class.
bool minimal(const state_array& states) {
  std::vector<int32_t> class_of;
  return state_classes(states, class_of) == static_cast<int32_t>(states.size());
}

// Takes its own copy so that reach_states cannot change the caller's automaton.
bool all_reachable(state_array states) { return !reach_states(states); }

TEST(ConvertTest, RepeatedLabelIsRepairedIntoTheMinimalDeterministicBehaviour) {
  // 1 and 3 both leave state 0; mapping 3 to 1 gives 0 two 1-transitions.
  const tds operand =
      make_tds(4, {{0, 1, 1}, {0, 3, 2}, {1, 5, 3}, {2, 7, 3}, {3, 5, 3}}, {3}, {});
  const label_pairs pairs = pairs_of({{3, 1}});
  state_array repaired;
  event_list null_labels;
  ASSERT_EQ(convert_labels(operand.states, pairs, repaired, null_labels).status,
            core_status::done);
  EXPECT_EQ(null_labels, (event_list{0}));  // the smallest label not in use

  tds result;
  ASSERT_EQ(convert_tds(operand, pairs, result).status, core_status::done);
  EXPECT_EQ(is_deterministic(result.states).verdict, determinism::deterministic);
  EXPECT_TRUE(minimal(result.states));
  // By hand: after 3 becomes 1, label 1 leads from state 0 to 1 and 2 together. From that pair
  // both 5 and 7 lead to the marked state 3, which loops on 5. That makes three states, the pair
  // numbered 1 and the old state 3 numbered 2.
  EXPECT_EQ(describe(result.states), "0:1>1 | 1:5>2 7>2 | 2*:5>2 | ");
}

TEST(ConvertTest, RandomRelabellingsKeepTheRelabelledBehaviour) {
  test_random rng(1807);
  const event_list labels = {1, 2, 3, 4, 5};
  for (int round = 0; round < 300; ++round) {
    tds operand;
    operand.states = random_states(rng, 1 + round % 5, labels, 3, true);
    operand.forcible = {1, 3, 5};
    label_pairs pairs;
    // Both ends of a pair start at 0, which is not among the labels above, so the draws also cover
    // mappings from and to tick.
    for (int k = rng.between(0, 3); k > 0; --k) {
      const int32_t from = rng.between(0, 6);
      insert_pair(pairs, from, rng.between(0, 6));
    }
    const state_array expected_nfa = relabelled(operand.states, pairs);
    // Only a relabelling that gives some state one label with two targets calls for the repair;
    // the two branches below check different promises for the two cases.
    const bool repeats =
        is_deterministic(expected_nfa).verdict == determinism::nondeterministic;
    tds result;
    ASSERT_EQ(convert_tds(operand, pairs, result).status, core_status::done);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + describe(operand.states));
    EXPECT_EQ(is_deterministic(result.states).verdict, determinism::deterministic);
    if (repeats) {
      EXPECT_TRUE(minimal(result.states));
      EXPECT_TRUE(all_reachable(result.states));
      // The repaired automaton may number its states differently, so strings are compared, up to
      // length 5. The closed set is checked apart from the marked one because a lost string that
      // leads to no marked state would show only there.
      const word_language want = language_upto(expected_nfa, {}, 5);
      const word_language got = language_upto(result.states, {}, 5);
      EXPECT_EQ(got.closed, want.closed);
      EXPECT_EQ(got.marked, want.marked);
    } else {
      EXPECT_EQ(describe(result.states), describe(expected_nfa));  // written unchanged
    }
    // The forcible list keeps the operand's own numbers and is not relabelled: with 1 mapped to 5,
    // label 1 stays only if some transition of the result still carries it.
    event_list forcible = operand.forcible;
    prune_event_list(forcible, used_events(result.states));
    EXPECT_EQ(result.forcible, forcible);
  }
}

TEST(ConvertTest, RelabellingRules) {
  // State 1 is vocal (output 12) and has timer data, which Convert drops.
  tds operand = make_tds(2, {{0, 0, 1}, {0, 1, 1}, {1, 2, 0}, {1, 4, 1}}, {0}, {1, 2});
  set_vocal_field(operand.states[1], 12);
  operand.states[1].has_timers = true;
  operand.states[1].timers = {{2, 3}};
  struct rule_case {
    const char* rule;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    const char* states;
    event_list forcible;
  };
  // In the last case 1 and 2 swap: 0 goes to 1 on 2, and 1 goes to 0 on 1. Both numbers are still
  // in use, so both stay forcible. With 1 mapped to 5 the number 1 is gone from the transitions,
  // and 5 does not take its place in the list.
  const rule_case cases[] = {
      {"identity map", {{1, 1}}, "0*:0>1 1>1 | 1:2>0 4>1 | ", {1, 2}},
      {"absent label", {{9, 7}}, "0*:0>1 1>1 | 1:2>0 4>1 | ", {1, 2}},
      {"smaller new label of one old label", {{2, 8}, {2, 6}}, "0*:0>1 1>1 | 1:4>1 6>0 | ", {1}},
      {"tick to a label", {{0, 3}}, "0*:1>1 3>1 | 1:2>0 4>1 | ", {1, 2}},
      {"a label to tick", {{4, 0}}, "0*:0>1 1>1 | 1:0>1 2>0 | ", {1, 2}},
      {"relabelled forcible label dropped", {{1, 5}}, "0*:0>1 5>1 | 1:2>0 4>1 | ", {2}},
      {"forcible number still used", {{1, 2}, {2, 1}}, "0*:0>1 2>1 | 1:1>0 4>1 | ", {1, 2}},
  };
  // One operand serves all cases in turn, so the expected texts rely on convert_tds leaving it as
  // it was.
  for (const rule_case& c : cases) {
    SCOPED_TRACE(c.rule);
    tds result;
    ASSERT_EQ(convert_tds(operand, pairs_of(c.pairs), result).status, core_status::done);
    EXPECT_EQ(describe(result.states), c.states);
    EXPECT_EQ(result.forcible, c.forcible);
    EXPECT_EQ(vocal_field(result.states[1]), 12u);
    EXPECT_FALSE(result.states[1].has_timers);
  }
}

TEST(ConvertTest, EmptyOperandStaysEmpty) {
  tds result;
  EXPECT_EQ(convert_tds(tds{}, pairs_of({{1, 2}}), result).status, core_status::done);
  EXPECT_TRUE(result.states.empty());
}

TEST(ConvertTest, RepairKeepsTheFirstTransitionAndAddsOneStatePerRepeat) {
  // Twelve labels, each twice in state 0: twelve appended states, not 2^12.
  state_array states(25);
  // Label e leads to 2e - 1 and 2e, so the 24 targets are all different and fill states 1 to 24.
  for (uint16_t e = 1; e <= 12; ++e) {
    insert_tran(states[0].trans, e, 2 * e - 1);
    insert_tran(states[0].trans, e, 2 * e);
  }
  states[0].status = marked_flag;
  event_list null_labels;
  ASSERT_EQ(fix_semideterminism(states, repair_mode::all_labels, null_labels), core_status::done);
  EXPECT_EQ(states.size(), 37u);
  // Each of the twelve repeats takes the smallest label still free: 1 to 12 are in use, so 0 comes
  // first and then 13 to 23.
  EXPECT_EQ(null_labels, (event_list{0, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}));
  EXPECT_EQ(is_deterministic(states).verdict, determinism::deterministic);
  // State 25 is the first one appended. It takes over the second 1-transition, to state 2, while
  // state 0 keeps the one to state 1. It is marked as state 0 is, so passing through it does not
  // lose the marking.
  EXPECT_EQ(states[25].trans, (std::vector<des_tran>{{2, 1}}));
  EXPECT_TRUE(is_marked(states[25]));
}

TEST(ConvertTest, KeepZeroModeLeavesRepeatedZeroAlone) {
  state_array states = make_states(4, {{0, 0, 1}, {0, 0, 2}, {0, 12, 1}, {0, 12, 3}});
  state_array all = states;
  event_list keep_zero_null, all_null;
  ASSERT_EQ(fix_semideterminism(states, repair_mode::keep_zero, keep_zero_null), core_status::done);
  // Both 0-transitions stay. Label 0 is in use, so the repeated 12 moves to new state 4 behind
  // label 1.
  EXPECT_EQ(describe(states), "0:0>1 0>2 1>4 12>1 | 1:| 2:| 3:| 4:12>3 | ");
  EXPECT_EQ(keep_zero_null, (event_list{1}));
  ASSERT_EQ(fix_semideterminism(all, repair_mode::all_labels, all_null), core_status::done);
  // Here the repeated 0 is moved first, to state 4 behind label 1, and the repeated 12 then goes
  // to state 5 behind label 2.
  EXPECT_EQ(describe(all), "0:0>1 1>4 2>5 12>1 | 1:| 2:| 3:| 4:0>2 | 5:12>3 | ");
  EXPECT_EQ(all_null, (event_list{1, 2}));
}

// State 0 uses every label 0..999 once and label 5 `repeats` more times, so
// its repeats need fresh labels from 1000 on, of which 1000..1022 exist.
state_array crowded_state(int repeats) {
  state_array states(1 + repeats);
  // Labels come in ascending order, so appending keeps the list sorted; the repeats of label 5
  // need insert_tran to find their place.
  for (int e = 0; e <= max_user_event; ++e) states[0].trans.push_back(des_tran{0, static_cast<uint16_t>(e)});
  for (int r = 1; r <= repeats; ++r) insert_tran(states[0].trans, 5, r);
  return states;
}

TEST(ConvertTest, RefusalsInsteadOfStops) {
  event_list null_labels;
  // Labels 1000 to 1022 are 23 in number, so 23 repeats use up the last one and 24 are one too
  // many.
  state_array last_label_suffices = crowded_state(23);
  EXPECT_EQ(fix_semideterminism(last_label_suffices, repair_mode::all_labels, null_labels), core_status::done);
  EXPECT_EQ(null_labels.back(), 1022);

  state_array result;
  EXPECT_EQ(convert_labels(crowded_state(24), {}, result, null_labels).status,
            core_status::labels_exhausted);

  // State 1 points to state 7 in an automaton of two states; the outcome has to name that target.
  const state_array corrupt = make_states(2, {{0, 1, 1}, {1, 2, 7}});
  const convert_outcome outcome = convert_labels(corrupt, {}, result, null_labels);
  EXPECT_EQ(outcome.status, core_status::target_out_of_range);
  EXPECT_EQ(outcome.bad_target, 7);
  // A repeated label met first answers before a later bad target.
  EXPECT_EQ(is_deterministic(make_states(2, {{0, 1, 0}, {0, 1, 1}, {1, 2, 7}})).verdict,
            determinism::nondeterministic);
}

TEST(AlleventsTest, OneMarkedStateLoopingOnEveryLabel) {
  struct all_case {
    const char* name;
    tds operand;
    const char* states;
    event_list forcible;
  };
  // Forcible labels survive only if a transition uses them: in the last case 3 is used and 5 is
  // not, and 6 is used but was never forcible.
  const all_case cases[] = {
      {"no states", tds{}, "0*:| ", {}},
      {"a state without transitions", make_tds(1, {}, {}, {3}), "0*:| ", {}},
      {"ticks and forcible labels", make_tds(3, {{0, 0, 1}, {1, 3, 2}, {2, 0, 0}, {2, 6, 2}}, {}, {3, 5}),
       "0*:0>0 3>0 6>0 | ", {3}},
  };
  for (const all_case& c : cases) {
    SCOPED_TRACE(c.name);
    const tds result = allevents_tds(c.operand);
    EXPECT_EQ(describe(result.states), c.states);
    EXPECT_EQ(result.forcible, c.forcible);
  }
}

}  // namespace
