// Tests of Condat, Isomorph and Nonconflict on small automata built here.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "ops/condat.h"
#include "ops/isomorph.h"
#include "ops/isomorphism_search.h"
#include "ops/products.h"
#include "ops/reach.h"
#include "store/model.h"
#include "tests/test_util.h"
#include "tests/test_random.h"

namespace {

// "s:disabled/forced" per record, "-" for an empty one.
std::string describe_control(const state_array& control) {
  std::string text;
  for (std::size_t i = 0; i < control.size(); ++i) {
    const std::size_t forced = vocal_field(control[i]);
    const std::size_t disabled = control[i].trans.size() - forced;
    text += std::to_string(i) + ":";
    if (control[i].trans.empty()) text += "-";
    for (std::size_t k = 0; k < control[i].trans.size(); ++k) {
      if (k > 0) text += k == disabled ? "/" : ",";
      text += std::to_string(control[i].trans[k].event);
    }
    text += " ";
  }
  return text;
}

// A random deterministic automaton whose states are all reachable from 0.
state_array random_reachable(test_random& rng, int n) {
  auto pick = [&](int lo, int hi) { return rng.between(lo, hi); };
  state_array s(n);
  for (int i = 1; i < n; ++i) insert_tran(s[pick(0, i - 1)].trans, static_cast<uint16_t>(10 + i), i);
  for (int i = 0; i < n; ++i) {
    for (uint16_t e = 1; e <= 3; ++e)
      if (pick(0, 1) == 0) insert_tran(s[i].trans, e, pick(0, n - 1));
    if (pick(0, 2) == 0) s[i].status |= marked_flag;
    if (pick(0, 4) == 0) set_vocal_field(s[i], 11);
  }
  return s;
}

// The same automaton with state i renumbered to perm[i].
state_array renumbered(const state_array& s, const std::vector<int32_t>& perm) {
  state_array r(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    r[perm[i]].status = s[i].status;
    for (const des_tran& t : s[i].trans) insert_tran(r[perm[i]].trans, t.event, perm[t.target]);
  }
  return r;
}

}  // namespace

// ----------------------------------------------------------------- Condat

TEST(CondatTest, SupervisorEqualToPlantDisablesNothing) {
  const tds plant = make_tds(3, {{0, 0, 1}, {0, 1, 2}, {1, 2, 0}, {2, 0, 2}}, {0}, {1});
  tds control;
  bool controllable = false;
  ASSERT_EQ(condat(plant, plant, control, controllable), core_status::done);
  EXPECT_EQ(control.initial, -1);
  EXPECT_TRUE(control.forcible.empty());
  EXPECT_EQ(describe_control(control.states), "0:- 1:- 2:- ");
  EXPECT_TRUE(controllable);
}

TEST(CondatTest, DisabledAndForcedLabels) {
  struct case_t {
    const char* name;
    tds plant;
    tds supervisor;
    std::string control;
    bool controllable;
  };
  const std::vector<case_t> cases = {
      {"an uncontrollable label disabled", make_tds(2, {{0, 1, 1}, {0, 2, 1}}, {1}),
       make_tds(2, {{0, 1, 1}}, {1}), "0:2 1:- ", false},
      {"a controllable label disabled", make_tds(2, {{0, 1, 1}, {0, 2, 1}}, {1}),
       make_tds(2, {{0, 2, 1}}, {1}), "0:1 1:- ", true},
      {"tick disabled with an eligible forcible label forced",
       make_tds(3, {{0, 0, 1}, {0, 1, 2}}, {}, {1}), make_tds(2, {{0, 1, 1}}, {}, {1}), "0:0/1 1:- ",
       true},
      {"tick disabled with no forcible label to force", make_tds(3, {{0, 0, 1}, {0, 1, 2}}),
       make_tds(2, {{0, 1, 1}}), "0:0 1:- ", false},
      {"forcing does not excuse an uncontrollable label",
       make_tds(3, {{0, 0, 1}, {0, 1, 2}, {0, 2, 2}}, {}, {1}), make_tds(2, {{0, 1, 1}}, {}, {1}),
       "0:0,2/1 1:- ", false},
      {"a forcible label the plant cannot do there is not forced",
       make_tds(3, {{0, 0, 1}, {0, 3, 2}, {1, 1, 1}}, {}, {1}),
       make_tds(2, {{0, 1, 1}, {0, 3, 1}}, {}, {1}), "0:0 1:- ", false},
      {"a forced label found at two plant states is forced once",
       make_tds(4, {{0, 2, 1}, {0, 4, 2}, {1, 0, 3}, {1, 1, 3}, {2, 0, 3}, {2, 1, 3}}, {}, {1}),
       make_tds(2, {{0, 2, 1}, {0, 4, 1}, {1, 1, 1}}, {}, {1}), "0:- 1:0/1 ", true},
      {"a supervisor state the product never meets keeps an empty record",
       make_tds(2, {{0, 1, 1}}), make_tds(4, {{0, 1, 1}, {2, 1, 3}}), "0:- 1:- 2:- 3:- ", true},
  };
  for (const case_t& c : cases) {
    tds control;
    bool controllable = !c.controllable;
    ASSERT_EQ(condat(c.plant, c.supervisor, control, controllable), core_status::done) << c.name;
    EXPECT_EQ(describe_control(control.states), c.control) << c.name;
    EXPECT_EQ(controllable, c.controllable) << c.name;
    EXPECT_EQ(control.states.size(), c.supervisor.states.size()) << c.name;
  }
}

