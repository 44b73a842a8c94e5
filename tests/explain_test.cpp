// Explanations and verify: hand-made automata with known strings, and random
// tables where every string is replayed against a reference worked out here
// by plain iteration and checked to be the shortest.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "ops/condat.h"
#include "ops/explain.h"
#include "ops/isomorph.h"
#include "ops/products.h"
#include "ops/supcon.h"
#include "ops/verify.h"
#include "store/model.h"
#include "tests/test_random.h"
#include "tests/test_util.h"

namespace {

// Label 0 is even and so counts as uncontrollable, but the references treat it apart: a forcible
// label can preempt it. The helpers below share one convention, -1 for a state that doesn't exist,
// which step passes on, so a whole string can be replayed and checked once at its end. Strings
// from the explained operations are replayed with replay, and their lengths are compared with a
// breadth-first search, by nearest on one automaton or walk_shortest on several. The random tests
// draw from seeded generators, so a draw added, dropped or moved changes the exact counts they
// expect.
constexpr uint16_t tick = 0;

// --- References --------------------------------------------------------------

int32_t step(const state_array& states, int32_t s, uint16_t e) {
  // A lost walk stays lost: -1 goes in and comes out again, without indexing the states.
  if (s < 0) return -1;
  for (const des_tran& t : states[s].trans)
    if (t.event == e) return t.target;
  return -1;
}

// An automaton of no states has no initial state, so even the empty string gives -1 there.
int32_t replay(const state_array& states, const event_string& events) {
  int32_t s = states.empty() ? -1 : 0;
  for (uint16_t e : events) s = step(states, s, e);
  return s;
}

bool has(const state_array& states, int32_t s, uint16_t e) { return step(states, s, e) >= 0; }

// Distance from state 0 to the nearest state with `wanted`, or -1.
template <class Wanted>
int nearest(const state_array& states, Wanted wanted) {
  // Guards the start at state 0, which an empty automaton doesn't have.
  if (states.empty()) return -1;
  std::vector<int> depth(states.size(), -1);
  std::deque<int32_t> queue{0};
  depth[0] = 0;
  while (!queue.empty()) {
    const int32_t s = queue.front();
    queue.pop_front();
    // The test is made when a state leaves the queue. States leave in order of depth, so the first
    // hit is at the shortest distance, and the start itself gives 0.
    if (wanted(s)) return depth[s];
    for (const des_tran& t : states[s].trans)
      if (depth[t.target] < 0) {
        depth[t.target] = depth[s] + 1;
        queue.push_back(t.target);
      }
  }
  return -1;
}

// States that can reach a marked state with `alive` set, through such states.
std::vector<uint8_t> coreachable(const state_array& states, const std::vector<uint8_t>& alive) {
  // Starts from the living marked states and sweeps until a sweep adds nothing. A state is added
  // only if it is alive itself, so no path runs through a removed state.
  std::vector<uint8_t> co(states.size(), 0);
  for (std::size_t s = 0; s < states.size(); ++s) co[s] = alive[s] && is_marked(states[s]);
  for (bool grew = true; grew;) {
    grew = false;
    for (std::size_t s = 0; s < states.size(); ++s) {
      if (co[s] || !alive[s]) continue;
      for (const des_tran& t : states[s].trans)
        if (co[t.target]) co[s] = grew = true;
    }
  }
  return co;
}

// Supcon's removals as phases: the rule alone to its largest set, each state
// it removed judged against that set, then the blocking states, and again.
struct reference_removals {
  // All vectors are indexed by product state. `phase` is 0 for a state no phase removed, odd for a
  // removal by the rule and even for one by blocking, rising with each round. `first` is 1 where
  // the removal needs no other removal to explain it. A state cut off from the initial state keeps
  // `alive` 1 and phase 0 and is told apart only by its rule.
  state_array product;
  std::vector<removal_rule> rule;
  std::vector<uint16_t> event;
  std::vector<uint8_t> first, alive;
  std::vector<int> phase;
};

// When `holds` is false, the other fields say why; `first` is true only if the specification
// itself refuses the label, not where the label leads to a removed state.
struct rule_check {
  bool holds;
  removal_rule rule;
  uint16_t event;
  bool first;
};

// Judges product state p, with x as its plant state, against the states still alive. For each
// uncontrollable label of the plant it counts the product transitions, `all`, and those into
// living states, `good`. No good one means a failure, and `all` of 0 means that the specification
// refuses the label outright.
rule_check check_rule(const tds& plant, const des_state& x, const des_state& p, const std::vector<uint8_t>& alive) {
  bool uncontrollable = false, outright = false, tick_short = false, tick_outright = false;
  uint16_t label = 0, outright_label = 0;
  for (const des_tran& t : x.trans) {
    if (is_controllable(t.event)) continue;
    int all = 0, good = 0;
    for (const des_tran& q : p.trans)
      if (q.event == t.event) ++all, good += alive[q.target];
    if (good >= 1) continue;
    // Tick is only noted here, because whether it fails depends on the forcible labels looked at
    // after the loop.
    if (t.event == tick) {
      tick_short = true;
      tick_outright = all == 0;
    } else {
      if (!uncontrollable) label = t.event;
      uncontrollable = true;
      if (all == 0 && !outright) outright = true, outright_label = t.event;
    }
  }
  // The order of the returns is the order of blame: an outright refused label, an outright refused
  // tick, a label into a removed state, then tick into one. A state with several failures is thus
  // reported by the cause that stands on its own.
  if (outright) return {false, removal_rule::uncontrollable, outright_label, true};
  bool tick_fails = tick_short;
  // A forcible label preempts tick only if the product still has it and it leads to a living
  // state. Forcing into a removed state saves nothing.
  for (const des_tran& q : p.trans)
    if (has_event(plant.forcible, q.event) && alive[q.target]) tick_fails = false;
  if (tick_fails && tick_outright) return {false, removal_rule::tick, tick, true};
  if (uncontrollable) return {false, removal_rule::uncontrollable, label, false};
  if (tick_fails) return {false, removal_rule::tick, tick, false};
  return {true, removal_rule::kept, 0, false};
}

reference_removals reference_supcon(const tds& plant, const tds& spec) {
  reference_removals r;
  product_maps maps;
  meet_product(plant.states, spec.states, r.product, maps);
  const std::size_t n = r.product.size();
  const auto plant_state = [&](std::size_t p) -> const des_state& {
    // The pair number's remainder by the plant's size is the plant state: with 4 plant states,
    // pair 9 belongs to plant state 1.
    return plant.states[static_cast<std::size_t>(maps.state_to_pair[p] % static_cast<int64_t>(plant.states.size()))];
  };
  r.rule.assign(n, removal_rule::kept);
  r.event.assign(n, 0);
  r.first.assign(n, 0);
  r.alive.assign(n, 1);
  r.phase.assign(n, 0);
  for (int round = 0; n > 0; ++round) {
    // Keeps the set as it was before this phase, so that the states which fall in it can be picked
    // out once it has settled.
    std::vector<uint8_t> before = r.alive;
    // Removals take effect within the sweep. That is sound because a smaller living set can only
    // make more states fail, so any order ends in the same largest set.
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t p = 0; p < n; ++p)
        if (r.alive[p] && !check_rule(plant, plant_state(p), r.product[p], r.alive).holds) r.alive[p] = 0, changed = true;
    }
    for (std::size_t p = 0; p < n; ++p)
      if (before[p] && !r.alive[p]) {
        // Judged again against the settled set: during the sweeps a state's reason could depend on
        // the order in which its successors fell. The state counts as removed here too, so its own
        // loops don't save it.
        const rule_check c = check_rule(plant, plant_state(p), r.product[p], r.alive);
        r.rule[p] = c.rule, r.event[p] = c.event, r.first[p] = c.first, r.phase[p] = 2 * round + 1;
      }
    // Once the initial state is gone the result is empty, and later phases would not add to its
    // explanation.
    if (!r.alive[0]) break;
    // Worked out once before any state is dropped, so every blocking state of this round falls in
    // the same phase.
    const std::vector<uint8_t> co = coreachable(r.product, r.alive);
    bool dropped = false;
    for (std::size_t p = 0; p < n; ++p)
      if (r.alive[p] && !co[p]) {
        r.alive[p] = 0, dropped = true;
        r.rule[p] = removal_rule::blocking, r.first[p] = 1, r.phase[p] = 2 * round + 2;
      }
    // Dropping blocking states may break the rule elsewhere, so another round is needed unless
    // nothing was dropped or the initial state fell.
    if (!dropped || !r.alive[0]) break;
  }
  if (n > 0) {
    // If the initial state was removed, nothing is marked as reached, and every state still alive
    // is filed as unreachable.
    std::vector<uint8_t> reached(n, 0);
    if (r.alive[0]) {
      reached[0] = 1;
      for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t p = 0; p < n; ++p)
          if (reached[p])
            for (const des_tran& t : r.product[p].trans)
              if (r.alive[t.target] && !reached[t.target]) reached[t.target] = grew = true;
      }
    }
    for (std::size_t p = 0; p < n; ++p)
      if (r.alive[p] && !reached[p]) r.rule[p] = removal_rule::unreachable;
  }
  return r;
}

