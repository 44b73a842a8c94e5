// Tests of Supnorm's core: the rules on small cases, and random cases
// checked against the language definition string by string.
//
// The reference: a string s of at most a few labels is marked by the result
// exactly when the legal generator and the plant both mark it and no marked
// plant string t over the meet's labels outside the legal language has the
// projection of s. Whether such a t exists is decided exactly, by a search
// over (plant state, legal state or "left the legal language", number of
// observed labels of s matched).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "hier/supnorm.h"
#include "ops/minstate.h"
#include "ops/products.h"
#include "ops/reach.h"
#include "tests/language_util.h"
#include "tests/test_util.h"
#include "tests/test_random.h"

namespace {

// Target of the label at a state of a deterministic automaton, or -1.
int32_t step(const state_array& states, int32_t at, uint16_t e) {
  int32_t target = -1;
  if (at < 0 || !find_target(states[at], e, target)) return -1;
  return target;
}

word projected(const word& w, const event_list& null_labels) {
  word p;
  for (uint16_t e : w)
    if (!has_event(null_labels, e)) p.push_back(e);
  return p;
}

// Some marked plant string over `labels`, not marked by the legal
// generator, whose projection is `target`.
bool witness(const state_array& legal, const state_array& plant, const event_list& labels,
             const event_list& null_labels, const word& target) {
  if (plant.empty()) return false;
  using node = std::tuple<int32_t, int32_t, std::size_t>;  // plant, legal (-1 left), matched
  const int32_t legal_start = legal.empty() ? -1 : 0;
  std::set<node> seen{{0, legal_start, 0}};
  std::vector<node> stack{{0, legal_start, 0}};
  while (!stack.empty()) {
    auto [b, a, i] = stack.back();
    stack.pop_back();
    if (i == target.size() && is_marked(plant[b]) && (a < 0 || !is_marked(legal[a]))) return true;
    for (uint16_t e : labels) {
      int32_t b2 = step(plant, b, e);
      if (b2 < 0) continue;
      std::size_t i2 = i;
      if (!has_event(null_labels, e)) {
        if (i == target.size() || target[i] != e) continue;
        ++i2;
      }
      node next{b2, step(legal, a, e), i2};
      if (seen.insert(next).second) stack.push_back(next);
    }
  }
  return false;
}

std::set<word> expected_marked(const state_array& legal, const state_array& plant,
                               const event_list& null_labels, int max_length) {
  state_array meet;
  product_maps maps;
  meet_product(legal, plant, meet, maps);
  const event_list labels = used_events(meet);
  std::set<word> marked;
  for (const word& s : language_upto(meet, {}, max_length).marked)
    if (!witness(legal, plant, labels, null_labels, projected(s, null_labels))) marked.insert(s);
  return marked;
}

bool trim(const state_array& states) {
  state_array copy = states;
  return !trim_states(copy);
}

bool minimal(const state_array& states) {
  std::vector<int32_t> class_of;
  return state_classes(states, class_of) == static_cast<int32_t>(states.size());
}

// The plant with some transitions dropped and some marks removed, as a
// specification usually is.
state_array narrowed(test_random& rng, const state_array& plant) {
  state_array legal = plant;
  for (des_state& s : legal) {
    if (rng.chance(30)) s.status &= static_cast<uint16_t>(~marked_flag);
    std::vector<des_tran> kept;
    for (const des_tran& t : s.trans)
      if (!rng.chance(15)) kept.push_back(t);
    s.trans = kept;
  }
  return legal;
}

TEST(SupnormTest, RandomCasesMeetTheLanguageDefinition) {
  test_random rng(4303);
  const event_list labels = {1, 2, 3, 4};
  int nonempty = 0, cut = 0;
  for (int round = 0; round < 800; ++round) {
    const state_array plant = random_states(rng, 2 + (round / 4) % 4, labels, 4, true);
    tds legal;
    legal.states = round % 4 == 0 ? random_states(rng, 1 + round % 3, labels, 4, true)
                                  : narrowed(rng, plant);
    event_list null_labels;
    for (int k = round % 4 == 3 ? 0 : 1 + round % 2; k > 0; --k)
      insert_event(null_labels, static_cast<uint16_t>(rng.between(1, 5)));
    SCOPED_TRACE("round " + std::to_string(round) + ": legal " + describe(legal.states) +
                 " plant " + describe(plant));
    const tds result = supnorm_core(legal, plant, null_labels);
    EXPECT_TRUE(trim(result.states));
    EXPECT_TRUE(minimal(result.states));
    const std::set<word> want = expected_marked(legal.states, plant, null_labels, 5);
    EXPECT_EQ(language_upto(result.states, {}, 5).marked, want);
    nonempty += !result.states.empty();
    state_array meet;
    product_maps maps;
    meet_product(legal.states, plant, meet, maps);
    cut += want != language_upto(meet, {}, 5).marked;
  }
  // The table must hold both kinds of case to mean anything.
  EXPECT_EQ(nonempty, 305);
  EXPECT_EQ(cut, 38);
}

// Plant: 0 -1-> 1* -3-> 2* and 0 -2-> 3* ; legal the same without 3*'s mark.
struct SupnormRules : ::testing::Test {
  tds legal = make_tds(4, {{0, 1, 1}, {1, 3, 2}, {0, 2, 3}}, {1, 2}, {1, 3, 9});
  state_array plant = make_states(4, {{0, 1, 1}, {1, 3, 2}, {0, 2, 3}}, {1, 2, 3});
};

state_array trimmed_minimal_meet(const state_array& legal, const state_array& plant) {
  state_array meet;
  product_maps maps;
  meet_product(legal, plant, meet, maps);
  event_list none;
  trim_tds(meet, none);
  reach_tds(meet, none);
  minimize_states(meet);
  return meet;
}

TEST_F(SupnormRules, EmptyOrForeignNullListGivesTheTrimmedMinimalMeet) {
  const std::string meet = describe(trimmed_minimal_meet(legal.states, plant));
  EXPECT_EQ(meet, "0:1>1 | 1*:3>2 | 2*:| ");
  EXPECT_EQ(describe(supnorm_core(legal, plant, {}).states), meet);
  EXPECT_EQ(describe(supnorm_core(legal, plant, {77}).states), meet);
}

TEST_F(SupnormRules, UnobservableLabelCutsWhatTheProjectionConfuses) {
  // Erasing 1 and 2 makes "1" look like "2", a marked plant string that is
  // not legal, so "1" loses its mark; "13" looks like "3" and stays.
  EXPECT_EQ(describe(supnorm_core(legal, plant, {1, 2}).states), "0:1>1 | 1:3>2 | 2*:| ");
  // Erasing 2 alone confuses "2" with the empty string, which is not marked.
  EXPECT_EQ(describe(supnorm_core(legal, plant, {2}).states), "0:1>1 | 1*:3>2 | 2*:| ");
}

TEST_F(SupnormRules, ForcibleLabelsComeFromTheLegalGeneratorOnly) {
  const tds result = supnorm_core(legal, plant, {});
  EXPECT_EQ(result.forcible, (event_list{1, 3}));  // 9 unused, the plant has none to give
}

TEST(SupnormTest, EmptyMarkedMeetGivesNoStates) {
  const tds legal = make_tds(2, {{0, 1, 1}}, {1});
  const state_array plant = make_states(2, {{0, 2, 1}}, {1});
  const tds result = supnorm_core(legal, plant, {1});
  EXPECT_TRUE(result.states.empty());
  EXPECT_TRUE(supnorm_core(legal, state_array{}, {}).states.empty());
}

TEST(SupnormTest, PlantStringsOverLabelsTheMeetLacksDoNotCount) {
  // The plant marks 7 1, which erasing 7 confuses with 1; 7 is no label of
  // the meet when the legal generator never joins the plant on it.
  const state_array plant = make_states(5, {{0, 1, 1}, {0, 7, 2}, {1, 7, 4}, {2, 1, 3}}, {1, 3});
  const tds without_seven = make_tds(2, {{0, 1, 1}}, {1});
  EXPECT_EQ(describe(supnorm_core(without_seven, plant, {7}).states), "0:1>1 | 1*:| ");
  // Once the meet uses 7 (after 1), 7 1 counts and "1" is cut.
  const tds with_seven = make_tds(3, {{0, 1, 1}, {1, 7, 2}}, {1});
  EXPECT_TRUE(supnorm_core(with_seven, plant, {7}).states.empty());
}

TEST(SupnormTest, OperandsAreLeftAlone) {
  const tds legal = make_tds(3, {{0, 1, 1}, {1, 2, 2}, {2, 1, 1}}, {2});
  const state_array plant = make_states(2, {{0, 1, 1}, {1, 2, 0}, {1, 4, 1}}, {0});
  const std::string before = describe(legal.states) + describe(plant);
  std::vector<supnorm_step> steps;
  supnorm_core(legal, plant, {2}, &steps);
  EXPECT_EQ(describe(legal.states) + describe(plant), before);
  EXPECT_EQ(steps.size(), 8u);
}

}  // namespace