TEST(CondatTest, ForcibleLabelAlsoDisabledIsNotForced) {
  // Supervisor state 0 meets plant states 0 and 1. At the first product state
  // the product lacks label 1 (disabled); at the second tick is disabled and
  // 1 would be the label to force, but it is already among the entries.
  const state_array plant = make_states(2, {{0, 1, 1}, {1, 0, 1}, {1, 1, 1}});
  const state_array supervisor = make_states(1, {{0, 1, 0}});
  flat_product product;
  product.maps.first_count = 2;
  product.maps.second_count = 1;
  product.maps.state_to_pair = {0, 1};
  product.start = {0, 0, 1};
  product.trans = {des_tran{1, 1}};
  product.marked = {0, 0};
  const state_array control = control_data(plant, supervisor, product, {1});
  EXPECT_EQ(describe_control(control), "0:0,1 ");
  EXPECT_FALSE(control_is_controllable(control));
}

TEST(CondatTest, InconsistentForcibleEventsAreRefused) {
  const tds plant = make_tds(2, {{0, 1, 1}}, {}, {1});
  const tds supervisor = make_tds(2, {{0, 1, 1}});
  tds control;
  bool controllable = true;
  EXPECT_EQ(condat(plant, supervisor, control, controllable), core_status::inconsistent_forcible);
  EXPECT_TRUE(control.states.empty());
}

// ---------------------------------------------------------------- Isomorph

TEST(IsomorphTest, StatesOneAndTwoTradingNumbers) {
  const tds a = make_tds(3, {{0, 1, 1}, {0, 2, 2}, {1, 3, 0}, {2, 4, 2}}, {1});
  const tds b = make_tds(3, {{0, 1, 2}, {0, 2, 1}, {2, 3, 0}, {1, 4, 1}}, {2});
  std::vector<int32_t> corr;
  ASSERT_TRUE(is_isomorphic(a, b, corr));
  EXPECT_EQ(corr, (std::vector<int32_t>{0, 2, 1}));
}

TEST(IsomorphTest, RefusedDifferences) {
  const tds base = make_tds(3, {{0, 1, 1}, {1, 2, 2}, {2, 0, 0}}, {2}, {1});
  auto with = [&](auto change) {
    tds t = base;
    change(t);
    return t;
  };
  struct case_t {
    const char* name;
    tds other;
  };
  const std::vector<case_t> cases = {
      {"another marked state", with([](tds& t) { t.states[2].status = 0, t.states[1].status = marked_flag; })},
      {"a vocal output", with([](tds& t) { set_vocal_field(t.states[1], 12); })},
      {"another forcible list", with([](tds& t) { t.forcible = {}; })},
      {"another label", with([](tds& t) { t.states[2].trans[0].event = 4; })},
      {"one state fewer", make_tds(2, {{0, 1, 1}, {1, 0, 0}}, {1}, {1})},
      {"no states", tds{}},
  };
  std::vector<int32_t> corr;
  EXPECT_TRUE(is_isomorphic(base, base, corr));
  for (const case_t& c : cases) EXPECT_FALSE(is_isomorphic(base, c.other, corr)) << c.name;
  EXPECT_TRUE(is_isomorphic(tds{}, tds{}, corr));
}