// Deterministic, labels 0 to 5 (0 tick; 1, 3, 5 controllable; 2, 4
// uncontrollable), forcible 1 and 3; `even_odds` in 10 that a state offers
// an even label.
tds random_tds(test_random& rng, int32_t n, unsigned even_odds, bool with_tick = true) {
  // Each label is tried once per state, which is what keeps the automaton deterministic. The draws
  // come in a fixed order: the mark, then for each label whether it is offered, then its target if
  // so.
  tds t;
  t.states.resize(static_cast<std::size_t>(n));
  for (int32_t s = 0; s < n; ++s) {
    if (rng() % 2) t.states[s].status = marked_flag;
    for (uint16_t e = with_tick ? 0 : 1; e < 6; ++e)
      if (rng() % 10 < (is_controllable(e) ? 6u : even_odds)) insert_tran(t.states[s].trans, e, rng.below(n));
  }
  t.forcible = {1, 3};
  return t;
}

// --- Supcon ----------------------------------------------------------------------

TEST(ExplainSupcon, EmptyResultsNameTheirFirstRemoval) {
  // `rule`, `event` and `events` describe the first removal: its cause, the label at fault and the
  // string to it. For blocking there is no label, so `event` is 0.
  struct empty_case {
    const char* name;
    tds plant, spec;
    removal_rule rule;
    uint16_t event;
    event_string events;
  };
  const std::vector<empty_case> cases = {
      // The controllable 1 leads to a refusal of 4 at once, but a
      // supervisor disables it; the uncontrollable 2 6 it cannot.
      {"an uncontrollable chain to a refused label",
       make_tds(4, {{0, 1, 3}, {0, 2, 1}, {1, 6, 2}, {2, 4, 0}, {3, 4, 0}}, {0, 1, 2, 3}),
       make_tds(4, {{0, 1, 3}, {0, 2, 1}, {1, 6, 2}}, {0, 1, 2, 3}), removal_rule::uncontrollable, 4, {2, 6}},
      {"tick refused with nothing to force", make_tds(1, {{0, tick, 0}, {0, 1, 0}}, {0}, {1}),
       make_tds(1, {{0, 3, 0}}, {0}), removal_rule::tick, tick, {}},
      // Forcing 1 would preempt the refused tick, but 1 leads to a refusal
      // of 2: the initial state is the first removal, for tick.
      {"tick preemptable only into a removed state",
       make_tds(3, {{0, tick, 0}, {0, 1, 1}, {1, 2, 2}}, {0, 1, 2}, {1}),
       make_tds(2, {{0, 1, 1}}, {0, 1}, {1}), removal_rule::tick, tick, {}},
      {"ticks that nothing preempts, to a refused label",
       make_tds(3, {{0, tick, 1}, {1, tick, 2}, {2, 2, 0}}, {0, 1, 2}),
       make_tds(3, {{0, tick, 1}, {1, tick, 2}}, {0, 1, 2}), removal_rule::uncontrollable, 2, {tick, tick}},
      {"an uncontrollable label into a blocking state", make_tds(3, {{0, 2, 1}, {1, 1, 2}}, {0, 2}),
       make_tds(2, {{0, 2, 1}}, {0}), removal_rule::blocking, 0, {2}},
      {"no marked state at all", make_tds(2, {{0, 1, 1}}, {1}), make_tds(1, {{0, 1, 0}}, {}),
       removal_rule::blocking, 0, {}},
  };
  for (const empty_case& c : cases) {
    tds result;
    // Supcon runs first to establish that the result is empty; otherwise a first removal would
    // have nothing to explain.
    ASSERT_EQ(supcon(c.plant, c.spec, result), core_status::done) << c.name;
    ASSERT_TRUE(result.states.empty()) << c.name;
    const supcon_explanation why = explain_supcon(c.plant, c.spec);
    EXPECT_TRUE(why.empty) << c.name;
    EXPECT_EQ(why.first_rule, c.rule) << c.name;
    EXPECT_EQ(why.first_event, c.event) << c.name;
    EXPECT_EQ(why.first_string, c.events) << c.name;
  }
}

