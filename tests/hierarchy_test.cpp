// Tests of the hierarchy cores: Vocalize's copies, Outconsis's digits and
// splits, Hiconsis's fresh outputs, Higen's generator. Small cases pin the
// rules; random vocalized automata check output-control consistency, kept
// behaviour and sameness with the plain method.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "hier/hiconsis.h"
#include "hier/higen.h"
#include "hier/vocalize.h"
#include "ops/reach.h"
#include "tests/hier_reference.h"
#include "tests/language_util.h"
#include "tests/test_random.h"
#include "tests/test_util.h"

namespace {

// "0:1>1 | 1(101)*:2>0 | ...": describe() with the outputs.
std::string vocal_text(const state_array& states) {
  // Every transition ends with a space and every state with "| ", so expected strings need the
  // trailing blanks. A silent state shows no parentheses, which sets it apart from one with an
  // output.
  std::string text;
  for (std::size_t i = 0; i < states.size(); ++i) {
    text.append(std::to_string(i));
    if (is_vocal(states[i])) text.append("(").append(std::to_string(vocal_field(states[i]))).append(")");
    text.append(is_marked(states[i]) ? "*:" : ":");
    for (const des_tran& t : states[i].trans)
      text.append(std::to_string(t.event)).append(">").append(std::to_string(t.target)).append(" ");
    text.append("| ");
  }
  return text;
}

void set_outputs(state_array& states, const std::vector<std::pair<int32_t, unsigned>>& outputs) {
  for (auto [s, o] : outputs) set_vocal_field(states[s], o);
}

// Each entry reads source, event, target, output. The list is built through insert_quad, so the
// cases run on a list made the same way as that of random_vocalized.
vocal_list entries_of(const std::vector<quad_entry>& list) {
  vocal_list entries;
  for (const quad_entry& q : list) insert_quad(entries, q.a, q.b, q.c, q.d);
  return entries;
}

std::string entries_text(const vocal_list& entries) {
  std::string text;
  for (const quad_entry& q : entries) {
    const int fields[] = {q.a, q.b, q.c, q.d};
    for (int k = 0; k < 4; ++k) text.append(k == 0 ? "[" : ",").append(std::to_string(fields[k]));
    text.append("]");
  }
  return text;
}

// Every silent stretch into a vocal state agrees with its digit: pairs
// (state, stretch holds an odd event) reached from (0, no).
std::string consistency_fault(const state_array& states) {
  if (states.empty()) return "";
  // The pair is needed because one silent state can be reached both with and without an odd event.
  // At most two pairs exist per state, so the search ends on cyclic automata too.
  std::set<std::pair<int32_t, int>> seen{{0, 0}};
  std::vector<std::pair<int32_t, int>> stack{{0, 0}};
  while (!stack.empty()) {
    auto [s, odd] = stack.back();
    stack.pop_back();
    for (const des_tran& t : states[s].trans) {
      // Leaving a vocal state starts a new stretch, so the earlier digit is dropped before the
      // current event counts. In 0 -1-> 3 -4-> 4 with 3 silent, the digit becomes 1 at 3 and stays
      // 1 through the even 4.
      int next = (is_vocal(states[s]) ? 0 : odd) | static_cast<int>(t.event & 1);
      if (is_vocal(states[t.target])) {
        // A consistent output has three digits, the two-digit base followed by the digit: base 30
        // entered with 1 must read 301. Anything below 100 was never tagged and counts as a fault.
        unsigned o = vocal_field(states[t.target]);
        if (o < 100 || o % 10 != static_cast<unsigned>(next))
          return "state " + std::to_string(t.target) + " output " + std::to_string(o) +
                 " entered with digit " + std::to_string(next);
      }
      if (seen.insert({t.target, next}).second) stack.push_back({t.target, next});
    }
  }
  // An empty text means consistent. States that cannot be reached from 0 are not judged.
  return "";
}

// ---- Vocalize -------------------------------------------------------------

struct vocalize_case {
  const char* rule;
  int32_t n;
  std::vector<edge> edges;
  std::vector<quad_entry> entries;
  const char* expected;
  const char* expected_entries;
  // The default lets the cases without marked states leave out the last field.
  std::vector<int32_t> marked = {};
};

TEST(VocalizeTest, CopiesPerTargetAndOutput) {
  // In the shared-copy case the entries of 0 and 1 with output 30 use one copy of state 2, and
  // output 20 gets another. The copies take numbers 3 and 4 in output order. State 2 is no longer
  // entered and goes, so they end as 2(20) and 3(30).
  const std::vector<vocalize_case> cases = {
      {"empty list: reachable part only", 3, {{0, 1, 1}, {2, 3, 0}}, {}, "0:1>1 | 1:| ", ""},
      {"vocalized selfloop: the copy loops on itself, x keeps the rest", 2,
       {{0, 1, 1}, {1, 2, 1}, {1, 3, 0}}, {{1, 2, 1, 20}},
       "0:1>1 | 1:2>2 3>0 | 2(20):2>2 3>0 | ", "[1,2,1,20][2,2,1,20]"},
      {"shared copy for one output, one per output in output order; target left unentered goes",
       3, {{0, 1, 2}, {0, 3, 2}, {0, 5, 1}, {1, 2, 2}},
       {{0, 1, 2, 30}, {0, 3, 2, 20}, {1, 2, 2, 30}},
       "0:1>3 3>2 5>1 | 1:2>3 | 2(20):| 3(30):| ", "[0,1,2,30][0,3,2,20][1,2,2,30]"},
      {"target with unvocalized entries stays, silent", 3, {{0, 1, 2}, {0, 3, 2}, {2, 5, 1}},
       {{0, 1, 2, 30}}, "0:1>3 3>2 | 1:| 2:5>1 | 3(30):5>1 | ", "[0,1,2,30]"},
      {"copies of a copied state carry the named transitions on (entries appended)", 3,
       {{0, 1, 1}, {1, 3, 2}, {2, 5, 0}}, {{0, 1, 1, 10}, {1, 3, 2, 20}},
       "0:1>1 | 1(10):3>2 | 2(20):5>0 | ", "[0,1,1,10][1,3,2,20][3,3,2,20]"},
      {"vocalizing an entry of state 0 keeps 0 initial", 2, {{0, 1, 1}, {1, 2, 0}},
       {{1, 2, 0, 15}}, "0:1>1 | 1:2>2 | 2(15):1>1 | ", "[1,2,0,15]"},
      {"the copy of a marked target is marked, beside the target it was copied from", 2,
       {{0, 1, 1}, {0, 3, 1}, {1, 2, 0}}, {{0, 1, 1, 20}}, "0:1>2 3>1 | 1*:2>0 | 2(20)*:2>0 | ",
       "[0,1,1,20]", {1}},
  };
  for (const vocalize_case& c : cases) {
    state_array states = make_states(c.n, c.edges, c.marked);
    vocal_list entries = entries_of(c.entries);
    vocalize_core(states, entries);
    EXPECT_EQ(vocal_text(states), c.expected) << c.rule;
    // The list keeps the numbers from before unentered states are dropped. In the copied-state
    // case the copy of 1 is first state 3, hence the appended [3,3,2,20], although the final
    // automaton shows it as state 1.
    EXPECT_EQ(entries_text(entries), c.expected_entries) << c.rule;
  }
}

// ---- Outconsis --------------------------------------------------------------

struct outconsis_case {
  const char* rule;
  int32_t n;
  std::vector<edge> edges;
  std::vector<std::pair<int32_t, unsigned>> outputs;
  const char* expected;
};

TEST(OutconsisTest, DigitsSplitsAndBases) {
  // Outputs go in with two digits or, after an earlier run, three. In the split case state 2 is
  // entered by 2 directly (digit 0) and by 1 4 (digit 1), so 40 becomes 400 in state 2 and 401 in
  // its twin 3. In the last case 991 keeps base 99 and turns into 990.
  const std::vector<outconsis_case> cases = {
      {"odd entry gives digit 1, even from silent start digit 0", 3, {{0, 1, 1}, {0, 2, 2}},
       {{1, 10}, {2, 99}}, "0:1>1 2>2 | 1(101):| 2(990):| "},
      {"even from a vocal state gives 0; a silent stretch passes its digit on", 5,
       {{0, 2, 1}, {1, 2, 2}, {0, 1, 3}, {3, 4, 4}},
       {{1, 10}, {2, 20}, {4, 30}},
       "0:1>3 2>1 | 1(100):2>2 | 2(200):| 3:4>4 | 4(301):| "},
      {"a state entered both ways is split into a 0 state and a 1 twin", 3,
       {{0, 1, 1}, {0, 2, 2}, {1, 4, 2}}, {{2, 40}}, "0:1>1 2>2 | 1:4>3 | 2(400):| 3(401):| "},
      {"a second Outconsis keeps the bases and recomputes the digit", 3,
       {{0, 1, 1}, {0, 2, 2}}, {{1, 100}, {2, 991}}, "0:1>1 2>2 | 1(101):| 2(990):| "},
  };
  for (const outconsis_case& c : cases) {
    state_array states = make_states(c.n, c.edges);
    set_outputs(states, c.outputs);
    event_list forcible;
    outconsis_core(states, forcible);
    EXPECT_EQ(vocal_text(states), c.expected) << c.rule;
    // The expected text pins the exact numbering, while this check tests the rule itself,
    // independently of how states are numbered.
    EXPECT_EQ(consistency_fault(states), "") << c.rule;
  }
}

// The copy of state 0 entering 0 again would leave 0 entered: state 0 with a
// selfloop on 1 and 0 -2-> 1 of output 10. Only 2 leads from the start to
// the output, so its digit is 0.
TEST(OutconsisTest, CopyOfInitialStateLeavesItUnentered) {
  // By the rule of consistency_fault the string 2 calls for digit 0 and the string 1 2 for digit
  // 1, so the looping state has to be split as well as the output state.
  state_array operand = make_states(2, {{0, 1, 0}, {0, 2, 1}});
  set_vocal_field(operand[1], 10);
  event_list forcible;

  // With the option off the plain method must settle on an inconsistent result. That proves this
  // operand really exercises the rule; otherwise the checks below could pass without it.
  state_array as_written = operand;
  plain_options unmended;
  unmended.copy_leaves_initial = false;
  ASSERT_TRUE(plain_outconsis(as_written, forcible, unmended));
  EXPECT_NE(consistency_fault(as_written), "") << vocal_text(as_written);

  state_array result = operand;
  outconsis_core(result, forcible);
  EXPECT_EQ(consistency_fault(result), "") << vocal_text(result);
  state_array plain = operand;
  ASSERT_TRUE(plain_outconsis(plain, forcible));
  EXPECT_EQ(vocal_text(result), vocal_text(plain));
  // Splitting may add states but must not change the strings, so the closed and marked languages
  // are compared up to a bounded length.
  const word_language before = language_upto(operand, {}, 6), after = language_upto(result, {}, 6);
  EXPECT_EQ(before.closed, after.closed);
  EXPECT_EQ(before.marked, after.marked);
}

// A split state conflicting again, left at label 2, feeds itself 2 through
// an even selfloop and the passes never end.
TEST(OutconsisTest, SplitStateConflictingAgainSettles) {
  // No outputs are set: the repeated conflict arises among silent states alone. State 5 is entered
  // only by its own selfloop, so no string from state 0 visits it.
  const state_array operand =
      make_states(6,
                  {{0, 2, 3}, {0, 6, 1}, {1, 2, 1}, {1, 3, 2}, {2, 2, 0}, {2, 3, 1}, {3, 1, 1},
                   {3, 3, 4}, {3, 4, 2}, {4, 4, 1}, {5, 1, 5}, {5, 2, 2}, {5, 4, 2}, {5, 6, 4}},
                  {2});
  event_list forcible;
  state_array as_written = operand;
  plain_options unmended;
  unmended.resplit_from_zero = false;
  // The pass limit turns a run that would not end into a false return, which the next line
  // expects.
  unmended.max_passes = 1000;
  EXPECT_FALSE(plain_outconsis(as_written, forcible, unmended));

  state_array result = operand;
  outconsis_core(result, forcible);
  state_array plain = operand;
  ASSERT_TRUE(plain_outconsis(plain, forcible));
  EXPECT_EQ(vocal_text(result), vocal_text(plain));
  // The reference strings are taken from the reachable part of the operand, since the result is to
  // be compared from state 0 only.
  state_array reachable = operand;
  reach_states(reachable);
  const word_language before = language_upto(reachable, {}, 7),
                      after = language_upto(result, {}, 7);
  EXPECT_EQ(before.closed, after.closed);
  EXPECT_EQ(before.marked, after.marked);
}

// ---- Hiconsis ---------------------------------------------------------------

TEST(HiconsisTest, FreshOutputsOnlyWhereNeeded) {
  // Every controllable transition leads to one admissible output: nothing added.
  state_array settled = make_states(3, {{0, 1, 1}, {1, 1, 2}, {2, 2, 0}});
  set_outputs(settled, {{1, 10}, {2, 20}});
  state_array outconsis_only = settled;
  event_list forcible;
  outconsis_core(outconsis_only, forcible);
  // False means that no overflow occurred, not that nothing changed. Whether fresh outputs were
  // added shows only in the comparison with the plain Outconsis result.
  EXPECT_FALSE(hiconsis_core(settled, forcible));
  EXPECT_EQ(vocal_text(settled), vocal_text(outconsis_only));

  // 1 leads to two outputs by uncontrollable events: 1 gets the first
  // unused output, 11, tagged 1 since 1 enters it.
  state_array needed = make_states(4, {{0, 1, 1}, {1, 2, 2}, {1, 4, 3}});
  set_outputs(needed, {{2, 10}, {3, 20}});
  EXPECT_FALSE(hiconsis_core(needed, forcible));
  // Once state 1 is vocal, stretches restart there, so the even 2 and 4 enter with digit 0, giving
  // 100 and 200. With 1 silent, the odd event before them would have called for 101 and 201.
  EXPECT_EQ(vocal_text(needed), "0:1>1 | 1(111):2>2 4>3 | 2(100):| 3(200):| ");
}

TEST(HiconsisTest, OverflowWhenNoFreshOutputIsLeft) {
  // Outputs 10..99 all used by successors of 0; 0 -1-> a silent state with
  // two outputs after it needs one more.
  std::vector<edge> edges;
  const int32_t silent = 91;
  // Labels run over the even numbers 2 to 180 into states 1 to 90, so the event 1 added below is
  // the only odd one. State 91 is the last of the 92.
  for (int32_t k = 0; k < 90; ++k) edges.push_back({0, static_cast<uint16_t>(2 * k + 2), k + 1});
  edges.push_back({0, 1, silent});
  edges.push_back({silent, 2, 1});
  edges.push_back({silent, 4, 2});
  state_array states = make_states(92, edges);
  // State k + 1 gets output 10 + k, which ends at 99 for k = 89 and so fills the two-digit range
  // exactly.
  for (int32_t k = 0; k < 90; ++k) set_vocal_field(states[k + 1], static_cast<unsigned>(10 + k));
  event_list forcible;
  state_array plain = states;
  // Here true reports the overflow. The plain method has to agree, as the random test relies on
  // both giving the same verdict.
  EXPECT_TRUE(hiconsis_core(states, forcible));
  EXPECT_TRUE(plain_hiconsis(plain, forcible));
}

// ---- Higen ------------------------------------------------------------------

TEST(HigenTest, EdgeCases) {
  // No vocal state: one state, marked since a marked state is reachable.
  tds silent = make_tds(3, {{0, 1, 1}, {1, 2, 2}}, {2}, {1});
  // State 0 is not marked in the operand. It becomes marked because the silent string 1 2 leads to
  // the marked state 2.
  EXPECT_EQ(higen_tds(silent), core_status::done);
  EXPECT_EQ(vocal_text(silent.states), "0*:| ");
  // A projection to one state reaches nothing more: the list stays whole.
  EXPECT_EQ(silent.forcible, (event_list{1}));

  // Two transitions of 0 into different states of output 10 join.
  tds joined = make_tds(5, {{0, 1, 1}, {0, 3, 2}, {1, 5, 3}, {2, 7, 4}}, {3});
  set_outputs(joined.states, {{1, 10}, {2, 10}, {3, 20}, {4, 30}});
  EXPECT_EQ(higen_tds(joined), core_status::done);
  // Target outputs become the events. States 1 and 2 are both reached by output 10 and form one
  // state, which then has the moves of both: 20 from the first and 30 from the second.
  EXPECT_EQ(vocal_text(joined.states), "0:10>1 | 1:20>2 30>3 | 2*:| 3:| ");

  // A vocal state is marked from the marked silent state after it.
  state_array marking = make_states(3, {{0, 1, 1}, {1, 2, 2}}, {2});
  set_outputs(marking, {{1, 10}});
  event_list null_labels;
  // The core leaves the silent move in place as event 0 and names that label in null_labels. In
  // the results of higen_tds above, silent moves no longer appear.
  ASSERT_EQ(higen_core(marking, null_labels), core_status::done);
  EXPECT_EQ(vocal_text(marking), "0:10>1 | 1*:0>2 | 2*:| ");
  EXPECT_EQ(null_labels, (event_list{0}));
}

// With no states there is no state 0 to start from, so each core has to return without reading one
// and report neither overflow nor failure.
TEST(HierarchyTest, EmptyOperandsStayEmpty) {
  state_array states;
  vocal_list entries;
  vocalize_core(states, entries);
  event_list forcible;
  outconsis_core(states, forcible);
  EXPECT_FALSE(hiconsis_core(states, forcible));
  EXPECT_TRUE(states.empty());
  tds high;
  EXPECT_EQ(higen_tds(high), core_status::done);
  EXPECT_TRUE(high.states.empty());
}

// ---- Random vocalized automata ----------------------------------------------

state_array random_vocalized(test_random& rng, int32_t n) {
  // Few labels and few outputs let transitions share an output or lead to several outputs, which
  // is what brings about shared copies and splits.
  state_array states = random_states(rng, n, {1, 2, 3, 4, 5, 6}, 3, true);
  vocal_list entries;
  for (int32_t s = 0; s < n; ++s)
    for (const des_tran& t : states[s].trans)
      if (rng.chance(35)) insert_quad(entries, s, t.event, t.target, static_cast<int16_t>(rng.between(10, 13)));
  // One output per transition, as the dialog admits them.
  vocal_list single;
  // Keeps the first entry for each source and event. Only the last kept entry is compared, so
  // entries with the same source and event must be adjacent in the list. From (0,1,2,10) and
  // (0,1,3,12) just the first remains.
  for (const quad_entry& q : entries)
    if (single.empty() || single.back().a != q.a || single.back().b != q.b) single.push_back(q);
  vocalize_core(states, single);
  return states;
}

// The operand relabelled by target outputs: its output strings with 0 erased.
state_array by_outputs(const state_array& states) {
  state_array out(states.size());
  for (std::size_t s = 0; s < states.size(); ++s) {
    // Only the marking is copied: the output now sits on the entering transitions. A move into a
    // silent state gets label 0, which the caller has erased.
    out[s].status = states[s].status & marked_flag;
    for (const des_tran& t : states[s].trans)
      insert_tran(out[s].trans, static_cast<uint16_t>(vocal_field(states[t.target])), t.target);
  }
  return out;
}

TEST(HierarchyRandomTest, ConsistentKeepsBehaviourAndMatchesThePlainMethod) {
  test_random rng(19);
  int fresh_runs = 0;
  for (int round = 0; round < 300; ++round) {
    // Sizes cycle through 3 to 12 states, and the fixed seed repeats the same automata on each
    // run, so a failing operand can be found again.
    const int32_t n = 3 + round % 10;
    const state_array operand = random_vocalized(rng, n);
    // The emptiness test must come first, since state 0 is read right after it. Operands whose
    // initial state is vocal are left out.
    if (operand.empty() || is_vocal(operand[0])) continue;
    const word_language before = language_upto(operand, {}, 6);
    event_list forcible;

    state_array outconsis = operand, plain_out = operand;
    // The cores work in place, so each method gets its own copy and operand stays available for
    // the language comparison and the failure text.
    outconsis_core(outconsis, forcible);
    ASSERT_TRUE(plain_outconsis(plain_out, forcible));
    ASSERT_EQ(vocal_text(outconsis), vocal_text(plain_out)) << vocal_text(operand);
    EXPECT_EQ(consistency_fault(outconsis), "") << vocal_text(operand);
    word_language after = language_upto(outconsis, {}, 6);
    EXPECT_EQ(before.closed, after.closed) << vocal_text(operand);
    EXPECT_EQ(before.marked, after.marked) << vocal_text(operand);

    state_array hiconsis = operand, plain_hi = operand;
    const bool overflow = hiconsis_core(hiconsis, forcible);
    ASSERT_EQ(overflow, plain_hiconsis(plain_hi, forcible));
    // After an overflow only the verdict is compared, not the states.
    if (overflow) continue;
    ASSERT_EQ(vocal_text(hiconsis), vocal_text(plain_hi)) << vocal_text(operand);
    // Both results come from the same operand, so more vocal states than Outconsis leaves means
    // that Hiconsis gave some silent state an output.
    if (count_vocal_states(hiconsis) > count_vocal_states(outconsis)) ++fresh_runs;
    EXPECT_EQ(consistency_fault(hiconsis), "") << vocal_text(operand);
    after = language_upto(hiconsis, {}, 6);
    EXPECT_EQ(before.closed, after.closed) << vocal_text(operand);
    EXPECT_EQ(before.marked, after.marked) << vocal_text(operand);

    // Higen is checked on two-digit outputs as they come from Vocalize and on the three-digit ones
    // after Hiconsis.
    for (const state_array* source : std::vector<const state_array*>{&operand, &hiconsis}) {
      tds high;
      // higen_tds overwrites its operand, so it runs on a copy: *source is still needed for
      // by_outputs.
      high.states = *source;
      ASSERT_EQ(higen_tds(high), core_status::done);
      const word_language outputs = language_upto(by_outputs(*source), {0}, 4);
      const word_language generated = language_upto(high.states, {}, 4);
      EXPECT_EQ(outputs.closed, generated.closed) << vocal_text(*source);
      // Marked strings agree only if a mark reached through a silent stretch is carried back to
      // the state before it, as in the last case of HigenTest.
      EXPECT_EQ(outputs.marked, generated.marked) << vocal_text(*source);
    }
  }
  EXPECT_GT(fresh_runs, 0);  // the table reaches the fresh outputs
}

// Six-state automata, the size at which the passes as first written hang
// now and then: the mended passes settle on every one, with the same result
// as the plain method, consistent, behaviour kept.
TEST(HierarchyRandomTest, OutconsisSettlesWhereTheUnmendedPassesHang) {
  test_random rng(6);
  int hangs = 0;
  for (int round = 0; round < 1000; ++round) {
    const state_array operand = random_vocalized(rng, 6);
    if (is_vocal(operand[0])) continue;
    event_list forcible;
    state_array unmended = operand;
    plain_options options;
    // Only the resplitting rule is switched off here; copy_leaves_initial keeps its default. So a
    // hang counted below comes from a run without that one rule.
    options.resplit_from_zero = false;
    options.max_passes = 200;
    // False means not settled within 200 passes. What is left in unmended is not looked at.
    if (!plain_outconsis(unmended, forcible, options)) ++hangs;

    state_array result = operand, plain = operand;
    outconsis_core(result, forcible);
    ASSERT_TRUE(plain_outconsis(plain, forcible));
    ASSERT_EQ(vocal_text(result), vocal_text(plain)) << vocal_text(operand);
    EXPECT_EQ(consistency_fault(result), "") << vocal_text(operand);
    const word_language before = language_upto(operand, {}, 5), after = language_upto(result, {}, 5);
    EXPECT_EQ(before.closed, after.closed) << vocal_text(operand);
    EXPECT_EQ(before.marked, after.marked) << vocal_text(operand);
  }
  // At least one operand must defeat the unmended passes; otherwise the rounds above would say
  // nothing about the rule that makes them settle.
  EXPECT_GT(hangs, 0);
}

}  // namespace
