// Tests of Supcon: the controllability rule, the fixpoint and the whole computation.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ops/graph.h"
#include "ops/products.h"
#include "ops/reach.h"
#include "ops/supcon.h"
#include "store/model.h"
#include "tests/test_random.h"

namespace {

// Checks supcon in two ways: by small cases with results worked out by hand, and by comparison
// with a plain computation over random operands. The plain one is built in layers: reference_rule
// judges one product state, plain_iteration repeats it with a trim until nothing changes, and
// supcon_on_records adds the product, the cut and the timer data. Because the random comparison
// rests on reference_rule, that rule has its own table. make_tds builds operands, and arcs_of and
// marked_of flatten results so that they can be compared with literals.
struct arc {
  int32_t from;
  uint16_t event;
  int32_t to;
};
// EXPECT_EQ on vectors of arcs needs this, and the operator below lets a failure print readable
// triples.
bool operator==(const arc& a, const arc& b) {
  return a.from == b.from && a.event == b.event && a.to == b.to;
}
std::ostream& operator<<(std::ostream& os, const arc& a) {
  return os << "(" << a.from << "," << a.event << "," << a.to << ")";
}

constexpr uint16_t tick = tick_event;

// Sources and marked states index the array directly, so they must lie in 0 to n-1. Targets are
// stored as given.
tds make_tds(int32_t n, const std::vector<arc>& arcs, const std::vector<int32_t>& marked,
             const event_list& forcible = {}) {
  tds t;
  t.states.resize(static_cast<std::size_t>(n));
  for (const arc& a : arcs) insert_tran(t.states[a.from].trans, a.event, a.to);
  for (int32_t m : marked) t.states[m].status |= marked_flag;
  t.forcible = forcible;
  return t;
}

// Lists states by index and transitions in stored order, so a comparison with a literal list
// checks numbering and order as well.
std::vector<arc> arcs_of(const state_array& states) {
  std::vector<arc> out;
  for (std::size_t i = 0; i < states.size(); ++i)
    for (const des_tran& t : states[i].trans) out.push_back(arc{static_cast<int32_t>(i), t.event, t.target});
  return out;
}

std::vector<int32_t> marked_of(const state_array& states) {
  std::vector<int32_t> out;
  for (std::size_t i = 0; i < states.size(); ++i)
    if (is_marked(states[i])) out.push_back(static_cast<int32_t>(i));
  return out;
}

des_state state_with(const std::vector<std::pair<uint16_t, int32_t>>& trans) {
  des_state s;
  for (auto [e, to] : trans) insert_tran(s.trans, e, to);
  return s;
}

// ---------------------------------------------------------------------------
// The rule at one product state, written plainly as the reference the
// computation is checked against: per even label of the plant state, count
// the product state's transitions under it into good states.

bool reference_rule(const des_state& plant_state, const des_state& product_state,
                    const event_list& forcible, const std::vector<uint8_t>& good) {
  // The range is tested before good is read, so a target outside the array counts as bad.
  auto is_good = [&](int32_t s) { return s >= 0 && static_cast<std::size_t>(s) < good.size() && good[s]; };
  bool tick_short = false;
  for (const des_tran& t : plant_state.trans) {
    // Odd labels may be disabled freely and put no demand on the product state.
    if (is_controllable(t.event)) continue;
    // Transitions are counted because a label can have several targets. With 2 leading to two
    // states in the plant and to states 0 and 2 in the product, state 2 being bad, in_plant is 2
    // and kept is 1, so the label counts as refused.
    std::size_t in_plant = 0, kept = 0;
    for (const des_tran& u : plant_state.trans) in_plant += u.event == t.event;
    for (const des_tran& u : product_state.trans) kept += u.event == t.event && is_good(u.target);
    if (kept >= in_plant) continue;
    if (t.event != tick_event) return false;
    // A short tick is only noted, and the loop goes on: another even label that falls short still
    // fails the state, whatever forcible events it has.
    tick_short = true;
  }
  if (!tick_short) return true;
  // A missing tick is excused only by a forcible transition into a good state.
  for (const des_tran& u : product_state.trans)
    if (has_event(forcible, u.event) && is_good(u.target)) return true;
  return false;
}

// Product states 0 and 1 are good, 2 is bad.
struct rule_case {
  const char* name;
  // Only the number of plant transitions per label matters, not their targets. Product targets are
  // indices into good.
  std::vector<std::pair<uint16_t, int32_t>> plant, product;
  event_list forcible;
  bool good;
};

TEST(SupconRule, Table) {
  const std::vector<uint8_t> good{1, 1, 0};
  const rule_case cases[] = {
      {"all even labels kept", {{tick, 1}, {2, 1}, {3, 1}}, {{tick, 0}, {2, 1}}, {}, true},
      {"uncontrollable refused", {{2, 1}, {3, 1}}, {{3, 0}}, {}, false},
      {"uncontrollable into a bad state", {{2, 1}}, {{2, 2}}, {}, false},
      {"tick refused, forcible enabled", {{tick, 1}, {3, 1}}, {{3, 1}}, {3}, true},
      {"tick refused, no forcible enabled", {{tick, 1}, {3, 1}}, {{3, 1}}, {5}, false},
      {"tick refused, forcible only into a bad state", {{tick, 1}, {3, 1}}, {{3, 2}}, {3}, false},
      {"tick and another even label refused", {{tick, 1}, {2, 1}, {3, 1}}, {{3, 1}}, {3}, false},
      {"tick into a bad state, forcible enabled", {{tick, 1}, {3, 1}}, {{tick, 2}, {3, 0}}, {3}, true},
      {"no even labels at the plant state", {{1, 1}, {3, 1}}, {}, {}, true},
      {"controllable refused", {{1, 1}, {2, 1}}, {{2, 0}}, {}, true},
      {"one of two targets of a label kept", {{2, 0}, {2, 1}}, {{2, 0}, {2, 2}}, {}, false},
  };
  for (const rule_case& c : cases)
    EXPECT_EQ(reference_rule(state_with(c.plant), state_with(c.product), c.forcible, good), c.good)
        << c.name;
}

// ---------------------------------------------------------------------------
// Trimming with the pair map.

TEST(SupconTrim, MapMovesWithTheStates) {
  // 2 is unreachable, 3 cannot reach a mark; 4 and 1 are kept behind 0.
  tds p = make_tds(5, {{0, 1, 1}, {0, 3, 3}, {1, 5, 4}, {2, 7, 0}, {3, 9, 3}}, {4}, {3, 5, 7, 9});
  p.states[4].has_origin = true;  // records move whole
  p.states[4].origin = 77;
  // Each entry is 100 plus the old state number, so 100, 101, 104 afterwards shows that states 0,
  // 1 and 4 were kept and that 4 became 2.
  std::vector<pair_code> map{100, 101, 102, 103, 104};
  EXPECT_TRUE(trim_tds(p.states, p.forcible, &map));
  EXPECT_EQ(arcs_of(p.states), (std::vector<arc>{{0, 1, 1}, {1, 5, 2}}));
  EXPECT_EQ(marked_of(p.states), (std::vector<int32_t>{2}));
  EXPECT_EQ(map, (std::vector<pair_code>{100, 101, 104}));
  // Labels 3, 7 and 9 occurred only on arcs into or out of the removed states 2 and 3.
  EXPECT_EQ(p.forcible, (event_list{5}));
  EXPECT_TRUE(p.states[2].has_origin);
  EXPECT_EQ(p.states[2].origin, 77);

  // Nothing to remove: the forcible list keeps even unused labels.
  EXPECT_FALSE(trim_tds(p.states, p.forcible = {5, 9}, &map));
  EXPECT_EQ(p.forcible, (event_list{5, 9}));

  // With no marked state even the initial one is removed, and states, forcible list and map must
  // all become empty together.
  tds blocked = make_tds(2, {{0, 1, 1}}, {}, {1});
  std::vector<pair_code> map2{0, 1};
  EXPECT_TRUE(trim_tds(blocked.states, blocked.forcible, &map2));
  EXPECT_TRUE(blocked.states.empty());
  EXPECT_TRUE(blocked.forcible.empty());
  EXPECT_TRUE(map2.empty());
}

// ---------------------------------------------------------------------------
// The whole computation on small plants and specifications.

struct supcon_case {
  const char* name;
  tds plant, spec;
  std::vector<arc> arcs;
  std::vector<int32_t> marked;
  event_list forcible;
};

// Expected arcs and marks use the numbers after the trim. In the last case product states 0, 2 and
// 3 are kept and become 0, 1 and 2.
std::vector<supcon_case> supcon_cases() {
  // A plant offering tick (to 1) and the forcible event 3 (to 2) at state 0.
  tds tick_or_force = make_tds(3, {{0, tick, 1}, {0, 3, 2}}, {1, 2}, {3});
  // Meeting this with the plant above leaves only 0 -3-> 1. Tick is refused at state 0, which
  // stays because 3 is forcible and enabled there.
  tds no_tick = make_tds(2, {{0, 3, 1}, {1, 3, 1}}, {0, 1}, {3});
  return {
      {"uncontrollable forbidden at the initial state empties the result",
       make_tds(2, {{0, 1, 1}, {0, 2, 1}}, {1}, {1}), make_tds(1, {{0, 1, 0}}, {0}, {1}), {}, {}, {}},
      {"tick preempted by an enabled forcible event stays", tick_or_force, no_tick,
       {{0, 3, 1}}, {1}, {3}},
      {"tick refused without an enabled forcible event goes", make_tds(3, {{0, tick, 1}, {0, 3, 2}}, {1, 2}),
       make_tds(2, {{0, 3, 1}, {1, 3, 1}}, {0, 1}), {}, {}, {}},
      {"tick refused together with another even label goes",
       make_tds(3, {{0, tick, 1}, {0, 2, 1}, {0, 3, 2}}, {1, 2}, {3}), no_tick, {}, {}, {}},
      {"plant state without even labels is never bad", make_tds(3, {{0, 1, 1}, {0, 3, 2}}, {1, 2}),
       make_tds(2, {{0, 1, 1}}, {1}), {{0, 1, 1}}, {1}, {}},
      {"controllable and nonblocking product kept, forcible list cut",
       make_tds(3, {{0, 3, 1}, {0, 5, 2}, {1, 2, 0}}, {0}, {3, 5}),
       make_tds(2, {{0, 3, 1}, {1, 2, 0}}, {0}, {3}), {{0, 3, 1}, {1, 2, 0}}, {0}, {3}},
      // 3 refuses 6 and dies; then 2 cannot reach a mark; then 1 has its
      // uncontrollable 2 into a dead state; 0 refuses the controllable 1.
      {"blocking and uncontrollability feed each other",
       make_tds(5, {{0, 1, 1}, {0, 3, 4}, {1, 2, 2}, {2, 5, 3}, {3, 6, 4}}, {4}),
       make_tds(1, {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 5, 0}}, {0}), {{0, 3, 1}}, {1}, {}},
      // Product: 0 -tick-> 1 (bad: refuses 2), 0 -3-> 2, 2 -tick-> 1, 2 -5-> 3.
      // Forcing 5 at 2 and 3 at 0 preempts both ticks into the bad state.
      {"tick into a bad state is preempted by forcing",
       make_tds(4, {{0, tick, 1}, {0, 3, 2}, {1, 2, 3}, {2, tick, 1}, {2, 5, 3}}, {3}, {3, 5}),
       make_tds(1, {{0, tick, 0}, {0, 3, 0}, {0, 5, 0}}, {0}, {3, 5}),
       {{0, 3, 1}, {1, 5, 2}}, {2}, {3, 5}},
  };
}