TEST(ExplainSupcon, CountsAndStringsOfAKeptSupervisor) {
  // Product: 0 = (0,0), 1 = (1,1) after 1, 2 = (2,2) after 3, 3 = (3,3)
  // after 5. State 1 refuses the uncontrollable 2; state 3 is a dead end.
  const tds plant = make_tds(4, {{0, 1, 1}, {0, 3, 2}, {0, 5, 3}, {1, 2, 0}}, {0, 2});
  // The specification drops only 2. State 0 reaches state 1 by the controllable 1 and state 3 by
  // the controllable 5, so both can be disabled, and 0 and 2 are left as the marked, kept pair.
  const tds spec = make_tds(4, {{0, 1, 1}, {0, 3, 2}, {0, 5, 3}}, {0, 2});
  const supcon_explanation why = explain_supcon(plant, spec);
  EXPECT_FALSE(why.empty);
  EXPECT_EQ(why.product_states, 4);
  EXPECT_EQ(why.kept, 2);
  const rule_witness& u = why.rules[static_cast<int>(removal_rule::uncontrollable)];
  EXPECT_EQ(u.removed, 1);
  EXPECT_EQ(u.events, event_string{1});
  EXPECT_EQ(u.event, 2);
  const rule_witness& b = why.rules[static_cast<int>(removal_rule::blocking)];
  EXPECT_EQ(b.removed, 1);
  EXPECT_EQ(b.events, event_string{5});
  EXPECT_EQ(why.rules[static_cast<int>(removal_rule::tick)].removed, 0);
  EXPECT_FALSE(why.rules[static_cast<int>(removal_rule::tick)].found);
  EXPECT_EQ(why.rules[static_cast<int>(removal_rule::unreachable)].removed, 0);
}