TEST(IsomorphTest, TimeBoundsOfActivityGraphs) {
  ads a;
  a.states = make_states(2, {{0, 1, 1}, {1, 2, 0}}, {0});
  a.bounds = {{1, 0, 1000, 1}, {2, 1, 3, 0}};
  std::vector<int32_t> corr;
  EXPECT_TRUE(is_isomorphic(a, a, corr));
  ads upper = a, forcible = a;
  upper.bounds[1].upper = 4;
  forcible.bounds[0].forcible = 0;
  EXPECT_FALSE(is_isomorphic(a, upper, corr));
  EXPECT_FALSE(is_isomorphic(a, forcible, corr));
}

TEST(IsomorphTest, SameBehaviourIsNotIsomorphism) {
  // A cycle of two states faces two selfloops: the same counts and the same
  // language. The search assumes (0, 0) while comparing state 1 with 0 and
  // settles on 0 -> 0, 1 -> 0, which is no renumbering.
  const tds cycle = make_tds(2, {{0, 1, 1}, {1, 1, 0}}, {0, 1});
  const tds loops = make_tds(2, {{0, 1, 0}, {1, 1, 1}}, {0, 1});
  std::vector<int32_t> corr;
  ASSERT_TRUE(search_correspondence(cycle.states, loops.states, corr));
  EXPECT_EQ(corr, (std::vector<int32_t>{0, 0}));
  EXPECT_FALSE(is_state_isomorphism(cycle.states, loops.states, corr));
  EXPECT_FALSE(is_isomorphic(cycle, loops, corr));
  EXPECT_FALSE(is_isomorphic(loops, cycle, corr));
}

TEST(IsomorphTest, RandomRenumberedCopies) {
  test_random rng(7);
  int identity = 0;
  for (int round = 0; round < 200; ++round) {
    const int n = 1 + round % 9;
    const state_array s = random_reachable(rng, n);
    std::vector<int32_t> perm(n);
    std::iota(perm.begin(), perm.end(), 0);
    shuffle_items(perm.begin() + 1, perm.end(), rng);
    tds a, b;
    a.states = s;
    b.states = renumbered(s, perm);
    std::vector<int32_t> corr;
    ASSERT_TRUE(is_isomorphic(a, b, corr)) << "round " << round;
    // Every state is reachable and the automata deterministic: one answer.
    EXPECT_EQ(corr, perm) << "round " << round;
    identity += std::is_sorted(perm.begin(), perm.end()) ? 1 : 0;
    // Moving one transition's target breaks it unless it lands where it was.
    if (!s[0].trans.empty() && n > 1) {
      tds c = b;
      des_tran& t = c.states[0].trans[0];
      t.target = (t.target + 1) % n;
      std::sort(c.states[0].trans.begin(), c.states[0].trans.end(), tran_less);
      EXPECT_FALSE(is_isomorphic(a, c, corr)) << "round " << round;
    }
  }
  EXPECT_EQ(identity, 65);
}

// Whether some renumbering fixing 0 carries one automaton onto the other,
// tried over every permutation.
bool brute_force_isomorphic(const state_array& a, const state_array& b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  std::vector<int32_t> perm(a.size());
  std::iota(perm.begin(), perm.end(), 0);
  do {
    if (is_state_isomorphism(a, b, perm)) return true;
  } while (std::next_permutation(perm.begin() + 1, perm.end()));
  return false;
}