TEST(Supcon, Cases) {
  for (supcon_case& c : supcon_cases()) {
    tds result;
    ASSERT_EQ(supcon(c.plant, c.spec, result), core_status::done) << c.name;
    EXPECT_EQ(arcs_of(result.states), c.arcs) << c.name;
    EXPECT_EQ(marked_of(result.states), c.marked) << c.name;
    EXPECT_EQ(result.forcible, c.forcible) << c.name;
    for (const des_state& s : result.states) EXPECT_EQ(s.status & ~marked_flag, 0) << c.name;
  }
}

TEST(Supcon, InconsistentForcibleEventsAreRefused) {
  tds plant = make_tds(2, {{0, 3, 1}}, {1}, {3});
  tds spec = make_tds(2, {{0, 3, 1}}, {1});
  tds result;
  result.states.resize(1);
  EXPECT_EQ(supcon(plant, spec, result), core_status::inconsistent_forcible);
  EXPECT_EQ(result.states.size(), 1u);
}

TEST(Supcon, TimerDataOnlyFromATimedGraphPlant) {
  // Product state i has plant component i.
  tds plant = make_tds(3, {{0, tick, 1}, {1, 1, 2}, {2, 2, 0}}, {0});
  tds spec = make_tds(2, {{0, tick, 1}, {1, 1, 1}, {1, 2, 0}}, {0, 1});
  tds untimed_result;
  ASSERT_EQ(supcon(plant, spec, untimed_result), core_status::done);
  for (const des_state& s : untimed_result.states) {
    EXPECT_FALSE(s.has_origin);
    EXPECT_FALSE(s.has_timers);
  }
  for (int32_t i = 0; i < 3; ++i) {
    plant.states[i].has_origin = true;
    plant.states[i].origin = 40 + i;
    plant.states[i].has_timers = true;
    plant.states[i].timers = {{1, static_cast<uint16_t>(i)}, {2, 9}};
  }
  tds result;
  ASSERT_EQ(supcon(plant, spec, result), core_status::done);
  ASSERT_EQ(result.states.size(), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(result.states[i].has_origin);
    EXPECT_EQ(result.states[i].origin, 40 + i);
    ASSERT_EQ(result.states[i].timers.size(), 2u);
    EXPECT_EQ(result.states[i].timers[0].timer, i);
  }
}