TEST(ExplainSupcon, RandomTableAgreesWithThePhasesAndEveryStringIsShortest) {
  test_random rng(29);
  int empty = 0, partial = 0, chains = 0;
  int by_rule[removal_rule_count] = {};
  for (int round = 0; round < 600; ++round) {
    // The sizes and odds turn with the round: plants of 2 to 9 states with specifications of 1 to
    // 5, tick left out of some of them, so that empty, partial and untouched results all turn up.
    const tds plant = random_tds(rng, 2 + round % 8, round % 3 == 0 ? 8 : 5, round % 2 == 0);
    tds spec = random_tds(rng, 1 + round % 5, 9, round % 4 != 1);
    // Supcon needs operands that agree on their forcible labels. The specification's list is
    // dropped if they clash, and the round is skipped if that doesn't settle it.
    if (!forcible_consistent(plant, spec)) spec.forcible.clear();
    if (!forcible_consistent(plant, spec)) continue;
    tds result;
    ASSERT_EQ(supcon(plant, spec, result), core_status::done);
    const supcon_explanation why = explain_supcon(plant, spec);
    const reference_removals ref = reference_supcon(plant, spec);
    ASSERT_EQ(why.kept, static_cast<int64_t>(result.states.size())) << "round " << round;
    ASSERT_EQ(why.empty, result.states.empty()) << "round " << round;
    for (int r = 1; r < removal_rule_count; ++r) {
      const rule_witness& w = why.rules[r];
      int64_t count = 0;
      for (removal_rule x : ref.rule) count += static_cast<int>(x) == r;
      ASSERT_EQ(w.removed, count) << "round " << round << " rule " << r;
      // Counts rounds in which the rule removed something, not the states removed.
      by_rule[r] += count > 0;
      if (count == 0) continue;
      ASSERT_TRUE(w.found);
      const int32_t end = replay(ref.product, w.events);
      ASSERT_GE(end, 0) << "round " << round;
      EXPECT_EQ(static_cast<int>(ref.rule[end]), r) << "round " << round;
      if (r == static_cast<int>(removal_rule::uncontrollable)) {
        EXPECT_EQ(w.event, ref.event[end]);
      }
      // The search covers the whole product, removed states included, since a removed state is
      // exactly what the string has to reach.
      EXPECT_EQ(static_cast<int>(w.events.size()),
                nearest(ref.product, [&](int32_t s) { return static_cast<int>(ref.rule[s]) == r; }))
          << "round " << round;
    }
    // A first string exists only for an empty supervisor. The other rounds are counted as partial
    // if some product states were lost.
    if (!why.empty || ref.product.empty()) {
      partial += !why.empty && why.kept < why.product_states;
      continue;
    }
    ++empty;
    // The string: from the initial state, labels the supervisor cannot
    // refuse there, into states removed by then, to a first removal.
    const int at = ref.phase[0];
    // `alive` has to be tested as well: a state that no phase removed has phase 0, which would
    // pass the comparison.
    auto outside = [&](int32_t s) { return !ref.alive[s] && ref.phase[s] <= at; };
    // A chain ends at a state that fell in an earlier phase, or at one whose removal needs no
    // other. With `at` equal to 3, for example, a state removed as blocking in phase 2 ends it.
    auto root = [&](int32_t s) { return ref.phase[s] < at || ref.first[s]; };
    auto usable = [&](int32_t p, uint16_t e, int32_t q) {
      if (root(p) || is_controllable(e) || !outside(q)) return false;
      if (e != tick) return true;
      // Tick carries the chain on only if every forcible label at p leads to a removed state too;
      // otherwise the supervisor could have preempted it.
      for (const des_tran& f : ref.product[p].trans)
        if (has_event(plant.forcible, f.event) && !outside(f.target)) return false;
      return true;
    };
    int32_t s = 0;
    for (uint16_t e : why.first_string) {
      const int32_t next = step(ref.product, s, e);
      ASSERT_GE(next, 0) << "round " << round;
      ASSERT_TRUE(usable(s, e, next)) << "round " << round;
      s = next;
    }
    ASSERT_TRUE(root(s)) << "round " << round;
    EXPECT_EQ(why.first_rule, ref.rule[s]) << "round " << round;
    EXPECT_EQ(why.first_event, ref.event[s]) << "round " << round;
    // No shorter such string.
    std::vector<int> depth(ref.product.size(), -1);
    // Searches again over usable steps only, so the length is compared with other strings that
    // explain the fall, not with every path through the product.
    std::deque<int32_t> queue{0};
    depth[0] = 0;
    int shortest = -1;
    while (!queue.empty() && shortest < 0) {
      const int32_t p = queue.front();
      queue.pop_front();
      if (root(p)) shortest = depth[p];
      for (const des_tran& t : ref.product[p].trans)
        if (depth[t.target] < 0 && usable(p, t.event, t.target)) depth[t.target] = depth[p] + 1, queue.push_back(t.target);
    }
    EXPECT_EQ(static_cast<int>(why.first_string.size()), shortest) << "round " << round;
    // An empty first string passes the replay above without taking a step, so this counts the
    // rounds in which a chain was really followed.
    chains += !why.first_string.empty();
  }
  // Fixed by the generator: every rule, empty and partial results, chains.
  EXPECT_EQ(empty, 272);
  EXPECT_EQ(partial, 54);
  EXPECT_EQ(chains, 102);
  EXPECT_EQ(by_rule[1], 217);
  EXPECT_EQ(by_rule[2], 49);
  EXPECT_EQ(by_rule[3], 171);
  EXPECT_EQ(by_rule[4], 99);
}