TEST(IsomorphTest, VerdictsAgreeWithEveryRenumbering) {
  // Small automata over one or two labels with few marks, so that equal
  // counts and equal behaviours are common; half are renumbered copies.
  test_random rng(4);
  auto pick = [&](int lo, int hi) { return rng.between(lo, hi); };
  auto random_states = [&](int n) {
    state_array s(n);
    for (int i = 0; i < n; ++i) {
      for (uint16_t e = 1; e <= 2; ++e)
        if (pick(0, 2) > 0) insert_tran(s[i].trans, e, pick(0, n - 1));
      if (pick(0, 3) == 0) s[i].status |= marked_flag;
    }
    return s;
  };
  int isomorphic = 0, truly = 0, search_wrong = 0;
  for (int round = 0; round < 400; ++round) {
    const int n = pick(1, 5);
    tds a, b;
    a.states = random_states(n);
    if (round % 2 == 0) {
      std::vector<int32_t> perm(n);
      std::iota(perm.begin(), perm.end(), 0);
      shuffle_items(perm.begin() + 1, perm.end(), rng);
      b.states = renumbered(a.states, perm);
    } else {
      b.states = random_states(n);
    }
    const bool expected = brute_force_isomorphic(a.states, b.states);
    std::vector<int32_t> corr;
    const bool got = is_isomorphic(a, b, corr);
    // Never a wrong yes; a yes comes with a renumbering that works.
    if (got) {
      EXPECT_TRUE(expected) << "round " << round;
      EXPECT_TRUE(is_state_isomorphism(a.states, b.states, corr)) << "round " << round;
    }
    isomorphic += got ? 1 : 0;
    truly += expected ? 1 : 0;
    std::vector<int32_t> searched;
    if (search_correspondence(a.states, b.states, searched) && !expected) ++search_wrong;
  }
  EXPECT_EQ(truly, 208);
  // The greedy search alone misses two of them and says yes to one wrongly;
  // the verdict is the truth every time.
  EXPECT_EQ(isomorphic, truly);
  EXPECT_EQ(search_wrong, 1);
}

// A random automaton, nondeterministic over few labels, with some states
// unreachable from 0 and a few interchangeable ones.
state_array random_nondeterministic(std::mt19937& rng, int n) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  state_array s(n);
  const int transitions = pick(0, 3 * n);
  for (int k = 0; k < transitions; ++k)
    insert_tran(s[pick(0, n - 1)].trans, static_cast<uint16_t>(pick(0, 2)), pick(0, n - 1));
  for (int i = 0; i < n; ++i)
    if (pick(0, 2) == 0) s[i].status |= marked_flag;
  return s;
}

std::vector<int32_t> random_renumbering(std::mt19937& rng, int n) {
  std::vector<int32_t> perm(n);
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin() + 1, perm.end(), rng);
  return perm;
}

TEST(IsomorphTest, NondeterministicStatesTradingNumbers) {
  const tds a = make_tds(3, {{0, 1, 1}, {1, 2, 1}, {1, 2, 2}, {2, 1, 0}, {2, 2, 2}});
  const tds b{renumbered(a.states, {0, 2, 1}), 0, {}};
  std::vector<int32_t> corr, searched;
  EXPECT_FALSE(search_correspondence(a.states, b.states, searched));  // the greedy tries fail
  ASSERT_TRUE(is_isomorphic(a, b, corr));
  EXPECT_EQ(corr, (std::vector<int32_t>{0, 2, 1}));
}

TEST(IsomorphTest, RandomNondeterministicCopiesAndNearCopies) {
  // Renumbered copies are always isomorphic, and the correspondence shown
  // carries one onto the other. A near copy has one transition moved from a
  // marked target to an unmarked one (or back), so the number of
  // transitions into marked states differs and it is never isomorphic.
  // Small cases are also checked against every renumbering.
  std::mt19937 rng(23);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int near_copies = 0;
  for (int round = 0; round < 300; ++round) {
    const int n = round < 200 ? pick(1, 6) : pick(20, 300);
    tds a, b;
    a.states = random_nondeterministic(rng, n);
    b.states = renumbered(a.states, random_renumbering(rng, n));
    std::vector<int32_t> corr;
    ASSERT_TRUE(is_isomorphic(a, b, corr)) << "round " << round;
    EXPECT_TRUE(is_state_isomorphism(a.states, b.states, corr)) << "round " << round;
    if (n <= 6) {
      EXPECT_TRUE(brute_force_isomorphic(a.states, b.states)) << "round " << round;
    }
    // The near copy: the first transition, in a random state order, whose
    // target's mark some free target lacks.
    tds c = b;
    bool moved = false;
    for (int tries = 0; tries < 4 * n && !moved; ++tries) {
      std::vector<des_tran>& list = c.states[pick(0, n - 1)].trans;
      if (list.empty()) continue;
      const std::size_t k = static_cast<std::size_t>(pick(0, static_cast<int>(list.size()) - 1));
      const des_tran from = list[k];
      for (int t = 0; t < n && !moved; ++t) {
        const des_tran to{t, from.event};
        if (is_marked(c.states[t]) == is_marked(c.states[from.target]) ||
            std::find(list.begin(), list.end(), to) != list.end())
          continue;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
        insert_tran(list, to.event, to.target);
        moved = true;
      }
    }
    if (!moved) continue;
    ++near_copies;
    EXPECT_FALSE(is_isomorphic(a, c, corr)) << "round " << round;
    if (n <= 6) {
      EXPECT_FALSE(brute_force_isomorphic(a.states, c.states)) << "round " << round;
    }
  }
  EXPECT_GT(near_copies, 200);
}