// ---------------------------------------------------------------------------
// The machines-and-buffers family: 2^k (c+1)^(k-1) product states, of which
// 2 (2c+1)^(k-1) are kept.

tds sync_of(std::vector<tds> parts) {
  // Folds the parts from left to right. The list must not be empty, since the first part is the
  // starting value.
  tds out = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // The product goes into a separate object because out is one of its operands.
    tds next;
    product_maps maps;
    sync_product(out, parts[i], next, maps);
    out = next;
  }
  return out;
}

// k machines in a line with buffers of capacity 1 between them: the plant
// (2^k states) and the specification (2^(k-1)), whose product reaches every
// pair and keeps 2 * 3^(k-1) of them.
void machines_and_buffers(int k, tds& plant, tds& spec) {
  std::vector<tds> machines, buffers;
  for (int i = 1; i <= k; ++i) {
    uint16_t start = static_cast<uint16_t>(10 * i + 1), finish = static_cast<uint16_t>(10 * i + 2);
    machines.push_back(make_tds(2, {{0, start, 1}, {1, finish, 0}}, {0}));
  }
  for (int i = 1; i < k; ++i) {
    uint16_t up = static_cast<uint16_t>(10 * i + 2), down = static_cast<uint16_t>(10 * (i + 1) + 1);
    buffers.push_back(make_tds(2, {{0, up, 1}, {1, down, 0}}, {0}));
  }
  plant = sync_of(machines);
  spec = sync_of(buffers);
  selfloop_events(spec.states, {11, static_cast<uint16_t>(10 * k + 2)});
}