// Chains that run against the numbering (each state reached by 1 from the
// one before, and going back by 2 or 3): a removal or a mark passes one
// state per sweep, more than the sweeps tried before the reverse graph.
TEST(ExplainSupcon, ChainsAgainstTheNumberingSettleToo) {
  const int32_t m = 60;
  std::vector<edge> back_by_two, back_by_three;
  for (int32_t i = 0; i < m; ++i) {
    back_by_two.push_back({i, 1, i + 1});
    back_by_two.push_back({i + 1, 2, i});
    back_by_three.push_back({i, 1, i + 1});
    back_by_three.push_back({i + 1, 3, i});
  }
  std::vector<int32_t> all;
  for (int32_t i = 0; i <= m; ++i) all.push_back(i);
  // The uncontrollable 4 at the initial state is refused: every state falls.
  std::vector<edge> with_four = back_by_two;
  // With 4 refused, state 0 falls; state 1 goes to 0 by the uncontrollable 2 and falls next, and
  // so on up to state 60. All 61 removals are therefore by the uncontrollable rule.
  with_four.push_back({0, 4, 0});
  const supcon_explanation removed = explain_supcon(make_tds(m + 1, with_four, all), make_tds(m + 1, back_by_two, all));
  EXPECT_TRUE(removed.empty);
  EXPECT_EQ(removed.rules[static_cast<int>(removal_rule::uncontrollable)].removed, m + 1);
  // Only the initial state is marked: every state reaches it going back.
  const tds ladder = make_tds(m + 1, back_by_three, {0});
  // Its own specification refuses nothing, and 3 is controllable, so only blocking could remove a
  // state. The mark at 0 has to travel back through all 60 steps to show that none blocks.
  const supcon_explanation kept = explain_supcon(ladder, ladder);
  EXPECT_EQ(kept.kept, m + 1);
  EXPECT_EQ(kept.rules[static_cast<int>(removal_rule::blocking)].removed, 0);
}

TEST(ExplainText, StringsAreCutAtALabel) {
  // The limit counts characters, with the dots included. The full text "11 0 13" takes 7 and fits
  // 7. With 6, "11 0 ..." would take 8, so the cut moves back to "11 ...". If not even the first
  // label fits beside the dots, the dots stand alone.
  EXPECT_EQ(string_text({}), "");
  EXPECT_EQ(string_text({11, 0, 13}), "11 0 13");
  EXPECT_EQ(string_text({11, 0, 13}, 7), "11 0 13");
  EXPECT_EQ(string_text({11, 0, 13}, 6), "11 ...");
  EXPECT_EQ(string_text({11, 0, 13, 15}, 9), "11 0 ...");
  EXPECT_EQ(string_text({1011}, 3), "...");
}

TEST(ExplainForcible, DisagreementsOnSharedLabelsOnly) {
  const tds a = make_tds(1, {{0, 1, 0}, {0, 3, 0}, {0, 5, 0}}, {0}, {1, 5});
  const tds b = make_tds(1, {{0, 1, 0}, {0, 3, 0}, {0, 7, 0}}, {0}, {3, 7});
  // Only 1 and 3 occur in both automata. The forcible 5 of the first and 7 of the second are on
  // one side only and don't count as a disagreement.
  const forcible_clash clash = forcible_differences(a, b);
  EXPECT_EQ(clash.first_only, event_list{1});
  EXPECT_EQ(clash.second_only, event_list{3});
  EXPECT_TRUE(forcible_differences(a, a).first_only.empty());
  ads x, y;
  x.states = a.states;
  y.states = b.states;
  // For an ADS the forcible mark is read from the last field of each time bound. Label 3 is
  // forcible in neither, so only 1 is left as a difference.
  x.bounds = {{1, 0, 1000, 1}, {3, 0, 1000, 0}};
  y.bounds = {{1, 0, 1000, 0}, {3, 0, 1000, 0}};
  EXPECT_EQ(forcible_differences(x, y).first_only, event_list{1});
  EXPECT_TRUE(forcible_differences(x, y).second_only.empty());
}

// --- Nonconflict ------------------------------------------------------------------

TEST(ExplainConflict, TheShortestStringIntoABlockingState) {
  // Meet: 0 = (0,0), 1 = (1,1) after 1 (a dead end: 3 is not shared there),
  // 2 = (3,2) after 5, marked in both.
  const state_array a = make_states(4, {{0, 1, 1}, {1, 3, 2}, {0, 5, 3}}, {2, 3});
  const state_array b = make_states(3, {{0, 1, 1}, {0, 5, 2}}, {2});
  event_string events;
  ASSERT_TRUE(conflict_string(a, b, events));
  EXPECT_EQ(events, event_string{1});
  // Met with itself, state 1 keeps its 3 into the marked state 2, so the dead end disappears.
  EXPECT_FALSE(conflict_string(a, a, events));
  // Nothing marked in both: the initial state itself.
  ASSERT_TRUE(conflict_string(a, make_states(1, {{0, 1, 0}}), events));
  EXPECT_EQ(events, event_string{});
}

TEST(ExplainConflict, RandomTableReplaysToTheNearestBlockingState) {
  test_random rng(31);
  int conflicting = 0;
  for (int round = 0; round < 400; ++round) {
    const tds a = random_tds(rng, 1 + round % 7, 6), b = random_tds(rng, 1 + round % 5, 6);
    event_string events;
    const bool found = conflict_string(a.states, b.states, events);
    // The search and the verdict are separate operations and have to agree in every round,
    // including those with no conflict.
    ASSERT_EQ(found, !is_nonconflicting(a, b)) << "round " << round;
    if (!found) continue;
    ++conflicting;
    state_array product;
    product_maps maps;
    meet_product(a.states, b.states, product, maps);
    // With every state alive this is plain coreachability of the meet.
    const std::vector<uint8_t> co = coreachable(product, std::vector<uint8_t>(product.size(), 1));
    const int32_t end = replay(product, events);
    ASSERT_GE(end, 0);
    EXPECT_FALSE(co[end]) << "round " << round;
    EXPECT_EQ(static_cast<int>(events.size()), nearest(product, [&](int32_t s) { return !co[s]; }));
  }
  // Makes sure that enough rounds conflict for the replay checks to mean something.
  EXPECT_GT(conflicting, 50);
}

