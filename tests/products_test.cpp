// Tests of the synchronous products and their label lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/products.h"
#include "ops/reach.h"
#include "tests/test_util.h"
#include "tests/test_random.h"

namespace {

// Writes the pairs in the order of the product's state numbers, so comparing the text checks the
// numbering as well as the set of pairs.
std::string describe_pairs(const product_maps& maps) {
  std::string text;
  for (std::size_t i = 0; i < maps.state_to_pair.size(); ++i)
  {
    text += '(';
    text += std::to_string(first_component(maps, static_cast<int32_t>(i)));
    text += ',';
    text += std::to_string(second_component(maps, static_cast<int32_t>(i)));
    text += ')';
  }
  return text;
}

TEST(ProductsTest, MeetNumbersBreadthFirstByAscendingLabel) {
  // First: 0 -3-> 1, 0 -1-> 2, 1 -5-> 0, 2 -5-> 1; second: 0 -1-> 1, 0 -3-> 0,
  // 1 -5-> 0, 0 -5-> 1, label 7 private to the second.
  state_array first = make_states(3, {{0, 3, 1}, {0, 1, 2}, {1, 5, 0}, {2, 5, 1}}, {0, 2});
  // From (0,0) label 1 leads to (2,1) and label 3 to (1,0), which become states 1 and 2. Label 5
  // takes (2,1) to (1,0) and (1,0) to (0,1), state 3, where the operands share no label.
  state_array second = make_states(2, {{0, 1, 1}, {0, 3, 0}, {1, 5, 0}, {0, 5, 1}, {1, 7, 1}}, {0});
  for (pair_map_mode mode : {pair_map_mode::dense, pair_map_mode::hashed}) {
    state_array product;
    product_maps maps;
    meet_product(first, second, product, maps, mode);
    EXPECT_EQ(describe(product), "0*:1>1 3>2 | 1:5>2 | 2:5>3 | 3:| ");
    EXPECT_EQ(describe_pairs(maps), "(0,0)(2,1)(1,0)(0,1)");
    EXPECT_EQ(product[0].status & reached_flag, reached_flag);
    EXPECT_EQ(find_pair_state(maps, 2, 1), 1);
    // The pair (2,0) exists but is not reached. The next check asks for a first component outside
    // 0..2: coded as n1 * x2 + x1 with n1 = 3, (3,0) would give 3, the same as (0,1), and wrongly
    // find state 3.
    EXPECT_EQ(find_pair_state(maps, 2, 0), -1);
    EXPECT_EQ(find_pair_state(maps, 3, 0), -1);
  }
}

TEST(ProductsTest, ZeroStateOperandGivesEmptyProductAndBlocksTheOther) {
  tds empty;
  tds other;
  other.states = make_states(2, {{0, 0, 1}, {1, 3, 0}, {1, 4, 1}}, {0});
  other.forcible = {3};
  for (bool empty_first : {true, false}) {
    SCOPED_TRACE(empty_first);
    tds a = empty_first ? empty : other, b = empty_first ? other : empty;
    tds result;
    // A leftover label shows that the product replaces the forcible list of its result and does
    // not add to it.
    result.forcible = {9};
    product_maps maps;
    sync_product(a, b, result, maps);
    EXPECT_TRUE(result.states.empty());
    EXPECT_TRUE(result.forcible.empty());
    // With no product state, no transition of the other operand survives, so its whole alphabet 0,
    // 3, 4 counts as blocked.
    EXPECT_EQ(blocked_events(a.states, b.states, result.states), (event_list{0, 3, 4}));
    meet_tds(a, b, result, maps);
    EXPECT_TRUE(result.states.empty());
    EXPECT_TRUE(maps.state_to_pair.empty());
  }
}

TEST(ProductsTest, DisjointLabelsMeetInTheInitialPairAndSyncInterleaves) {
  struct disjoint_case {
    const char* name;
    std::vector<int32_t> first_marked, second_marked;
    std::string meet;
  };
  const std::vector<disjoint_case> cases = {
      {"both_initial_marked", {0}, {0}, "0*:| "},
      {"one_initial_unmarked", {0}, {1}, "0:| "},
  };
  for (const disjoint_case& c : cases) {
    SCOPED_TRACE(c.name);
    tds first, second, result;
    first.states = make_states(2, {{0, 1, 1}, {1, 3, 0}}, c.first_marked);
    second.states = make_states(2, {{0, 2, 1}, {1, 2, 0}}, c.second_marked);
    first.forcible = {1};
    second.forcible = {2};
    product_maps maps;
    meet_tds(first, second, result, maps);
    // Without a shared label the meet cannot leave (0,0). That pair is marked when both initial
    // states are, hence the star in the first case alone.
    EXPECT_EQ(describe(result.states), c.meet);
    EXPECT_TRUE(result.forcible.empty());

    sync_product(first, second, result, maps);
    // All 2 x 2 pairs are reached, and in each pair both operands can move alone by one
    // transition, which makes 4 x 2 = 8.
    EXPECT_EQ(result.states.size(), 4u);
    EXPECT_EQ(count_transitions(result.states), 8);
    EXPECT_EQ(result.forcible, (event_list{1, 2}));
    EXPECT_TRUE(blocked_events(first.states, second.states, result.states).empty());
  }
}

TEST(ProductsTest, SyncReportsLabelsThatNeverSynchronise) {
  // Label 5 is shared but each operand offers it only where the other
  // cannot follow; label 7, private to the second, runs freely.
  tds first, second, result;
  first.states = make_states(2, {{0, 1, 1}, {1, 5, 0}});
  second.states = make_states(2, {{0, 1, 1}, {0, 5, 0}, {1, 7, 1}});
  product_maps maps;
  sync_product(first, second, result, maps);
  // Label 1 moves both operands to (1,1). There the first offers 5 but the second does not, while
  // 7 loops in the second alone; at (0,0) it was the second that offered 5.
  EXPECT_EQ(describe(result.states), "0:1>1 | 1:7>1 | ");
  EXPECT_EQ(blocked_events(first.states, second.states, result.states), (event_list{5}));
}

TEST(ProductsTest, ForcibleConsistency) {
  struct consistency_case {
    const char* name;
    std::vector<edge> first_edges, second_edges;
    event_list first_forcible, second_forcible;
    bool consistent;
  };
  // A label forcible on one side passes if that side alone uses it, as label 3 does. Label 7,
  // forcible on one side but used by neither, counts as a disagreement.
  const std::vector<consistency_case> cases = {
      {"shared_label_forcible_in_one_only", {{0, 1, 0}}, {{0, 1, 0}}, {1}, {}, false},
      {"forcible_label_private_to_first", {{0, 1, 0}, {0, 3, 0}}, {{0, 1, 0}}, {3}, {}, true},
      {"shared_label_forcible_in_both", {{0, 1, 0}}, {{0, 1, 0}, {0, 3, 0}}, {1}, {1, 3}, true},
      {"forcible_label_used_by_neither", {{0, 1, 0}}, {{0, 1, 0}}, {7}, {}, false},
  };
  for (const consistency_case& c : cases) {
    SCOPED_TRACE(c.name);
    tds t1, t2;
    t1.states = make_states(1, c.first_edges);
    t2.states = make_states(1, c.second_edges);
    t1.forcible = c.first_forcible;
    t2.forcible = c.second_forcible;
    EXPECT_EQ(forcible_consistent(t1, t2), c.consistent);
    // Swapping the operands must not change the answer, so a rule that looks at the first list
    // alone would fail here.
    EXPECT_EQ(forcible_consistent(t2, t1), c.consistent);
    ads a1, a2;
    a1.states = t1.states;
    a2.states = t2.states;
    // An ADS has no separate forcible list; the flag sits in each time bound. Both operands get a
    // bound for 1, 3 and 7, whether or not a transition uses the label.
    for (uint16_t e : {1, 3, 7}) {
      a1.bounds.push_back({e, 0, 1000, static_cast<uint16_t>(has_event(c.first_forcible, e))});
      a2.bounds.push_back({e, 0, 1000, static_cast<uint16_t>(has_event(c.second_forcible, e))});
    }
    EXPECT_EQ(forcible_consistent(a1, a2), c.consistent);
  }
}

TEST(ProductsTest, CompMergesTimeBounds) {
  struct bounds_case {
    const char* name;
    time_bound first, second;
    core_status status;
    uint16_t lower, upper;
  };
  // The merged interval runs from the larger lower bound to the smaller upper one. [2,5] with
  // [3,1000] gives [3,5]; [2,3] with [4,6] would run from 4 to 3 and is refused; [2,4] with [4,6]
  // leaves the single point 4.
  const std::vector<bounds_case> cases = {
      {"infinity_yields_to_finite", {1, 2, 5, 1}, {1, 3, 1000, 0}, core_status::done, 3, 5},
      {"empty_interval_refused", {1, 2, 3, 0}, {1, 4, 6, 0}, core_status::bounds_violated, 0, 0},
      {"single_point_accepted", {1, 2, 4, 0}, {1, 4, 6, 0}, core_status::done, 4, 4},
  };
  for (const bounds_case& c : cases) {
    SCOPED_TRACE(c.name);
    ads first, second, result;
    first.states = make_states(1, {{0, 1, 0}, {0, 3, 0}}, {0});
    second.states = make_states(1, {{0, 1, 0}, {0, 2, 0}}, {0});
    // Labels 3 and 0 are bounded in one operand each and must pass through unchanged, label 0 even
    // though no transition carries it. Label 2 has a transition but no bound, so three bounds are
    // expected for four labels.
    first.bounds = {c.first, {3, 0, 9, 1}};
    second.bounds = {{0, 1, 1, 0}, c.second};
    product_maps maps;
    EXPECT_EQ(comp_product(first, second, result, maps), c.status);
    if (c.status != core_status::done) {
      // A refusal must leave the result empty, not half built, and there is nothing further to
      // compare.
      EXPECT_TRUE(result.states.empty());
      EXPECT_TRUE(result.bounds.empty());
      continue;
    }
    EXPECT_EQ(describe(result.states), "0*:1>0 2>0 3>0 | ");
    ASSERT_EQ(result.bounds.size(), 3u);
    EXPECT_EQ(result.bounds[0].event, 0);
    EXPECT_EQ(result.bounds[1].event, 1);
    EXPECT_EQ(result.bounds[1].lower, c.lower);
    EXPECT_EQ(result.bounds[1].upper, c.upper);
    EXPECT_EQ(result.bounds[1].forcible, c.first.forcible);
    EXPECT_EQ(result.bounds[2].forcible, 1);
  }
}

TEST(ProductsTest, LabelListHelpers) {
  event_list a = {0, 2, 5, 9}, b = {2, 3, 9, 11}, a_only, b_only;
  event_difference(a, b, a_only, b_only);
  EXPECT_EQ(a_only, (event_list{0, 5}));
  EXPECT_EQ(b_only, (event_list{3, 11}));
  event_union(a, b);
  EXPECT_EQ(a, (event_list{0, 2, 3, 5, 9, 11}));
  // Label 4 is not in the list and is passed over without effect.
  event_remove(a, {3, 4, 11});
  EXPECT_EQ(a, (event_list{0, 2, 5, 9}));
  // A forcible list as a damaged file may store it: out of order, repeated.
  event_list united;
  event_union(united, {3, 1, 3});
  EXPECT_EQ(united, (event_list{1, 3}));

  state_array states = make_states(2, {{0, 4, 0}, {0, 6, 1}, {1, 1, 0}});
  // State 0 already loops under 4, so that loop must not appear twice. Label 6 is not in the list
  // and keeps its target.
  selfloop_events(states, {2, 4, 8});
  EXPECT_EQ(describe(states), "0:2>0 4>0 6>1 8>0 | 1:1>0 2>1 4>1 8>1 | ");
}

// Random operands with a few labels, some states nondeterministic.
state_array random_states(test_random& rng, int32_t n, int labels) {
  state_array states(n);
  for (int32_t s = 0; s < n; ++s) {
    for (int e = 0; e < labels; ++e) {
      // About three in ten labels are left out of a state, so the operands often disagree on what
      // they offer. Adding, dropping or reordering a draw changes the automata and with them the
      // sizes expected below.
      if (rng.below(10) < 3) continue;
      insert_tran(states[s].trans, static_cast<uint16_t>(e), rng.below(n));
      if (rng.below(10) == 0) insert_tran(states[s].trans, static_cast<uint16_t>(e), rng.below(n));
    }
    if (rng.below(10) < 3) states[s].status = marked_flag;
  }
  return states;
}

// The product as the plain algorithm states it: a full pair table, and each
// transition put in place by sorted insertion.
state_array plain_meet(const state_array& first, const state_array& second) {
  // Pair codes are computed in 64 bits, since the product of two state counts can pass the 32-bit
  // range.
  const int64_t n1 = static_cast<int64_t>(first.size());
  std::vector<int32_t> pair_to_state(first.size() * second.size(), -1);
  std::vector<int64_t> state_to_pair = {0};
  // Code 0 is the initial pair (0,0), so both operands need at least one state.
  pair_to_state[0] = 0;
  state_array product(1);
  // The list grows while it is walked, which makes it the queue of a breadth-first search. The
  // index stays valid when push_back moves the storage.
  for (std::size_t j = 0; j < state_to_pair.size(); ++j) {
    // A code is n1 * x2 + x1: with n1 = 150, the pair (7,2) is 307, and 307 % 150 and 307 / 150
    // give 7 and 2 back.
    const des_state& s1 = first[state_to_pair[j] % n1];
    const des_state& s2 = second[state_to_pair[j] / n1];
    std::size_t a = 0, b = 0;
    while (a < s1.trans.size() && b < s2.trans.size()) {
      // Both lists are sorted by label, so the smaller label has no partner further on and its
      // cursor moves ahead.
      if (s1.trans[a].event != s2.trans[b].event) {
        (s1.trans[a].event < s2.trans[b].event ? a : b)++;
        continue;
      }
      int64_t code = n1 * s2.trans[b].target + s1.trans[a].target;
      if (pair_to_state[code] < 0) {
        pair_to_state[code] = static_cast<int32_t>(state_to_pair.size());
        state_to_pair.push_back(code);
      }
      add_state_tran(product, static_cast<int32_t>(j), s1.trans[a].event, pair_to_state[code]);
      // Both cursors move on, so transitions under one label are paired one to one in list order.
      // If the first operand has two under a label and the second has one, a single product
      // transition results.
      ++a;
      ++b;
    }
  }
  // Brings the array to one state per pair, including pairs found late that have no transitions of
  // their own.
  product.resize(state_to_pair.size());
  for (std::size_t j = 0; j < product.size(); ++j)
    if (is_marked(first[state_to_pair[j] % n1]) && is_marked(second[state_to_pair[j] / n1]))
      product[j].status = marked_flag;
  // This has to follow the marking loop, which assigns the status outright and would wipe the flag
  // from state 0.
  product[0].status |= reached_flag;
  return product;
}

bool same_states(const state_array& a, const state_array& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].status != b[i].status || a[i].trans != b[i].trans || a[i].has_timers ||
        b[i].has_timers || a[i].has_origin || b[i].has_origin)
      return false;
  return true;
}