TEST(Supcon, MachinesAndBuffersFamily) {
  const int k = 3;  // buffers of capacity 1
  tds plant, spec;
  machines_and_buffers(k, plant, spec);
  tds result;
  supcon_counts counts;
  ASSERT_EQ(supcon(plant, spec, result, &counts), core_status::done);
  EXPECT_EQ(counts.product_states, 8 * 4);
  EXPECT_EQ(result.states.size(), 2u * 3 * 3);
}

// ---------------------------------------------------------------------------
// The whole computation against a plain one on state records: the product by
// meet_product, whole passes of the reference rule in ascending order and a
// trim, repeated until nothing changes, then the cut, the forcible list and
// the timer data. Operands are nondeterministic, with tick, forcible labels
// and timer data.

std::vector<uint8_t> plain_iteration(const state_array& plant, const state_array& product,
                                     const event_list& forcible, const std::vector<pair_code>& map) {
  const std::size_t n = product.size();
  std::vector<uint8_t> alive(n, 1);
  // Once state 0 is lost nothing can be reached, so further passes are pointless.
  for (bool changed = true; changed && alive[0];) {
    changed = false;
    // The remainder of the pair code by the plant size is the plant state. A state removed earlier
    // in this pass already counts as bad for later ones. That changes only the number of passes,
    // not the final set, because losing good states can never make the rule easier to satisfy.
    for (std::size_t p = 0; p < n; ++p)
      if (alive[p] && !reference_rule(plant[map[p] % plant.size()], product[p], forcible, alive))
        alive[p] = 0, changed = true;
    // Both sets are computed afresh in each pass, over transitions between states still alive.
    std::vector<uint8_t> reach(n, 0), coreach(n, 0);
    reach[0] = alive[0];
    for (bool grew = true; grew;) {
      grew = false;
      for (std::size_t p = 0; p < n; ++p)
        for (const des_tran& t : product[p].trans)
          if (alive[p] && alive[t.target]) {
            // Reachability moves forward, from a reached source to its target.
            if (reach[p] && !reach[t.target]) reach[t.target] = 1, grew = true;
            // The other direction moves backward and means that a mark lies at least one
            // transition ahead. A state's own mark is left to the test below.
            if (!coreach[p] && (coreach[t.target] || is_marked(product[t.target])))
              coreach[p] = 1, grew = true;
          }
    }
    // A removal here sets changed, so the rule runs again: the state lost to blocking may be the
    // target of another state's even label, which then falls short.
    for (std::size_t p = 0; p < n; ++p)
      if (alive[p] && !(reach[p] && (coreach[p] || is_marked(product[p])))) alive[p] = 0, changed = true;
  }
  // The loop can stop with other states still alive after state 0 is gone. They are unreachable,
  // so the whole result is emptied.
  if (n > 0 && !alive[0]) alive.assign(n, 0);
  return alive;
}