// --- Condat -------------------------------------------------------------------------

TEST(ExplainCondat, TheLowestFailingSupervisorState) {
  condat_culprit culprit;
  // The supervisor disables the uncontrollable 2 after 1.
  ASSERT_TRUE(condat_culprit_of(make_states(2, {{0, 1, 1}, {1, 2, 0}, {1, 4, 0}}),
                                make_states(2, {{0, 1, 1}, {1, 4, 0}}), {}, culprit));
  EXPECT_EQ(culprit.state, 1);
  EXPECT_EQ(culprit.event, 2);
  EXPECT_EQ(culprit.events, event_string{1});
  // Tick disabled at the start with nothing forced.
  ASSERT_TRUE(condat_culprit_of(make_states(1, {{0, tick, 0}, {0, 1, 0}}), make_states(1, {}), {1}, culprit));
  EXPECT_EQ(culprit.state, 0);
  EXPECT_EQ(culprit.event, tick);
  EXPECT_EQ(culprit.events, event_string{});
  // Tick disabled where the forcible 1 is enabled: controllable.
  EXPECT_FALSE(condat_culprit_of(make_states(1, {{0, tick, 0}, {0, 1, 0}}), make_states(1, {{0, 1, 0}}), {1},
                                 culprit));
}

TEST(ExplainCondat, RandomTableAgreesWithTheVerdict) {
  test_random rng(37);
  int uncontrollable = 0;
  for (int round = 0; round < 400; ++round) {
    const tds plant = random_tds(rng, 1 + round % 6, 6);
    tds sup = random_tds(rng, 1 + round % 5, 6);
    if (!forcible_consistent(plant, sup)) sup.forcible.clear();
    if (!forcible_consistent(plant, sup)) continue;
    tds control;
    bool controllable = false;
    // Condat's own verdict is the yardstick, both for whether there is a culprit and, from its
    // control records, for which state it is.
    ASSERT_EQ(condat(plant, sup, control, controllable), core_status::done);
    condat_culprit culprit;
    ASSERT_EQ(condat_culprit_of(plant.states, sup.states, plant.forcible, culprit), !controllable);
    if (controllable) continue;
    ++uncontrollable;
    // The lowest record that fails the verdict.
    int32_t lowest = -1;
    for (std::size_t s = 0; s < control.states.size() && lowest < 0; ++s) {
      // Each record is judged alone, as an automaton of one state, so the first one to fail gives
      // the lowest supervisor state at fault.
      state_array one{control.states[s]};
      if (!control_is_controllable(one)) lowest = static_cast<int32_t>(s);
    }
    EXPECT_EQ(culprit.state, lowest) << "round " << round;
    const int32_t g = replay(plant.states, culprit.events), s = replay(sup.states, culprit.events);
    ASSERT_GE(g, 0);
    // The same string has to bring the supervisor to the culprit state and the plant to a state
    // that allows the disabled event.
    ASSERT_EQ(s, culprit.state);
    EXPECT_TRUE(has(plant.states, g, culprit.event));
    EXPECT_FALSE(has(sup.states, s, culprit.event));
    state_array product;
    product_maps maps;
    meet_product(plant.states, sup.states, product, maps);
    // Shortest means shortest to this supervisor state with this event allowed by the plant. The
    // culprit is picked by its number, so another failing state may lie nearer.
    EXPECT_EQ(static_cast<int>(culprit.events.size()), nearest(product, [&](int32_t p) {
                return second_component(maps, p) == culprit.state &&
                       has(plant.states, first_component(maps, p), culprit.event) &&
                       !has(product, p, culprit.event);
              }))
        << "round " << round;
  }
  EXPECT_GT(uncontrollable, 50);
}

// --- Verify ---------------------------------------------------------------------------

// Shortest string by walking the automata side by side (-1 once one has
// fallen out), through tuples where `go_on` holds, to one where `wanted`
// holds; labels 0 to 5. -1 when there is none.
template <class GoOn, class Wanted>
int walk_shortest(const std::vector<const state_array*>& automata, GoOn go_on, Wanted wanted) {
  using tuple = std::vector<int32_t>;
  tuple start;
  for (const state_array* a : automata) start.push_back(a->empty() ? -1 : 0);
  // Serves as the visited set too. Fallen automata stay at -1, so there are finitely many tuples
  // and the search ends.
  std::map<tuple, int> depth{{start, 0}};
  std::deque<tuple> queue{start};
  while (!queue.empty()) {
    const tuple t = queue.front();
    queue.pop_front();
    // Tested before `go_on`, so a tuple outside the region can be the answer even though it is
    // never expanded. A string that leaves the specification is found this way.
    if (wanted(t)) return depth[t];
    if (!go_on(t)) continue;
    for (uint16_t e = 0; e < 6; ++e) {
      tuple next;
      for (std::size_t i = 0; i < automata.size(); ++i) next.push_back(step(*automata[i], t[i], e));
      // emplace inserts only a tuple not seen before, so each one is queued once, at its smallest
      // depth.
      if (depth.emplace(next, depth[t] + 1).second) queue.push_back(next);
    }
  }
  return -1;
}

