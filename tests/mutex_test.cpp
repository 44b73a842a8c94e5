// Tests of the exclusion of state pairs from a product.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ops/mutex.h"
#include "ops/reach.h"
#include "tests/test_util.h"

namespace {

// The Sync of `first` and `second` with the pairs excluded, cut to its
// reachable part, as the TDS form of the procedure computes it.
std::string mutex_of(tds first, tds second, const pair_list& pairs) {
  // The exclusion has to run on the numbering that sync_product gave, because maps ties those
  // state numbers to operand pairs. Reach comes last, to drop what the cut transitions have
  // stranded, so the text shows the final numbers.
  tds product;
  product_maps maps;
  sync_product(first, second, product, maps);
  mutex_exclude(product.states, product.forcible, maps, pairs);
  reach_tds(product.states, product.forcible);
  return describe(product.states);
}

// A one-state operand without transitions: its Sync with G is G itself,
// numbered breadth-first, and the pair (x, 0) names G's state x.
const tds alone = make_tds(1, {});

struct mutex_case {
  const char* name;
  tds first;
  pair_list pairs;
  // Text from describe() after exclusion and reach; an empty string means that no state is left,
  // not even the initial one.
  std::string result;
};

TEST(MutexTest, ExcludedStatesAndWhatCannotBeKeptFromThem) {
  // With tick 2 to 3 and pair (3, 0) excluded, forcible event 5 keeps state 2, and old state 4
  // becomes 3. Without a forcible event state 2 goes, event 2 then takes state 1 with it, and odd
  // event 1 is merely cut, leaving "0:| ".
  const std::vector<mutex_case> cases = {
      {"pair_0_0_leaves_nothing", make_tds(2, {{0, 1, 1}}), {{0, 0}}, ""},
      {"pair_never_reached_changes_nothing", make_tds(3, {{0, 1, 1}, {1, 2, 0}}), {{2, 0}},
       "0:1>1 | 1:2>0 | "},
      {"pair_out_of_range_is_passed_over", make_tds(2, {{0, 1, 1}}), {{5, 0}, {0, 3}},
       "0:1>1 | 1:| "},
      {"odd_event_into_excluded_is_disabled_and_state_kept",
       make_tds(3, {{0, 1, 1}, {0, 2, 2}}), {{1, 0}}, "0:2>1 | 1:| "},
      {"even_event_into_excluded_removes_its_source",
       make_tds(3, {{0, 1, 1}, {1, 2, 2}}), {{2, 0}}, "0:| "},
      {"tick_preempted_by_a_forcible_event_keeps_the_state",
       make_tds(5, {{0, 1, 1}, {1, 2, 2}, {2, 0, 3}, {2, 5, 4}}, {}, {5}), {{3, 0}},
       "0:1>1 | 1:2>2 | 2:5>3 | 3:| "},
      {"tick_without_forcible_event_removes_the_state_and_its_uncontrollable_predecessors",
       make_tds(5, {{0, 1, 1}, {1, 2, 2}, {2, 0, 3}, {2, 5, 4}}), {{3, 0}}, "0:| "},
      {"preempting_event_lost_to_a_later_exclusion_removes_the_state",
       make_tds(3, {{0, 0, 1}, {0, 1, 2}}, {}, {1}), {{1, 0}, {2, 0}}, ""},
      {"the_same_with_the_states_numbered_the_other_way",
       make_tds(3, {{0, 0, 2}, {0, 1, 1}}, {}, {1}), {{1, 0}, {2, 0}}, ""},
      {"preempting_event_into_a_remaining_state_keeps_the_state",
       make_tds(4, {{0, 0, 1}, {0, 1, 2}, {0, 3, 3}}, {}, {1, 3}), {{1, 0}, {2, 0}},
       "0:3>1 | 1:| "},
  };
  for (const mutex_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mutex_of(c.first, alone, c.pairs), c.result);
  }
}

TEST(MutexTest, PairsNameStatesOfBothOperands) {
  // Two independent switches; (1, 1) may not be reached: the second switch
  // may not be turned on while the first is on, and back.
  tds first = make_tds(2, {{0, 1, 1}, {1, 3, 0}});
  tds second = make_tds(2, {{0, 5, 1}, {1, 7, 0}});
  // The operands share no event, so four pairs are reachable. Both ways into (1, 1), event 5 from
  // (1, 0) and event 1 from (0, 1), are odd and can be cut without losing their sources; three
  // states remain.
  EXPECT_EQ(mutex_of(first, second, {{1, 1}}),
            "0:1>1 5>2 | 1:3>0 | 2:7>0 | ");
}

// The rule written the slow way: repeat until nothing changes.
std::vector<bool> removed_by_rounds(const state_array& states, const event_list& forcible,
                                    std::vector<bool> removed) {
  // The removed set only grows, so the loop ends. A removal can spoil states already passed in the
  // same round, hence another full round after every change.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t s = 0; s < states.size(); ++s) {
      if (removed[s]) continue;
      bool tick_bad = false, uncontrollable_bad = false, preempted = false;
      for (const des_tran& t : states[s].trans) {
        if (removed[t.target]) {
          if (t.event == 0) tick_bad = true;
          else if (!is_controllable(t.event)) uncontrollable_bad = true;
        } else if (t.event != 0 && has_event(forcible, t.event)) {
          // A forcible event counts only while its target remains, so a state saved from its tick
          // in one round may still fall in a later one.
          preempted = true;
        }
      }
      if (uncontrollable_bad || (tick_bad && !preempted)) removed[s] = changed = true;
    }
  }
  return removed;
}

TEST(MutexTest, RemovalAgreesWithTheRuleRepeatedUntilNothingChanges) {
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    const int32_t n = 2 + static_cast<int32_t>(random() % 12);
    std::vector<edge> edges;
    for (int k = static_cast<int>(random() % (3 * n)); k > 0; --k)
      edges.push_back({static_cast<int32_t>(random() % n), static_cast<uint16_t>(random() % 6),
                       static_cast<int32_t>(random() % n)});
    // Event 4 is both forcible and uncontrollable: it may preempt a tick, yet still condemns its
    // source when it leads to a removed state.
    tds g = make_tds(n, edges, {}, random() % 2 ? event_list{1} : event_list{1, 4});
    tds other = alone, product;
    product_maps maps;
    sync_product(g, other, product, maps);
    pair_list pairs;
    std::vector<bool> start(product.states.size(), false);
    for (int k = 1 + static_cast<int>(random() % 3); k > 0; --k) {
      int32_t x = static_cast<int32_t>(random() % n);
      insert_pair(pairs, x, 0);
      int32_t state = find_pair_state(maps, x, 0);
      // A pair absent from the product has no state to mark, but it stays in pairs, so
      // mutex_exclude must cope with it too.
      if (state >= 0) start[state] = true;
    }
    std::vector<bool> expected = removed_by_rounds(product.states, product.forcible, start);
    state_array states = product.states;
    mutex_exclude(states, product.forcible, maps, pairs);
    state_array kept = product.states;
    // Losing the initial state empties the whole result, even where the rule alone would spare
    // other states.
    if (expected[0]) {
      kept.clear();
    } else {
      keep_map keep;
      int32_t next = 0;
      // Survivors are numbered consecutively in their old order: removal flags 0, 1, 0 give 0, -1,
      // 1.
      for (bool r : expected) keep.push_back(r ? -1 : next++);
      compact_states(kept, keep);
    }
    ASSERT_EQ(describe(states), describe(kept)) << "round " << round;
  }
}

}  // namespace
