// Tests of the natural projection: the rules on small cases, and the fast
// subset construction and grouping against a brute-force reference.
//
// The reference relabels erased transitions with 1023, gives every state its
// null closure by a depth-first search, builds the subsets with sorted-list
// move tables and finds a subset again by a linear scan over all subsets;
// its grouping of null labels, reach and pairwise minimization follow the
// state count at entry in the same way. Both must write the same bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "hier/project.h"
#include "ops/minstate.h"
#include "ops/products.h"
#include "ops/reach.h"
#include "store/io_desff.h"
#include "tests/minstate_reference.h"
#include "tests/test_util.h"

namespace {

// ------------------------------------------------------------ reference

constexpr uint16_t erased_label = 1023;

struct ref_subset {
  bool marked = false;
  state_list members;
};

void ref_subset_project(state_array& states, const event_list& null_labels) {
  const int32_t n = static_cast<int32_t>(states.size());
  state_list erasing;
  for (int32_t s = 0; s < n; ++s) {
    bool changed = false;
    for (des_tran& t : states[s].trans)
      if (has_event(null_labels, t.event)) {
        t.event = erased_label;
        changed = true;
      }
    if (!changed) continue;
    insert_state(erasing, s);
    std::vector<des_tran> rebuilt;
    for (const des_tran& t : states[s].trans) insert_tran(rebuilt, t.event, t.target);
    states[s].trans = rebuilt;
  }
  if (erasing.empty()) return;

  std::vector<state_list> closure(n);
  for (int32_t s = 0; s < n; ++s) closure[s] = {s};
  for (int32_t s : erasing) {
    std::vector<char> visited(n, 0);
    std::vector<int32_t> stack{s};
    while (!stack.empty()) {
      int32_t x = stack.back();
      stack.pop_back();
      for (const des_tran& t : states[x].trans) {
        if (t.event != erased_label) continue;
        insert_state(closure[s], t.target);
        if (!visited[t.target]) {
          visited[t.target] = 1;
          stack.push_back(t.target);
        }
      }
    }
  }

  auto marked_set = [&](const state_list& set) {
    for (int32_t s : set)
      if (is_marked(states[s])) return true;
    return false;
  };
  std::vector<ref_subset> subsets{{marked_set(closure[0]), closure[0]}};
  state_array result(1);
  for (std::size_t k = 0; k < subsets.size(); ++k) {
    std::vector<std::pair<uint16_t, state_list>> moves;  // sorted by label
    for (int32_t x : state_list(subsets[k].members))
      for (const des_tran& t : states[x].trans) {
        if (t.event == erased_label) continue;
        std::size_t row = 0;
        while (row < moves.size() && moves[row].first < t.event) ++row;
        if (row == moves.size() || moves[row].first != t.event)
          moves.insert(moves.begin() + static_cast<std::ptrdiff_t>(row), {t.event, {}});
        insert_state(moves[row].second, t.target);
      }
    for (const auto& [label, targets] : moves) {
      state_list u;
      for (int32_t t : targets)
        for (int32_t c : closure[t]) insert_state(u, c);
      std::size_t j = 0;
      while (j < subsets.size() &&
             !(subsets[j].members.front() == u.front() && subsets[j].members.size() == u.size() &&
               subsets[j].members == u))
        ++j;
      if (j == subsets.size()) {
        subsets.push_back({marked_set(u), u});
        result.emplace_back();
      }
      insert_tran(result[k].trans, label, static_cast<int32_t>(j));
    }
  }
  for (std::size_t k = 0; k < subsets.size(); ++k)
    result[k].status = subsets[k].marked ? marked_flag : 0;
  states = result;
}

// The pairwise minimization is quadratic in the states of each step; large
// cases take the refinement, which minstate_test checks against it.
void ref_reduce(state_array& states, event_list& forcible, bool pairwise) {
  reach_tds(states, forcible);
  if (pairwise)
    minstate_reference::ref_minimize(states);
  else
    minimize_states(states);
}

void ref_project_events(const event_list& null_labels, state_array& states, event_list& forcible,
                        bool pairwise) {
  const std::size_t n = states.size();
  if (null_labels.empty()) {
    ref_reduce(states, forcible, pairwise);
    return;
  }
  const std::size_t group = n < 100 ? null_labels.size() : n < 1000 ? 2 : 1;
  for (std::size_t i = 0; i < null_labels.size(); i += group) {
    event_list part;
    for (std::size_t j = i; j < i + group && j < null_labels.size(); ++j) part.push_back(null_labels[j]);
    ref_subset_project(states, part);
    if (states.size() >= 2) ref_reduce(states, forcible, pairwise);
  }
}

// ------------------------------------------------------------ helpers

std::string recoded(state_array states) {
  std::vector<int32_t> number;
  bfs_recode(states, number);
  return describe(states);
}

struct project_case {
  const char* name;
  int32_t count;
  std::vector<edge> edges;
  std::vector<int32_t> marked;
  event_list null_labels;
  event_list forcible;        // the null labels already removed
  std::string expected;       // describe() of the projection
  event_list forcible_after;
};

TEST(ProjectTest, RulesOnSmallAutomata) {
  const std::vector<project_case> cases = {
      {"null_list_erasing_nothing_only_reaches_and_minimizes", 5,
       {{0, 1, 1}, {0, 3, 2}, {1, 5, 1}, {2, 5, 2}, {4, 7, 0}}, {}, {9}, {1, 7},
       "0:1>1 3>1 | 1:5>1 | ", {1}},
      {"empty_null_list_behaves_the_same", 5,
       {{0, 1, 1}, {0, 3, 2}, {1, 5, 1}, {2, 5, 2}, {4, 7, 0}}, {}, {}, {1, 7},
       "0:1>1 3>1 | 1:5>1 | ", {1}},
      {"erasing_every_label_leaves_one_state_marked_by_reach", 4,
       {{0, 1, 1}, {1, 2, 2}, {2, 0, 0}}, {2, 3}, {0, 1, 2}, {}, "0*:| ", {}},
      {"an_unreachable_mark_does_not_count", 4, {{0, 1, 1}, {1, 2, 2}, {2, 0, 0}}, {3},
       {0, 1, 2}, {}, "0:| ", {}},
      {"erasing_tick_removes_every_tick", 3, {{0, 0, 1}, {1, 1, 2}, {2, 0, 0}}, {2}, {0}, {1},
       "0:1>1 | 1*:1>1 | ", {1}},
      {"ticks_stay_when_not_erased", 3, {{0, 0, 1}, {1, 1, 2}, {2, 2, 0}}, {2}, {2}, {1},
       "0:0>1 | 1:1>2 | 2*:0>1 | ", {1}},
      {"silent_choice_gives_the_union_of_futures", 4, {{0, 2, 1}, {0, 2, 2}, {1, 1, 3}, {2, 3, 3}},
       {3}, {2}, {1, 3}, "0:1>1 3>1 | 1*:| ", {1, 3}},
      {"minimized_to_one_state_keeps_the_forcible_list", 2, {{0, 2, 1}, {1, 1, 1}}, {}, {2}, {1, 5},
       "0:1>0 | ", {1, 5}},
  };
  for (const project_case& c : cases) {
    SCOPED_TRACE(c.name);
    state_array states = make_states(c.count, c.edges, c.marked);
    event_list forcible = c.forcible;
    project_events(c.null_labels, states, forcible);
    EXPECT_EQ(describe(states), c.expected);
    EXPECT_EQ(forcible, c.forcible_after);
  }
}

TEST(ProjectTest, SubsetsAreNumberedBreadthFirstFromTheClosureOfState0) {
  // 0 -9-> 1 silently; from {0,1} label 1 leads to {2}, label 2 to {3,4}
  // (3 -9-> 4); then {2} -1-> {0,1} and {3,4} -5-> {2}.
  state_array states = make_states(5, {{0, 9, 1}, {0, 2, 3}, {1, 1, 2}, {2, 1, 0}, {3, 9, 4},
                                       {4, 5, 2}}, {4});
  set_vocal_field(states[2], 11);
  subset_project(states, {9});
  EXPECT_EQ(describe(states), "0:1>1 2>2 | 1:1>0 | 2*:5>1 | ");
  EXPECT_EQ(vocal_field(states[1]), 0u);

  // No transition carries a null label: the automaton stays as it was.
  state_array untouched = make_states(3, {{0, 1, 1}, {0, 1, 2}}, {2});
  set_vocal_field(untouched[1], 10);
  state_array before = untouched;
  subset_project(untouched, {0, 3});
  EXPECT_EQ(describe(untouched), describe(before));
  EXPECT_EQ(vocal_field(untouched[1]), 10u);

  // Nor does it change when a target lies outside the array.
  untouched[2].trans.push_back(des_tran{9, 1});
  before = untouched;
  subset_project(untouched, {1});
  EXPECT_EQ(describe(untouched), describe(before));
}

TEST(ProjectTest, ImageListsGiveTheirNullLists) {
  state_array states = make_states(3, {{0, 0, 1}, {1, 3, 2}, {2, 4, 0}, {2, 0, 2}});
  EXPECT_EQ(null_list_of_image(states, {0, 3, 4}), event_list{});
  EXPECT_EQ(null_list_of_image(states, {}), (event_list{0, 3, 4}));
  EXPECT_EQ(null_list_of_image(states, {3, 7}), (event_list{0, 4}));

  // An image of every label projects like an empty null list.
  state_array a = make_states(4, {{0, 1, 1}, {0, 3, 2}, {1, 5, 1}, {2, 5, 2}});
  state_array b = a;
  event_list fa, fb;
  project_events(null_list_of_image(a, {1, 3, 5}), a, fa);
  project_events({}, b, fb);
  EXPECT_EQ(describe(a), describe(b));
}

// ------------------------------------------------------------ random tables

// Each state has each of the eight labels 0..7 with probability 1/`sparse`,
// and rarely (one state in `rare`) each of the labels 8, 9 and 10 and a second
// transition under one label; a state without transitions gets one to the
// next state. On sparse automata two states of a subset
// seldom share a label, so subsets stay few.
// Targets are mostly near, so that large automata stay connected; one in
// `jump` lies anywhere.
state_array random_automaton(std::mt19937& rng, int min_states, int extra_states, int jump,
                             int rare, int sparse = 2) {
  auto pick = [&](int limit) { return static_cast<int>(rng() % static_cast<unsigned>(limit)); };
  const int n = min_states + pick(extra_states + 1);
  state_array states(n);
  for (int s = 0; s < n; ++s) {
    if (pick(3) == 0) states[s].status |= marked_flag;
    if (pick(10) == 0) set_vocal_field(states[s], 10);
    auto target = [&] { return pick(jump) == 0 ? pick(n) : std::min(n - 1, s + pick(5)); };
    for (uint16_t e = 0; e < 8; ++e)
      if (pick(sparse) == 0) insert_tran(states[s].trans, e, target());
    for (uint16_t e = 8; e <= 10; ++e)
      if (pick(rare) == 0) insert_tran(states[s].trans, e, target());
    if (pick(rare) == 0) insert_tran(states[s].trans, static_cast<uint16_t>(pick(8)), target());
    if (states[s].trans.empty())
      insert_tran(states[s].trans, static_cast<uint16_t>(pick(8)), (s + 1) % n);
  }
  return states;
}

// Each label of `from` with probability 1/`one_in`; 11 occurs on no transition.
event_list random_null_list(std::mt19937& rng, const event_list& from, unsigned one_in) {
  event_list list;
  for (uint16_t e : from)
    if (rng() % one_in == 0) list.push_back(e);
  return list;
}

const event_list every_label = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const event_list rare_labels = {8, 9, 10, 11};

struct table_row {
  const char* name;
  unsigned seed;
  int count;
  int min_states, extra_states;
  int jump, rare, sparse;  // see random_automaton
  unsigned null_one_in;    // each candidate null label is taken with 1/null_one_in
};

TEST(ProjectTest, SubsetConstructionWritesTheReferenceFiles) {
  temp_dir dir;
  const std::vector<table_row> rows = {
      {"small", 21, 300, 1, 12, 4, 6, 2, 5},
      {"grouped_by_two", 22, 40, 100, 60, 40, 20, 5, 2},
      {"grouped_by_one", 23, 4, 1000, 200, 400, 200, 5, 2},
  };
  int compared = 0;
  for (const table_row& row : rows) {
    SCOPED_TRACE(row.name);
    std::mt19937 rng(row.seed);
    for (int i = 0; i < row.count; ++i) {
      SCOPED_TRACE(i);
      state_array states =
          random_automaton(rng, row.min_states, row.extra_states, row.jump, row.rare, row.sparse);
      event_list null_labels = random_null_list(
          rng, row.min_states < 100 ? every_label : rare_labels, row.null_one_in);
      event_list forcible{1, 2, 3, 5};
      event_remove(forcible, null_labels);
      state_array ref = states;
      event_list ref_forcible = forcible;
      project_events(null_labels, states, forcible);
      ref_project_events(null_labels, ref, ref_forcible, row.min_states < 100);
      ASSERT_EQ(describe(states), describe(ref));
      ASSERT_EQ(forcible, ref_forcible);
      if (i % 25 == 0) {
        ASSERT_EQ(file_of(states, forcible, dir, "FAST"), file_of(ref, ref_forcible, dir, "REF"));
      }
      ++compared;
    }
  }
  EXPECT_EQ(compared, 344);
}

TEST(ProjectTest, SubsetProjectAloneMatchesTheReference) {
  std::mt19937 rng(31);
  for (int i = 0; i < 200; ++i) {
    SCOPED_TRACE(i);
    state_array states = random_automaton(rng, 1, 14, 4, 6);
    event_list null_labels = random_null_list(rng, every_label, 5);
    state_array ref = states;
    subset_project(states, null_labels);
    ref_subset_project(ref, null_labels);
    ASSERT_EQ(describe(states), describe(ref));
  }
}

// Grouping the null labels (by two from 100 states, by one from 1000) gives
// the automaton that one subset construction over the whole list gives, up to
// numbering.
TEST(ProjectTest, GroupingGivesTheSameAutomatonAsOneStep) {
  std::mt19937 rng(41);
  int nontrivial = 0;
  for (int i = 0; i < 24; ++i) {
    SCOPED_TRACE(i);
    state_array states = random_automaton(rng, i < 20 ? 100 : 1000, 50, 40, i < 20 ? 20 : 200, 5);
    event_list null_labels = {8, 9, 10};
    state_array one_step = states;
    event_list forcible, one_step_forcible;
    project_events(null_labels, states, forcible);
    subset_project(one_step, null_labels);
    if (one_step.size() >= 2) {
      reach_tds(one_step, one_step_forcible);
      minimize_states(one_step);
    }
    EXPECT_EQ(recoded(states), recoded(one_step));
    if (states.size() >= 3) ++nontrivial;
  }
  EXPECT_EQ(nontrivial, 21);
}

}  // namespace