tds supcon_on_records(const tds& plant, const tds& spec) {
  tds out;
  product_maps maps;
  meet_product(plant.states, spec.states, out.states, maps);
  out.forcible = plant.forcible;
  // The rule then sees only forcible labels that occur in the product. The list is cut again below
  // if states are removed.
  prune_event_list(out.forcible, used_events(out.states));
  const std::vector<uint8_t> alive = plain_iteration(plant.states, out.states, out.forcible, maps.state_to_pair);
  keep_map keep;
  int32_t kept = 0;
  make_keep_map(alive, keep, kept);
  // An empty result keeps the plant's initial value but no forcible labels.
  if (kept == 0) return tds{{}, plant.initial, {}};
  // States and pair map are compacted with the same keep map, so entry i still belongs to state i
  // when copy_timer_data uses it below. If every state is kept, all three stay as they are.
  if (static_cast<std::size_t>(kept) < out.states.size()) {
    compact_states(out.states, keep);
    compact_entries(maps.state_to_pair, keep);
    prune_event_list(out.forcible, used_events(out.states));
  }
  // The plant's state 0 decides whether timer data is copied at all.
  if (plant.states[0].has_origin) copy_timer_data(out.states, plant.states, maps.state_to_pair);
  for (des_state& s : out.states) s.status &= marked_flag;
  return out;
}

// Labels 0 to 5; `even_odds` in 10 is the chance that a state offers an
// even label, so that specifications can be made lenient enough to leave
// something to keep. With `repeat_odds` in 10 a label gets a second target.
tds random_tds(test_random& rng, int32_t n, unsigned even_odds, unsigned repeat_odds = 0) {
  tds t;
  t.states.resize(static_cast<std::size_t>(n));
  for (int32_t s = 0; s < n; ++s) {
    // The number and order of draws fix the operands, so a change to either can alter the totals
    // expected at the end of the comparison.
    if (rng() % 2) t.states[s].status = marked_flag;
    for (uint16_t e = 0; e < 6; ++e)
      if (rng() % 10 < (is_controllable(e) ? 6u : even_odds)) {
        insert_tran(t.states[s].trans, e, rng.below(n));
        // The draw is made even when repeat_odds is 0, and the second target may equal the first.
        if (rng() % 10 < repeat_odds) insert_tran(t.states[s].trans, e, rng.below(n));
      }
  }
  t.forcible = {1, 3};
  return t;
}

// Compares state by state under the same index, so a result with the same structure but another
// numbering does not pass. The timer lists must have equal length before their entries are
// indexed.
bool same_records(const state_array& a, const state_array& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const des_state &x = a[i], &y = b[i];
    if (x.status != y.status || x.trans != y.trans || x.has_origin != y.has_origin ||
        x.origin != y.origin || x.has_timers != y.has_timers || x.timers.size() != y.timers.size())
      return false;
    for (std::size_t k = 0; k < x.timers.size(); ++k)
      if (x.timers[k].event != y.timers[k].event || x.timers[k].timer != y.timers[k].timer) return false;
  }
  return true;
}