TEST(ProductsTest, DenseAndHashedPairMapsGiveThePlainProduct) {
  test_random rng(1);
  // Product sizes of the rounds: every one makes the hashed map grow.
  const std::size_t expected_states[] = {9542, 15090, 23083, 33805};
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    state_array first = random_states(rng, 150 + 40 * round, 4);
    state_array second = random_states(rng, 120 + 30 * round, 4);
    state_array dense_product, hashed_product;
    product_maps dense_maps, hashed_maps;
    meet_product(first, second, dense_product, dense_maps, pair_map_mode::dense);
    meet_product(first, second, hashed_product, hashed_maps, pair_map_mode::hashed);
    EXPECT_FALSE(dense_maps.pair_to_state.hashed);
    EXPECT_TRUE(hashed_maps.pair_to_state.hashed);
    EXPECT_EQ(dense_product.size(), expected_states[round]);
    EXPECT_TRUE(same_states(dense_product, plain_meet(first, second)));
    EXPECT_TRUE(same_states(dense_product, hashed_product));
    EXPECT_EQ(dense_maps.state_to_pair, hashed_maps.state_to_pair);
    // The flat form holds the same lists and marks, and no flags.
    for (pair_map_mode mode : {pair_map_mode::dense, pair_map_mode::hashed}) {
      flat_product flat;
      meet_product_flat(first, second, flat, mode);
      ASSERT_EQ(flat.maps.state_to_pair, dense_maps.state_to_pair);
      // The transitions of state j lie from start[j] up to start[j + 1], so start needs one entry
      // more than there are states. These checks stop the test before the loop could index past an
      // end.
      ASSERT_EQ(flat.start.size(), dense_product.size() + 1);
      ASSERT_EQ(flat.marked.size(), dense_product.size());
      ASSERT_EQ(flat.start.back(), flat.trans.size());
      for (std::size_t j = 0; j < dense_product.size(); ++j) {
        std::vector<des_tran> list(flat.trans.begin() + static_cast<std::ptrdiff_t>(flat.start[j]),
                                   flat.trans.begin() + static_cast<std::ptrdiff_t>(flat.start[j + 1]));
        ASSERT_EQ(list, dense_product[j].trans);
        ASSERT_EQ(flat.marked[j] != 0, is_marked(dense_product[j]));
      }
    }
    // Every third state of the second operand is enough here. Pairs that were not reached are
    // looked up too, and both maps must answer -1 for them.
    for (int32_t x2 = 0; x2 < static_cast<int32_t>(second.size()); x2 += 3)
      for (int32_t x1 = 0; x1 < static_cast<int32_t>(first.size()); ++x1)
        ASSERT_EQ(find_pair_state(dense_maps, x1, x2), find_pair_state(hashed_maps, x1, x2));
  }
}