// A fallen automaton counts as unmarked.
bool marked_at(const state_array& a, int32_t s) { return s >= 0 && is_marked(a[s]); }

// Every false property's string replays to what it claims, and is the shortest.
void check_report(const tds& plant, const tds& sup, const tds& spec, const verify_report& report, int round) {
  const state_array &g = plant.states, &h = sup.states, &e = spec.states;
  const auto in_loop = [](const std::vector<int32_t>& t) { return t[0] >= 0 && t[1] >= 0; };
  const auto refuses = [&](const std::vector<int32_t>& t, uint16_t label) {
    return in_loop(t) && has(g, t[0], label) && !has(h, t[1], label);
  };
  const auto uncontrollable_at = [&](const std::vector<int32_t>& t) {
    if (!in_loop(t)) return false;
    // These are the only uncontrollable labels besides tick that random_tds produces. They are
    // tried first, as no forcible label can excuse their refusal.
    for (uint16_t l : {2, 4})
      if (refuses(t, l)) return true;
    if (!refuses(t, tick)) return false;
    // Tick may be disabled if a forcible label is enabled in the plant and the supervisor at once.
    for (uint16_t f : plant.forcible)
      if (has(g, t[0], f) && has(h, t[1], f)) return false;
    return true;
  };
  const property_verdict& c = report.controllable;
  // The -1 of a property that holds matches the -1 of a search that found nothing. The conditional
  // has the type of size(), which is unsigned, so the cast to int is needed to bring -1 back.
  EXPECT_EQ(static_cast<int>(c.holds ? -1 : c.events.size()), walk_shortest({&g, &h}, in_loop, uncontrollable_at))
      << "round " << round;
  if (!c.holds) {
    std::vector<int32_t> t{replay(g, c.events), replay(h, c.events)};
    EXPECT_TRUE(refuses(t, c.event)) << "round " << round;
    EXPECT_EQ(c.kind, c.event == tick ? 2 : 1);
  }
  state_array loop;
  product_maps maps;
  meet_product(g, h, loop, maps);
  const std::vector<uint8_t> co = coreachable(loop, std::vector<uint8_t>(loop.size(), 1));
  const property_verdict& n = report.nonblocking;
  EXPECT_EQ(static_cast<int>(n.holds ? -1 : n.events.size()), nearest(loop, [&](int32_t s) { return !co[s]; }))
      << "round " << round;
  if (!n.holds) {
    EXPECT_FALSE(co[replay(loop, n.events)]) << "round " << round;
  }
  // Without a specification there are no verdicts on `within` and `supremal` to check, and `spec`
  // is only a placeholder.
  if (!report.with_spec) return;
  const property_verdict& w = report.within;
  // The closed loop leaves the specification in two ways: by a string the specification lacks,
  // kind 1, or by one it has but doesn't mark while plant and supervisor both do, kind 2.
  const auto outside_spec = [&](const std::vector<int32_t>& t) {
    return in_loop(t) && (t[2] < 0 || (marked_at(g, t[0]) && marked_at(h, t[1]) && !marked_at(e, t[2])));
  };
  EXPECT_EQ(static_cast<int>(w.holds ? -1 : w.events.size()), walk_shortest({&g, &h, &e}, in_loop, outside_spec))
      << "round " << round;
  if (!w.holds) {
    std::vector<int32_t> t{replay(g, w.events), replay(h, w.events), replay(e, w.events)};
    EXPECT_TRUE(outside_spec(t)) << "round " << round;
    EXPECT_EQ(w.kind, t[2] < 0 ? 1 : 2);
  }
  tds best;
  supcon(plant, spec, best);
  const state_array& r = best.states;
  const auto either = [](const std::vector<int32_t>& t) { return (t[0] >= 0 && t[1] >= 0) || t[2] >= 0; };
  // The loop and the supremal supervisor differ if just one of them has the string, or if both
  // have it and only one marks it.
  const auto differ = [&](const std::vector<int32_t>& t) {
    const bool l = t[0] >= 0 && t[1] >= 0;
    return l != (t[2] >= 0) || (l && (marked_at(g, t[0]) && marked_at(h, t[1])) != marked_at(r, t[2]));
  };
  const property_verdict& s = report.supremal;
  EXPECT_EQ(static_cast<int>(s.holds ? -1 : s.events.size()), walk_shortest({&g, &h, &r}, either, differ))
      << "round " << round;
  if (!s.holds) {
    std::vector<int32_t> t{replay(g, s.events), replay(h, s.events), replay(r, s.events)};
    EXPECT_TRUE(differ(t)) << "round " << round;
    const bool l = t[0] >= 0 && t[1] >= 0;
    // Kind 1 is a string only the supremal supervisor has and 2 one only the closed loop has. With
    // the string in both, 3 means that only the supremal one marks it and 4 that only the loop
    // does.
    const int kind = l != (t[2] >= 0) ? (l ? 2 : 1) : (marked_at(r, t[2]) ? 3 : 4);
    EXPECT_EQ(s.kind, kind) << "round " << round;
  }
}