TEST(IsomorphTest, CompleteSearchAgreesWithEveryRenumbering) {
  // Pairs of unrelated small automata with equal counts: the complete
  // search alone against the brute force, both ways.
  std::mt19937 rng(41);
  int isomorphic = 0;
  for (int round = 0; round < 600; ++round) {
    const int n = 1 + round % 6;
    const state_array a = random_nondeterministic(rng, n);
    const state_array b = round % 3 == 0 ? renumbered(a, random_renumbering(rng, n))
                                         : random_nondeterministic(rng, n);
    std::vector<int32_t> corr;
    const bool truth = brute_force_isomorphic(a, b);
    ASSERT_EQ(find_isomorphism(a, b, corr), truth) << "round " << round;
    if (truth) {
      EXPECT_TRUE(is_state_isomorphism(a, b, corr)) << "round " << round;
    }
    isomorphic += truth ? 1 : 0;
  }
  EXPECT_GE(isomorphic, 200);  // the renumbered third, and some by chance
}

TEST(IsomorphTest, InterchangeableStatesOfALargeAutomaton) {
  // 0 fans out by one label to 20000 identical dead ends, half of them
  // marked, and a chain hangs beside them: the classes of the refinement
  // keep thousands of states each, and the choices among them never fail.
  const int fan = 20000, chain = 20000;
  state_array s(1 + fan + chain);
  for (int i = 1; i <= fan; ++i) {
    s[0].trans.push_back(des_tran{i, 1});
    if (i % 2 == 0) s[i].status |= marked_flag;
  }
  for (int i = fan + 1; i < fan + chain; ++i) s[i].trans.push_back(des_tran{i + 1, 2});
  std::mt19937 rng(3);
  const std::vector<int32_t> perm = random_renumbering(rng, static_cast<int>(s.size()));
  const tds a{s, 0, {}}, b{renumbered(s, perm), 0, {}};
  std::vector<int32_t> corr;
  ASSERT_TRUE(is_isomorphic(a, b, corr));
  EXPECT_TRUE(is_state_isomorphism(a.states, b.states, corr));
}

// ------------------------------------------------------------- Nonconflict

TEST(NonconflictTest, BlockingAndNonconflictingPairs) {
  const tds machine = make_tds(3, {{0, 1, 1}, {0, 3, 2}, {1, 2, 0}, {2, 4, 2}}, {0});
  const tds without_3 = make_tds(1, {{0, 1, 0}, {0, 2, 0}, {0, 4, 0}}, {0});
  const tds with_3 = make_tds(1, {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}}, {0});
  EXPECT_TRUE(is_nonconflicting(machine, without_3));
  // after 3 the machine loops on 4 and never returns to a mark
  EXPECT_FALSE(is_nonconflicting(machine, with_3));
  EXPECT_TRUE(is_nonconflicting(machine, tds{}));
}

TEST(NonconflictTest, ReversedSearchAgreesWithCoreachabilityOfTheProduct) {
  test_random rng(11);
  auto pick = [&](int lo, int hi) { return rng.between(lo, hi); };
  int conflicting = 0;
  for (int round = 0; round < 200; ++round) {
    tds a, b;
    a.states = random_reachable(rng, pick(1, 6));
    b.states = random_reachable(rng, pick(1, 6));
    state_array product;
    product_maps maps;
    meet_product(a.states, b.states, product, maps);
    mark_coreachable(product);
    bool expected = true;
    for (const des_state& s : product) expected = expected && (s.status & coreachable_flag);
    EXPECT_EQ(is_nonconflicting(a, b), expected) << "round " << round;
    conflicting += expected ? 0 : 1;
  }
  // Both verdicts occur.
  EXPECT_EQ(conflicting, 189);
}