TEST(ProductsTest, HugeOperandsWithSmallReachablePartNeedNoDenseMap) {
  // Two operands of 2,000,000 states: a dense pair map would need 16 TB. Only
  // a small ring at each end is reachable.
  constexpr int32_t huge = 2000000;
  constexpr int32_t ring = 60;
  std::vector<edge> ring_edges;
  for (int32_t s = 0; s < ring; ++s) {
    // Label 1 closes the ring; the second transition uses labels 2, 3 and 4 in turn. State 59 goes
    // to 0 under 1 and to 413 % 60 = 53 under 4.
    int32_t next = s + 1 == ring ? 0 : s + 1;
    ring_edges.push_back({s, 1, next});
    ring_edges.push_back({s, static_cast<uint16_t>(2 + s % 3), (s * 7) % ring});
  }
  std::vector<edge> second_edges;
  for (int32_t s = 0; s < ring / 2; ++s) {
    second_edges.push_back({s, 1, (s + 1) % (ring / 2)});
    second_edges.push_back({s, 3, 0});
    second_edges.push_back({s, 4, (s * 5) % (ring / 2)});
  }
  state_array small_first = make_states(ring, ring_edges, {0, 5});
  state_array small_second = make_states(ring / 2, second_edges, {0, 7});
  state_array huge_first = small_first, huge_second = small_second;
  // The added states come after the ring and have no transitions, so the ring keeps its numbers
  // and the small product can serve as the expected one.
  huge_first.resize(huge);
  huge_second.resize(huge);
  huge_first.back().trans = {{0, 1}};  // unreachable, points into the ring
  huge_first.back().status = marked_flag;

  state_array expected, product;
  product_maps expected_maps, maps;
  meet_product(small_first, small_second, expected, expected_maps);
  // With the mode left to the function, 60 x 30 = 1800 pairs get the dense map and the huge
  // operands the hashed one.
  EXPECT_FALSE(expected_maps.pair_to_state.hashed);

  meet_product(huge_first, huge_second, product, maps);
  EXPECT_TRUE(maps.pair_to_state.hashed);
  EXPECT_TRUE(same_states(expected, product));
  // The decoded pairs are compared, not the codes: as n1 * x2 + x1, the pair (2,1) is 62 for 60
  // states but 2000002 for the huge operand.
  EXPECT_EQ(describe_pairs(expected_maps), describe_pairs(maps));
  // As n1 * x2 + x1 this last pair would be 3,999,999,999,999, far beyond 32 bits, so a truncated
  // code could hit a reached pair by mistake.
  EXPECT_EQ(find_pair_state(maps, huge - 1, huge - 1), -1);

  // Forcing the dense map on these operands is refused as out of memory.
  EXPECT_THROW(meet_product(huge_first, huge_second, product, maps, pair_map_mode::dense), std::bad_alloc);
}