TEST(Verify, HandMadeSupervisors) {
  // Plant: 0 -1-> 1 -2-> 0, 1 -4-> 2 (marked 0 and 2).
  const tds plant = make_tds(3, {{0, 1, 1}, {1, 2, 0}, {1, 4, 2}}, {0, 2});
  verify_report report;
  ASSERT_EQ(verify_supervisor(plant, plant, nullptr, report), core_status::done);
  EXPECT_TRUE(report.all_hold());
  // Disabling the uncontrollable 4 after 1.
  const tds no_four = make_tds(2, {{0, 1, 1}, {1, 2, 0}}, {0});
  ASSERT_EQ(verify_supervisor(plant, no_four, nullptr, report), core_status::done);
  EXPECT_FALSE(report.controllable.holds);
  EXPECT_EQ(report.controllable.event, 4);
  EXPECT_EQ(report.controllable.events, event_string{1});
  EXPECT_TRUE(report.nonblocking.holds);
  // A supervisor whose state after 1 2 is not marked blocks there.
  const tds stuck = make_tds(3, {{0, 1, 1}, {1, 2, 2}, {1, 4, 0}, {2, 1, 2}}, {0});
  ASSERT_EQ(verify_supervisor(plant, stuck, nullptr, report), core_status::done);
  EXPECT_FALSE(report.nonblocking.holds);
  EXPECT_EQ(report.nonblocking.events, (event_string{1, 2}));
  // Against a specification that forbids 4: Supcon keeps nothing after 1,
  // so the plant itself is neither within it nor supremal.
  const tds spec = make_tds(2, {{0, 1, 1}, {1, 2, 0}}, {0});
  // With the plant as supervisor the two strings differ: 1 is still within the specification,
  // which is left only by 1 4, but the supremal supervisor already stops before 1.
  ASSERT_EQ(verify_supervisor(plant, plant, &spec, report), core_status::done);
  EXPECT_FALSE(report.within.holds);
  EXPECT_EQ(report.within.kind, 1);
  EXPECT_EQ(report.within.events, (event_string{1, 4}));
  EXPECT_FALSE(report.supremal.holds);
  EXPECT_EQ(report.supremal.kind, 2);
  EXPECT_EQ(report.supremal.events, event_string{1});
  tds best;
  supcon(plant, spec, best);
  ASSERT_EQ(verify_supervisor(plant, best, &spec, report), core_status::done);
  EXPECT_TRUE(report.all_hold());
}

TEST(Verify, SupconResultsHoldAndPerturbedOnesFailWithValidStrings) {
  test_random rng(41);
  int checked = 0, nonempty = 0, perturbed_false = 0, wrong_plant_false = 0;
  for (int round = 0; round < 500; ++round) {
    const tds plant = random_tds(rng, 2 + round % 7, round % 3 == 0 ? 7 : 4);
    tds spec = random_tds(rng, 1 + round % 5, 9);
    if (!forcible_consistent(plant, spec)) spec.forcible.clear();
    if (!forcible_consistent(plant, spec)) continue;
    tds sup;
    ASSERT_EQ(supcon(plant, spec, sup), core_status::done);
    verify_report report;
    ASSERT_EQ(verify_supervisor(plant, sup, &spec, report), core_status::done);
    // Checked before empty results are skipped, so an empty supervisor has to pass all four
    // properties too.
    EXPECT_TRUE(report.all_hold()) << "round " << round;
    ++checked;
    if (sup.states.empty()) continue;
    ++nonempty;
    // One transition added or removed.
    tds changed = sup;
    const int32_t s = rng.below(static_cast<int64_t>(changed.states.size()));
    std::vector<des_tran>& trans = changed.states[s].trans;
    // The emptiness test comes first: an empty state has nothing to erase and goes straight to the
    // adding branch.
    if (!trans.empty() && rng.chance(50)) {
      trans.erase(trans.begin() + rng.below(static_cast<int64_t>(trans.size())));
    } else {
      const uint16_t e = static_cast<uint16_t>(rng.below(6));
      if (!has(changed.states, s, e)) insert_tran(trans, e, rng.below(static_cast<int64_t>(changed.states.size())));
    }
    ASSERT_EQ(verify_supervisor(plant, changed, &spec, report), core_status::done);
    check_report(plant, changed, spec, report, round);
    perturbed_false += !report.all_hold();
    // The supervisor of another plant.
    const tds other = random_tds(rng, 2 + round % 5, 5);
    if (!forcible_consistent(other, spec)) continue;
    ASSERT_EQ(verify_supervisor(other, sup, &spec, report), core_status::done);
    check_report(other, sup, spec, report, round);
    wrong_plant_false += !report.all_hold();
  }
  // Fixed by the generator.
  EXPECT_EQ(checked, 376);
  EXPECT_EQ(nonempty, 150);
  EXPECT_EQ(perturbed_false, 86);
  EXPECT_EQ(wrong_plant_false, 135);
}

TEST(Verify, WithoutASpecificationOnlyTheClosedLoopIsJudged) {
  test_random rng(43);
  for (int round = 0; round < 200; ++round) {
    const tds plant = random_tds(rng, 1 + round % 6, 6), sup = random_tds(rng, 1 + round % 4, 6);
    verify_report report;
    ASSERT_EQ(verify_supervisor(plant, sup, nullptr, report), core_status::done);
    EXPECT_FALSE(report.with_spec);
    // The default tds is never looked into, because check_report returns once it sees that the
    // report has no specification.
    check_report(plant, sup, tds(), report, round);
  }
}

}  // namespace