TEST(Supcon, AgreesWithThePlainComputationOnRecords) {
  test_random rng(11);
  int nonempty = 0, partial = 0, compared = 0;
  for (int round = 0; round < 500; ++round) {
    tds plant = random_tds(rng, 3 + round % 7, round % 2 ? 5 : 4, round % 2 ? 2 : 0),
        spec = random_tds(rng, 2 + round % 5, 9, round % 2 ? 2 : 0);
    if (round % 3 == 0)
      for (std::size_t i = 0; i < plant.states.size(); ++i) {
        plant.states[i].has_origin = true;
        plant.states[i].origin = static_cast<int32_t>(100 + i);
        plant.states[i].has_timers = i % 2 == 0;
        if (i % 2 == 0) plant.states[i].timers = {{0, static_cast<uint16_t>(i)}};
      }
    if (!forcible_consistent(plant, spec)) spec.forcible.clear();
    if (!forcible_consistent(plant, spec)) continue;
    tds result;
    supcon_counts counts;
    ASSERT_EQ(supcon(plant, spec, result, &counts), core_status::done);
    tds expected = supcon_on_records(plant, spec);
    ASSERT_TRUE(same_records(result.states, expected.states)) << "round " << round;
    ASSERT_EQ(result.forcible, expected.forcible) << "round " << round;
    nonempty += !result.states.empty();
    partial += !result.states.empty() && result.states.size() < static_cast<std::size_t>(counts.product_states);
    ++compared;
  }
  // Fixed by the generator: empty, partial and whole results all occur.
  EXPECT_EQ(compared, 449);
  EXPECT_EQ(nonempty, 142);
  EXPECT_EQ(partial, 76);
}

// The fixpoint keeps its verdicts by pair code over a dense map and by state
// number over a hashed one: both against the plain computation, on the
// generator's operands (nondeterministic ones included).
TEST(Supcon, EveryPairMapAgreesWithThePlainComputation) {
  test_random rng(23);
  int compared = 0;
  for (int round = 0; round < 300; ++round) {
    tds plant = random_tds(rng, 3 + round % 11, round % 2 ? 5 : 4, round % 3 ? 2 : 0),
        spec = random_tds(rng, 2 + round % 7, 9, round % 3 ? 2 : 0);
    if (!forcible_consistent(plant, spec)) spec.forcible.clear();
    if (!forcible_consistent(plant, spec)) continue;
    const tds expected = supcon_on_records(plant, spec);
    for (pair_map_mode mode : {pair_map_mode::automatic, pair_map_mode::dense, pair_map_mode::hashed}) {
      tds result;
      ASSERT_EQ(supcon(plant, spec, result, nullptr, mode), core_status::done);
      ASSERT_TRUE(same_records(result.states, expected.states)) << "round " << round;
      ASSERT_EQ(result.forcible, expected.forcible) << "round " << round;
    }
    ++compared;
  }
  EXPECT_GT(compared, 200);
}

// Eleven machines: 2^21 pairs, all reached, so the map starts hashed and
// turns dense once an eighth of them are. Every way of keeping it gives the
// same supervisor and counts.
TEST(Supcon, PairMapTurningDenseChangesNothing) {
  tds plant, spec;
  machines_and_buffers(11, plant, spec);
  product_maps maps;
  product_tally tally;
  meet_product_maps(plant.states, spec.states, maps, tally);
  EXPECT_FALSE(maps.pair_to_state.hashed);
  EXPECT_EQ(maps.state_to_pair.size(), plant.states.size() * spec.states.size());
  tds results[3];
  supcon_counts counts[3];
  const pair_map_mode modes[3] = {pair_map_mode::automatic, pair_map_mode::dense, pair_map_mode::hashed};
  for (int m = 0; m < 3; ++m) ASSERT_EQ(supcon(plant, spec, results[m], &counts[m], modes[m]), core_status::done);
  EXPECT_EQ(results[0].states.size(), 2u * 59049);
  for (int m = 1; m < 3; ++m) {
    EXPECT_TRUE(same_records(results[m].states, results[0].states)) << m;
    EXPECT_EQ(results[m].forcible, results[0].forcible);
    EXPECT_EQ(counts[m].product_states, counts[0].product_states);
    EXPECT_EQ(counts[m].product_transitions, counts[0].product_transitions);
  }
  EXPECT_EQ(counts[0].product_transitions, static_cast<int64_t>(tally.transitions));
}

}  // namespace