// Rings of 1448 and 1449 states under one label meet in one cycle through
// all 2,098,152 pairs: the map starts hashed and turns dense on the way, and
// the product is the one the hashed map alone gives.
TEST(ProductsTest, PairMapTurningDenseOnTheWayKeepsTheProduct) {
  auto ring = [](int32_t n) {
    state_array states(static_cast<std::size_t>(n));
    // A des_tran names the target first and then the label, unlike the edges given to make_states,
    // which go source, label, target.
    for (int32_t s = 0; s < n; ++s) states[s].trans.push_back(des_tran{(s + 1) % n, 1});
    states[0].status = marked_flag;
    return states;
  };
  // Consecutive numbers share no factor, so the joint cycle closes after 1448 x 1449 steps and
  // passes through each pair once.
  const state_array first = ring(1448), second = ring(1449);
  flat_product turned, hashed;
  meet_product_flat(first, second, turned);
  meet_product_flat(first, second, hashed, pair_map_mode::hashed);
  // The flag tells the form the map ended in; without this check the test could pass with no
  // switch having taken place.
  EXPECT_FALSE(turned.maps.pair_to_state.hashed);
  ASSERT_EQ(flat_state_count(turned), 1448 * 1449);
  EXPECT_EQ(turned.maps.state_to_pair, hashed.maps.state_to_pair);
  EXPECT_EQ(turned.trans, hashed.trans);
  EXPECT_EQ(turned.marked, hashed.marked);
  // Steps of 97 and 13 sample 15 x 112 = 1680 pairs across the table, enough to notice entries
  // lost or misplaced in the switch.
  for (int32_t x2 = 0; x2 < 1449; x2 += 97)
    for (int32_t x1 = 0; x1 < 1448; x1 += 13)
      ASSERT_EQ(find_pair_state(turned.maps, x1, x2), find_pair_state(hashed.maps, x1, x2));
  // After k steps the rings stand at k % 1448 and k % 1449, so state 5 is the pair (5,5). It was
  // numbered early, so its entry must have outlived the change of map.
  EXPECT_EQ(find_pair_state(turned.maps, 5, 5), 5);
}

}  // namespace
