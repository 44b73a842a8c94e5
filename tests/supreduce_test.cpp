// Supervisor reduction: fixed cases, and random supervisors against a plain copy of the algorithm.
//
// The plain copy below follows the reduction step by step with no care for
// speed: linear scans of the wait list, recursion in check_merge and in the
// spanning tree, member lists as vectors, selection sorts as written, an
// n x n table of ints for the lower bound. Random plants and specifications
// go through Supcon, and the supervisors through both; classes, numbering,
// transition order, ratio and slb must agree exactly. Every reduced
// supervisor must also exert the same control: its meet with the plant has
// the supervisor's closed and marked behaviour.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <string>
#include <utility>
#include <random>
#include <vector>

#include "ops/products.h"
#include "ops/supcon.h"
#include "reduce/supreduce.h"
#include "store/io_desff.h"
#include "store/model.h"
#include "tests/test_util.h"
#include "tests/test_random.h"

namespace {

// ------------------------------------------------------------ the plain copy

using tran_list = std::vector<std::pair<int, int>>;  // (event, target)

struct ref_result {
  core_status status = core_status::done;
  state_array result;
  double ratio = 0;
  long slb = 0;
  long steps = 0;
};

struct ref_reducer {
  int n = 0;
  bool supreduce = true;
  bool index_rule = true;
  long steps = 0;  // pairs the wait list assumed, all attempts
  std::vector<tran_list> sup, plant;
  std::vector<int> sup_marked, plant_marked, T;
  std::vector<std::vector<int>> D;
  std::vector<int> cls;
  std::vector<std::vector<int>> members;
  std::vector<std::pair<int, int>> wait;
  std::vector<int> parent, image;
  std::vector<std::vector<int>> table;

  static std::vector<tran_list> lists(const state_array& states, int pseudo) {
    std::vector<tran_list> out(states.size());
    for (std::size_t s = 0; s < states.size(); ++s) {
      for (const des_tran& t : states[s].trans) out[s].push_back({t.event, t.target});
      if (out[s].empty()) out[s].push_back({pseudo + static_cast<int>(s), static_cast<int>(s)});
    }
    return out;
  }

  bool in_wait(int a, int b) const {
    for (auto [p, q] : wait)
      if ((p == a && q == b) || (p == b && q == a)) return true;
    return false;
  }
  bool cc(int x, int y) const {
    if (supreduce && T[x] == T[y] && sup_marked[x] != sup_marked[y]) return false;
    for (auto [e, t] : sup[x])
      for (int d : D[y])
        if (e == d) return false;
    for (auto [e, t] : sup[y])
      for (int d : D[x])
        if (e == d) return false;
    return true;
  }

  // The k-th element of X for x: members of x's class, then partners of x
  // in the wait list from its start; -1 when there is none.
  int side(int x, std::size_t& k_member, std::size_t& k_wait) const {
    const std::vector<int>& m = members[cls[x]];
    if (k_member < m.size()) return m[k_member++];
    while (k_wait < wait.size()) {
      auto [p, q] = wait[k_wait++];
      if (p == x) return q;
      if (q == x) return p;
    }
    return -1;
  }

  void assume(int a, int b) {
    wait.push_back({a, b});
    ++steps;
  }

  bool check_merge(int x, int y, int i) {
    std::size_t xm = 0, xw = 0;
    for (int f = side(x, xm, xw); f >= 0; f = side(x, xm, xw)) {
      std::size_t ym = 0, yw = 0;
      for (int g = side(y, ym, yw); g >= 0; g = side(y, ym, yw)) {
        bool same = (f == x && g == y) || (f == y && g == x);
        if (!same) {
          if (cls[f] == cls[g] || in_wait(f, g)) continue;
          if (!cc(f, g)) return false;
          assume(f, g);
        }
        for (auto [e, fs] : sup[f])
          for (auto [e2, gs] : sup[g]) {
            if (e2 != e) continue;
            if (cls[fs] == cls[gs]) continue;
            if (index_rule && (cls[fs] < i || cls[gs] < i)) return false;
            if (in_wait(fs, gs)) continue;
            if (!cc(fs, gs)) return false;
            assume(fs, gs);
            if (!check_merge(fs, gs, i)) return false;
          }
      }
    }
    return true;
  }

  void merge_wait() {
    for (auto [a, b] : wait) {
      int ca = cls[a], cb = cls[b];
      if (ca == cb) continue;
      int s = std::min(ca, cb), o = std::max(ca, cb);
      for (int m : members[o]) {
        members[s].push_back(m);
        cls[m] = s;
      }
      members[o].clear();
    }
  }

  void visit(int s) {
    for (auto [e, t] : sup[s])
      if (t != 0 && parent[t] < 0) {
        parent[t] = s;
        visit(t);
      }
  }
  bool map(int x) {
    if (image[x] >= 0) return true;
    if (parent[x] < 0) return false;
    if (!map(parent[x])) return false;
    int label = -1;
    for (auto [e, t] : sup[parent[x]])
      if (t == x) {
        label = e;
        break;
      }
    for (auto [e, t] : plant[image[parent[x]]])
      if (e == label) {
        image[x] = t;
        return true;
      }
    return false;
  }

  bool check_table(int x, int y) {
    for (auto [e, fs] : sup[x])
      for (auto [e2, gs] : sup[y]) {
        if (e2 != e) continue;
        int entry = table[fs][gs];
        if (entry == 0) continue;
        if (entry == 1 && fs != gs) return false;
        if (fs == gs) continue;
        if (in_wait(fs, gs)) continue;
        if (!cc(fs, gs)) return false;
        wait.push_back({fs, gs});
        if (!check_table(fs, gs)) {
          table[fs][gs] = table[gs][fs] = 1;
          return false;
        }
      }
    return true;
  }

  long lower_bound() {
    table.assign(n, std::vector<int>(n, -1));
    for (int j = 0; j + 1 < n; ++j)
      for (int i = j + 1; i < n; ++i) {
        if (table[j][i] != -1 || !cc(j, i)) continue;
        wait = {{j, i}};
        if (check_table(j, i)) {
          for (auto [a, b] : wait) table[a][b] = table[b][a] = 0;
        } else {
          table[j][i] = table[i][j] = 1;
        }
        wait.clear();
      }
    std::vector<int> count(n, 0), removed(n, 0);
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b)
        if (table[a][b] == 0) ++count[a];
    for (;;) {
      int best = -1;
      for (int a = 0; a < n; ++a)
        if (!removed[a] && (best < 0 || count[a] > count[best])) best = a;
      if (best < 0 || count[best] == 0) break;
      removed[best] = 1;
      for (int b = 0; b < n; ++b)
        if (!removed[b] && table[best][b] == 0) --count[b];
    }
    long left = 0;
    for (int a = 0; a < n; ++a) left += !removed[a];
    return left;
  }
};

struct ref_triple {
  int s, e, t;
};

ref_result ref_reduce(const state_array& plant_states, const state_array& sup_states,
                      const state_array& control, bool supreduce, bool index_rule = true) {
  ref_result out;
  if (plant_states.empty() || sup_states.empty()) {
    out.status = core_status::empty_operand;
    return out;
  }
  ref_reducer r;
  r.supreduce = supreduce;
  r.index_rule = index_rule;
  r.n = static_cast<int>(sup_states.size());
  r.sup = ref_reducer::lists(sup_states, 1000);
  r.plant = ref_reducer::lists(plant_states, 5000);
  std::size_t count = 0;
  for (const tran_list& l : r.sup) count += l.size();
  if (count == 1) {
    out.status = core_status::own_result;
    return out;
  }
  r.parent.assign(r.n, -1);
  r.image.assign(r.n, -1);
  r.image[0] = 0;
  r.visit(0);
  for (int x = 1; x < r.n; ++x)
    if (!r.map(x)) {
      out.status = core_status::unreachable;
      return out;
    }
  for (int x = 0; x < r.n; ++x) {
    r.sup_marked.push_back(is_marked(sup_states[x]));
    r.plant_marked.push_back(0);
    r.T.push_back(is_marked(plant_states[r.image[x]]));
    r.D.emplace_back();
    if (static_cast<std::size_t>(x) < control.size())
      for (const des_tran& t : control[x].trans) r.D.back().push_back(t.event);
    r.cls.push_back(x);
    r.members.push_back({x});
  }
  for (int i = 0; i < r.n; ++i) {
    if (r.cls[i] != i) continue;
    for (int j = i + 1; j < r.n; ++j) {
      if (r.cls[j] != j || !r.cc(i, j)) continue;
      r.wait.clear();
      r.assume(i, j);
      if (r.check_merge(i, j, i)) r.merge_wait();
      r.wait.clear();
    }
  }
  std::vector<ref_triple> t;
  for (int j = 0; j < r.n; ++j)
    for (auto [e, to] : r.sup[j]) t.push_back({r.cls[j], e, r.cls[to]});
  for (std::size_t p = 0; p < t.size(); ++p) {
    std::size_t q = p;
    for (std::size_t k = p + 1; k < t.size(); ++k)
      if (t[k].s < t[q].s) q = k;
    std::swap(t[p], t[q]);
  }
  std::vector<ref_triple> kept;
  for (std::size_t k = 0; k < t.size(); ++k) {
    bool repeat = false;
    for (std::size_t m = 0; m < k; ++m)
      if (t[m].s == t[k].s && t[m].e == t[k].e && t[m].t == t[k].t) repeat = true;
    if (!repeat) kept.push_back(t[k]);
  }
  std::vector<int> number(r.n, -1);
  int classes = 0;
  for (int x = 0; x < r.n; ++x)
    if (r.cls[x] == x) number[x] = classes++;
  for (ref_triple& tr : kept) {
    tr.s = number[tr.s];
    tr.t = number[tr.t];
  }
  for (std::size_t p = 0; p < kept.size(); ++p) {
    std::size_t q = p;
    for (std::size_t k = p + 1; k < kept.size() && kept[k].s == kept[p].s; ++k)
      if (kept[k].e < kept[q].e) q = k;
    std::swap(kept[p], kept[q]);
  }
  int N = kept.back().s + 1;
  out.result.resize(N);
  for (int x = 0; x < r.n; ++x)
    if (r.sup_marked[x]) out.result[number[r.cls[x]]].status = marked_flag;
  for (const ref_triple& tr : kept)
    if (tr.e < 1000) out.result[tr.s].trans.push_back(des_tran{tr.t, static_cast<uint16_t>(tr.e)});
  out.ratio = static_cast<double>(r.n) / N;
  out.steps = r.steps;
  if (supreduce) out.slb = r.lower_bound();
  return out;
}

// Control data the plain way: the meet as state records, each plant label
// missing at a meet state put into its supervisor state's record.
state_array ref_control(const state_array& plant, const state_array& sup, const event_list* only) {
  state_array control(sup.size());
  state_array meet;
  product_maps maps;
  meet_product(plant, sup, meet, maps);
  for (std::size_t m = 0; m < meet.size(); ++m) {
    int32_t x1 = first_component(maps, static_cast<int32_t>(m));
    int32_t x2 = second_component(maps, static_cast<int32_t>(m));
    for (const des_tran& t : plant[x1].trans) {
      bool present = false;
      for (const des_tran& u : meet[m].trans) present = present || u.event == t.event;
      if (!present && (!only || has_event(*only, t.event))) insert_tran(control[x2].trans, t.event, 0);
    }
  }
  return control;
}

// ------------------------------------------------------------ helpers

core_status run_reduce(const state_array& plant, const state_array& sup, const state_array& control,
                       reduce_mode mode, reduction& out,
                       wait_membership membership = wait_membership::automatic,
                       merge_method method = merge_method::automatic,
                       std::size_t lower_bound_budget = automatic_lower_bound_budget) {
  reduction_graph gp, gs;
  disabled_table d;
  EXPECT_EQ(make_reduction_graph(plant, true, gp), core_status::done);
  EXPECT_EQ(make_reduction_graph(sup, false, gs), core_status::done);
  make_disabled_table(control, static_cast<int32_t>(sup.size()), d);
  return reduce_supervisor(gp, gs, d, mode, out, membership, method, lower_bound_budget);
}

// Reduction with control data computed from plant and supervisor.
core_status reduce_of(const state_array& plant, const state_array& sup, reduce_mode mode, reduction& out) {
  tds control;
  reduction_control_data(plant, sup, nullptr, control);
  return run_reduce(plant, sup, control.states, mode, out);
}

// True when two deterministic automata have the same closed and marked
// behaviour: a walk over pairs from (0, 0) finds equal label sets and equal
// marking everywhere.
bool same_behaviour(const state_array& a, const state_array& b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty();
  std::vector<std::pair<int32_t, int32_t>> todo{{0, 0}}, seen{{0, 0}};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    if (is_marked(a[x]) != is_marked(b[y])) return false;
    if (a[x].trans.size() != b[y].trans.size()) return false;
    for (std::size_t k = 0; k < a[x].trans.size(); ++k) {
      if (a[x].trans[k].event != b[y].trans[k].event) return false;
      std::pair<int32_t, int32_t> next{a[x].trans[k].target, b[y].trans[k].target};
      if (std::find(seen.begin(), seen.end(), next) == seen.end()) {
        seen.push_back(next);
        todo.push_back(next);
      }
    }
  }
  return true;
}

// The small factory: two machines and a one-slot buffer between them.
void small_factory(tds& plant, tds& supervisor) {
  tds mach1 = make_tds(2, {{0, 11, 1}, {1, 12, 0}}, {0});
  tds mach2 = make_tds(2, {{0, 21, 1}, {1, 22, 0}}, {0});
  tds buf = make_tds(2, {{0, 11, 0}, {0, 12, 1}, {0, 22, 0}, {1, 11, 1}, {1, 21, 0}, {1, 22, 1}}, {0});
  product_maps maps;
  sync_product(mach1, mach2, plant, maps);
  ASSERT_EQ(supcon(plant, buf, supervisor), core_status::done);
}

// ------------------------------------------------------------ fixed cases

TEST(SupreduceCore, SmallFactoryReducesToTwoStates) {
  tds plant, sup;
  small_factory(plant, sup);
  ASSERT_EQ(sup.states.size(), 6u);
  reduction out;
  ASSERT_EQ(reduce_of(plant.states, sup.states, reduce_mode::supreduce, out), core_status::done);
  EXPECT_EQ(out.result_states, 2);
  EXPECT_EQ(out.ratio, 3.0);
  EXPECT_EQ(out.slb, 2);
  // State 0 (buffer empty) enables 11; state 1 (buffer full) disables it.
  EXPECT_EQ(describe(out.result), "0*:11>0 12>1 22>0 | 1:21>0 22>1 | ");
  state_array meet;
  product_maps maps;
  meet_product(plant.states, out.result, meet, maps);
  EXPECT_TRUE(same_behaviour(meet, sup.states));
}

TEST(SupreduceCore, EarlyResultCodes) {
  const state_array one_loop = make_states(1, {{0, 1, 0}});
  const state_array plant = make_states(2, {{0, 1, 1}, {1, 2, 0}}, {0});
  struct {
    const char* rule;
    state_array plant, sup;
    core_status status;
  } cases[] = {
      {"one state with one selfloop", plant, one_loop, core_status::own_result},
      {"one state without transitions", plant, make_states(1, {}), core_status::own_result},
      {"plant of 0 states", {}, one_loop, core_status::empty_operand},
      {"supervisor of 0 states", plant, {}, core_status::empty_operand},
      {"state 2 unreachable from state 0", plant, make_states(3, {{0, 1, 1}, {1, 2, 0}, {2, 1, 0}}),
       core_status::unreachable},
      {"plant cannot follow the tree's label", plant, make_states(2, {{0, 3, 1}, {1, 2, 0}}),
       core_status::unreachable},
  };
  for (const auto& c : cases) {
    reduction out;
    EXPECT_EQ(run_reduce(c.plant, c.sup, {}, reduce_mode::supreduce, out), c.status) << c.rule;
    EXPECT_EQ(out.failure_code, c.status == core_status::unreachable ? reduce_unreachable : 0) << c.rule;
  }
}

// Two supervisor states over one plant state each, with the given flags;
// they differ in nothing else, so only the flags can keep them apart.
TEST(SupreduceCore, MarkingRuleOnlyInSupreduceMode) {
  struct {
    const char* rule;
    std::vector<int32_t> plant_marked, sup_marked;
    reduce_mode mode;
    int32_t states;
  } cases[] = {
      {"equal T, different M: apart", {}, {0}, reduce_mode::supreduce, 2},
      {"equal T, equal M: merged", {}, {}, reduce_mode::supreduce, 1},
      {"different T, different M: merged", {1}, {0}, reduce_mode::supreduce, 1},
      {"different T, equal M: merged", {1}, {}, reduce_mode::supreduce, 1},
      {"equal T, different M, Localize: merged", {}, {0}, reduce_mode::localize, 1},
  };
  for (const auto& c : cases) {
    state_array plant = make_states(2, {{0, 1, 1}, {1, 1, 0}}, c.plant_marked);
    state_array sup = make_states(2, {{0, 1, 1}, {1, 1, 0}}, c.sup_marked);
    reduction out;
    ASSERT_EQ(run_reduce(plant, sup, {}, c.mode, out), core_status::done) << c.rule;
    EXPECT_EQ(out.result_states, c.states) << c.rule;
  }
}

TEST(SupreduceCore, DisabledEventKeepsStatesApart) {
  // State 1 disables 3, which state 0 enables: never one class.
  state_array plant = make_states(2, {{0, 1, 1}, {0, 3, 0}, {1, 2, 0}, {1, 3, 1}});
  state_array sup = make_states(2, {{0, 1, 1}, {0, 3, 0}, {1, 2, 0}});
  reduction out;
  ASSERT_EQ(reduce_of(plant, sup, reduce_mode::supreduce, out), core_status::done);
  EXPECT_EQ(out.result_states, 2);
  EXPECT_EQ(out.slb, 2);
  // Without the control data the two states merge.
  ASSERT_EQ(run_reduce(plant, sup, {}, reduce_mode::supreduce, out), core_status::done);
  EXPECT_EQ(out.result_states, 1);
}

TEST(SupreduceCore, MergeBelowOuterIndexIsRefused) {
  // 2 and 3 are consistent and lead on label 3 to 0 and 1, which are
  // consistent too but stayed apart (their successors 4 and 5 on label 1
  // are not). At outer index 2 the pair (0, 1) lies below it: the merge of 2
  // and 3 is refused there. The other labels keep every other pair apart.
  state_array sup = make_states(6, {{0, 1, 4}, {0, 5, 0}, {0, 21, 1}, {0, 23, 2}, {0, 25, 3},
                                    {1, 1, 5}, {1, 7, 1}, {2, 3, 0}, {2, 9, 2}, {3, 3, 1},
                                    {3, 9, 3}, {4, 11, 4}, {5, 13, 5}});
  state_array control = make_states(6, {{2, 5, 0}, {2, 7, 0}, {2, 11, 0}, {2, 13, 0},
                                        {3, 5, 0}, {3, 7, 0}, {3, 11, 0}, {3, 13, 0},
                                        {4, 5, 0}, {4, 7, 0}, {4, 13, 0}, {5, 5, 0}, {5, 7, 0}});
  reduction out;
  ASSERT_EQ(run_reduce(sup, sup, control, reduce_mode::localize, out), core_status::done);
  EXPECT_EQ(describe(out.result), describe(sup));
  EXPECT_EQ(out.ratio, 1.0);
}

// The same rule ends an attempt as soon as it reaches a class below its
// outer index, whichever side of the pair that class is on; it never changes
// the classes (a class below the outer index failed against every part of
// the other class already, so joining them fails again further on), only
// how much an attempt walks before it fails. 0 and 3 are consistent, and
// their common labels 7, 9, 11 lead to the leaf pairs (4, 5), (6, 7) and
// (8, 9), the last of which is not: at outer index 0 they stay apart. At
// outer index 1, 1 and 2 are consistent and label 1 leads them to 0 and 3
// (or to 3 and 0): that attempt stops there, where without the rule it
// would assume (0, 3) and walk the leaves again. All states are reached from
// 0 (labels 3, 5, 15); the leaves but 9 form one class.
TEST(SupreduceCore, AttemptReachingAnEarlierClassEndsThere) {
  struct {
    const char* side;
    int32_t target_of_1, target_of_2;
  } sides[] = {{"earlier class first", 0, 3}, {"earlier class second", 3, 0}};
  for (const auto& c : sides) {
    state_array sup = make_states(10, {{0, 3, 3}, {0, 5, 1}, {0, 7, 4}, {0, 9, 6}, {0, 11, 8}, {0, 15, 2},
                                       {1, 1, c.target_of_1}, {2, 1, c.target_of_2},
                                       {3, 7, 5}, {3, 9, 7}, {3, 11, 9}, {9, 13, 9}});
    std::vector<edge> disabled{{0, 1, 0}, {3, 1, 0}, {8, 13, 0}};
    for (int32_t leaf = 4; leaf < 10; ++leaf) {
      disabled.push_back({leaf, 1, 0});
      disabled.push_back({leaf, 7, 0});
    }
    state_array control = make_states(10, disabled);

    // The plain algorithm, with and without the rule: same classes, more walk.
    ref_result with_rule = ref_reduce(sup, sup, control, true);
    ref_result without_rule = ref_reduce(sup, sup, control, true, false);
    ASSERT_EQ(with_rule.status, core_status::done);
    EXPECT_EQ(describe(without_rule.result), describe(with_rule.result)) << c.side;
    EXPECT_EQ(with_rule.steps, 18) << c.side;
    EXPECT_EQ(without_rule.steps, 21) << c.side;

    // By pairs, and by classes (the supervisor is deterministic): 8 joins
    // with the rule, 11 without.
    struct {
      reduce_mode mode;
      merge_method method;
      uint64_t steps;
    } runs[] = {{reduce_mode::supreduce, merge_method::pairs, 18},
                {reduce_mode::localize, merge_method::pairs, 18},
                {reduce_mode::supreduce, merge_method::automatic, 8},
                {reduce_mode::localize, merge_method::automatic, 8}};
    for (const auto& run : runs) {
      reduction out;
      ASSERT_EQ(run_reduce(sup, sup, control, run.mode, out, wait_membership::automatic, run.method), core_status::done);
      EXPECT_EQ(describe(out.result), describe(with_rule.result)) << c.side;
      EXPECT_EQ(out.result_states, 6) << c.side;
      EXPECT_EQ(out.steps, run.steps) << c.side << ", mode " << static_cast<int>(run.mode);
    }
  }
}

// A class's number follows the smallest member; state 0's class is 0.
TEST(SupreduceCore, ClassesNumberedByRepresentative) {
  // 0 and 2 merge, 1 and 3 merge (1 and 3 disable nothing, 0 and 2 disable
  // 4, which 1 and 3 enable).
  state_array sup = make_states(4, {{0, 1, 1}, {1, 4, 2}, {2, 1, 3}, {3, 4, 0}});
  state_array control = make_states(4, {{0, 4, 0}, {2, 4, 0}});
  reduction out;
  ASSERT_EQ(run_reduce(sup, sup, control, reduce_mode::supreduce, out), core_status::done);
  EXPECT_EQ(describe(out.result), "0:1>1 | 1:4>0 | ");
  EXPECT_EQ(out.ratio, 2.0);
  EXPECT_EQ(out.slb, 2);
}

// The merge of a long pair of chains recurses once per level; it must not
// use the call stack, which a thread of 256 KB would not survive.
void* deep_merge(void* arg) {
  reduction& out = *static_cast<reduction*>(arg);
  // a_k = 2k, b_k = 2k + 1; a_k -1-> a_k+1, b_k -1-> b_k+1, a_0 -5-> b_0,
  // selfloops on 3 at every a_k, which disables 3: the a's stay apart from
  // each other and pair with the b's only.
  const int32_t levels = 5000, n = 2 * levels;
  std::vector<edge> edges;
  for (int32_t k = 0; k < levels; ++k) {
    if (k + 1 < levels) {
      edges.push_back({2 * k, 1, 2 * k + 2});
      edges.push_back({2 * k + 1, 1, 2 * k + 3});
    }
    edges.push_back({2 * k, 3, 2 * k});
  }
  edges.push_back({0, 5, 1});
  state_array sup = make_states(n, edges);
  state_array control(n);
  for (int32_t k = 0; k < levels; ++k) control[2 * k].trans.push_back(des_tran{0, 3});
  reduction_graph g;
  disabled_table d;
  make_reduction_graph(sup, false, g);
  make_disabled_table(control, n, d);
  reduction_graph gp;
  make_reduction_graph(sup, true, gp);
  static core_status status;
  status = reduce_supervisor(gp, g, d, reduce_mode::localize, out);
  return &status;
}

TEST(SupreduceCore, DeepMergeRunsOnASmallStack) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  reduction out;
  ASSERT_EQ(pthread_create(&thread, &attr, deep_merge, &out), 0);
  void* code = nullptr;
  pthread_join(thread, &code);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(*static_cast<core_status*>(code), core_status::done);
  EXPECT_EQ(out.result_states, 5000);
  EXPECT_EQ(out.ratio, 2.0);
  EXPECT_EQ(describe(state_array(out.result.begin(), out.result.begin() + 2)), "0:1>1 3>0 5>0 | 1:1>2 3>1 | ");
}

// A table that cannot be had is refused before it is made, not a killed
// process: a bit per pair of a million states is 125 GB. The supervisor is
// a chain on label 1, which the one-state plant follows.
TEST(SupreduceCore, TableThatCannotBeHadIsRefused) {
  const int32_t n = 1000000;
  reduction_graph sup;
  sup.states = n;
  sup.marked.assign(n, 0);
  sup.start.resize(n + 1);
  sup.trans.resize(n);
  for (int32_t s = 0; s <= n; ++s) sup.start[s] = static_cast<uint64_t>(s);
  for (int32_t s = 0; s + 1 < n; ++s) sup.trans[s] = reduction_tran{1, s + 1};
  sup.trans[n - 1] = reduction_tran{supervisor_pseudo_base + n - 1, n - 1};
  reduction_graph plant;
  ASSERT_EQ(make_reduction_graph(make_states(1, {{0, 1, 0}}), true, plant), core_status::done);
  disabled_table nothing;
  reduction out;
  EXPECT_THROW(reduce_supervisor(plant, sup, nothing, reduce_mode::supreduce, out, wait_membership::dense,
                                 merge_method::pairs),
               std::bad_alloc);
}

// ------------------------------------------------------------ random table

tds random_tds(test_random& rng, int32_t n, const std::vector<uint16_t>& labels, int density) {
  tds t;
  t.states.resize(static_cast<std::size_t>(n));
  for (int32_t s = 0; s < n; ++s) {
    for (uint16_t e : labels)
      if (rng.chance(density)) insert_tran(t.states[s].trans, e, rng.below(n));
    if (rng.chance(40)) t.states[s].status |= marked_flag;
  }
  return t;
}

struct random_case {
  tds plant, sup;
};

// Plants and specifications over tick, four controllable labels and one
// uncontrollable label, with 1 and 3 forcible; the supervisors of at least
// four states that Supcon gives (they reduce to 1 to 10 states).
std::vector<random_case> random_cases(unsigned seed, int count) {
  test_random rng(seed);
  const std::vector<uint16_t> labels{0, 1, 2, 3, 5, 7};
  std::vector<random_case> out;
  while (static_cast<int>(out.size()) < count) {
    random_case c;
    c.plant = random_tds(rng, rng.between(3, 10), labels, 65);
    c.plant.forcible = {1, 3};
    tds spec = random_tds(rng, rng.between(2, 5), labels, 55);
    spec.forcible = c.plant.forcible;
    if (supcon(c.plant, spec, c.sup) != core_status::done) continue;
    if (c.sup.states.size() < 4) continue;
    out.push_back(std::move(c));
  }
  return out;
}

TEST(SupreduceRandom, ControlDataMatchesThePlainWalk) {
  const event_list only{0, 3, 4};
  for (const random_case& c : random_cases(11, 40)) {
    tds control;
    reduction_control_data(c.plant.states, c.sup.states, nullptr, control);
    EXPECT_EQ(control.initial, -1);
    EXPECT_EQ(describe(control.states), describe(ref_control(c.plant.states, c.sup.states, nullptr)));
    reduction_control_data(c.plant.states, c.sup.states, &only, control);
    EXPECT_EQ(describe(control.states), describe(ref_control(c.plant.states, c.sup.states, &only)));
  }
}

TEST(SupreduceRandom, SupreduceMatchesThePlainAlgorithmAndKeepsControl) {
  int reduced = 0, several = 0, index = 0;
  for (const random_case& c : random_cases(2024, 100)) {
    ++index;
    state_array control = ref_control(c.plant.states, c.sup.states, nullptr);
    ref_result ref = ref_reduce(c.plant.states, c.sup.states, control, true);
    // By pairs with both memberships (pair for pair as the plain copy),
    // and by classes; the lower bound with its whole table, and with no row
    // or a few rows of it kept.
    struct {
      wait_membership membership;
      merge_method method;
      std::size_t budget;
    } runs[] = {{wait_membership::dense, merge_method::pairs, automatic_lower_bound_budget},
                {wait_membership::hashed, merge_method::pairs, 0},
                {wait_membership::automatic, merge_method::automatic, 3 * sizeof(uint64_t)}};
    for (const auto& run : runs) {
      reduction out;
      core_status status = run_reduce(c.plant.states, c.sup.states, control, reduce_mode::supreduce, out,
                                      run.membership, run.method, run.budget);
      ASSERT_EQ(status, ref.status) << "case " << index;
      if (status != core_status::done) continue;
      EXPECT_EQ(describe(out.result), describe(ref.result)) << "case " << index;
      EXPECT_EQ(out.ratio, ref.ratio) << "case " << index;
      EXPECT_EQ(out.slb, ref.slb) << "case " << index;
      if (run.method == merge_method::pairs) {
        EXPECT_EQ(out.steps, static_cast<uint64_t>(ref.steps)) << "case " << index;
      }
      EXPECT_LE(out.slb, out.result_states) << "case " << index;
    }
    if (ref.status != core_status::done) continue;
    if (ref.result.size() < c.sup.states.size()) ++reduced;
    if (ref.result.size() > 1) ++several;
    state_array meet;
    product_maps maps;
    meet_product(c.plant.states, ref.result, meet, maps);
    EXPECT_TRUE(same_behaviour(meet, c.sup.states)) << "case " << index << "\n"
                                                    << describe(c.sup.states) << "\n"
                                                    << describe(ref.result);
  }
  // The table holds supervisors that reduce, mostly to more than one state.
  EXPECT_EQ(reduced, 93);
  EXPECT_EQ(several, 88);
}

TEST(SupreduceRandom, LocalizeModeMatchesThePlainAlgorithm) {
  const event_list only{1, 3};
  int index = 0;
  for (const random_case& c : random_cases(77, 60)) {
    ++index;
    state_array control = ref_control(c.plant.states, c.sup.states, &only);
    ref_result ref = ref_reduce(c.plant.states, c.sup.states, control, false);
    reduction out;
    core_status status = run_reduce(c.plant.states, c.sup.states, control, reduce_mode::localize, out);
    ASSERT_EQ(status, ref.status) << "case " << index;
    if (status != core_status::done) continue;
    EXPECT_EQ(describe(out.result), describe(ref.result)) << "case " << index;
    EXPECT_EQ(out.ratio, ref.ratio) << "case " << index;
    EXPECT_EQ(out.slb, 0);
  }
}

// The lower bound against the plain table on supervisors that Supcon never
// gives: two transitions under one label, labels a state disables and
// enables at once, a label from 1000 on that equals another state's
// pseudo-event, and states without transitions. Its table, its rows in part
// with none or a few kept, all must give the plain slb.
TEST(SupreduceRandom, LowerBoundMatchesThePlainTableOnAnySupervisor) {
  std::mt19937 rng(3131);
  int nondeterministic = 0, apart = 0;
  for (int index = 0; index < 1500; ++index) {
    const int32_t n = std::uniform_int_distribution<int32_t>(2, 20)(rng);
    state_array sup(static_cast<std::size_t>(n));
    for (int32_t s = 1; s < n; ++s)  // a spanning tree from state 0
      sup[std::uniform_int_distribution<int32_t>(0, s - 1)(rng)].trans.push_back(
          des_tran{s, static_cast<uint16_t>(rng() % 4 ? 100 + s % 3 : 1000 + s % 4)});
    bool twice = false;
    for (int32_t s = 0; s < n; ++s)
      for (uint16_t e = 0; e < 3; ++e)
        for (int copies = rng() % 5 == 0 ? 2 : 1; copies > 0; --copies)
          if (rng() % 2) {
            twice = twice || copies == 2;
            sup[s].trans.push_back(des_tran{std::uniform_int_distribution<int32_t>(0, n - 1)(rng), e});
          }
    if (n > 3) sup[n - 1].trans.clear();  // a pseudo-transition, maybe cut off from 0 (code 40)
    for (int32_t s = 0; s < n; ++s)
      if (rng() % 2) sup[s].status = marked_flag;
    state_array control(static_cast<std::size_t>(n));
    for (int32_t s = 0; s < n; ++s)
      for (uint16_t e : {uint16_t{0}, uint16_t{1}, uint16_t{2}, uint16_t{1001}})
        if (rng() % 5 == 0) insert_tran(control[s].trans, e, 0);
    state_array plant = sup;
    for (int32_t s = 0; s < n; ++s) plant[s].status = rng() % 2 ? marked_flag : 0;
    const ref_result ref = ref_reduce(plant, sup, control, true);
    for (std::size_t budget : {automatic_lower_bound_budget, std::size_t{0}, 2 * sizeof(uint64_t)}) {
      reduction out;
      const core_status status = run_reduce(plant, sup, control, reduce_mode::supreduce, out,
                                            wait_membership::automatic, merge_method::automatic, budget);
      ASSERT_EQ(status, ref.status) << "case " << index;
      if (status != core_status::done) continue;
      EXPECT_EQ(out.slb, ref.slb) << "case " << index << " budget " << budget << "\n" << describe(sup) << "\n"
                                  << describe(control);
    }
    if (ref.status != core_status::done) continue;
    nondeterministic += twice;
    apart += ref.slb > 1;
  }
  EXPECT_GT(nondeterministic, 300);
  EXPECT_GT(apart, 300);
}

// Merges decided on classes must agree with the wait list of pairs on every
// deterministic supervisor, in both modes. Here supervisors with few labels
// (so that classes meet on common labels often), some states without
// transitions, and disabled labels drawn at random, so that merges fail at
// every depth. The plant is the supervisor with marks of its own, so that
// Supreduce's marking rule (equal T, different M) keeps states apart too.
TEST(SupreduceRandom, ClassesMatchTheWaitList) {
  std::mt19937 rng(4242);
  struct tally {
    int merged = 0, partly = 0;
  } tallies[2];
  for (int index = 0; index < 3000; ++index) {
    const int32_t n = std::uniform_int_distribution<int32_t>(2, 24)(rng);
    const int labels = std::uniform_int_distribution<int>(1, 4)(rng);
    state_array sup(static_cast<std::size_t>(n));
    for (int32_t s = 1; s < n; ++s)  // a spanning tree from state 0
      insert_tran(sup[std::uniform_int_distribution<int32_t>(0, s - 1)(rng)].trans,
                  static_cast<uint16_t>(100 + s), s);
    for (int32_t s = 0; s < n; ++s)
      for (int e = 0; e < labels; ++e)
        if (rng() % 3 != 0) insert_tran(sup[s].trans, static_cast<uint16_t>(e), std::uniform_int_distribution<int32_t>(0, n - 1)(rng));
    for (int32_t s = 0; s < n; ++s)
      if (rng() % 2) sup[s].status = marked_flag;
    state_array control(static_cast<std::size_t>(n));
    const unsigned density = rng() % 8;
    for (int32_t s = 0; s < n; ++s)
      for (int e = 0; e < labels; ++e)
        if (rng() % 16 < density) insert_tran(control[s].trans, static_cast<uint16_t>(e), 0);
    state_array plant = sup;
    for (int32_t s = 0; s < n; ++s) plant[s].status = rng() % 2 ? marked_flag : 0;
    reduction_graph g, gp;
    ASSERT_EQ(make_reduction_graph(sup, false, g), core_status::done);
    ASSERT_EQ(make_reduction_graph(plant, true, gp), core_status::done);
    disabled_table d;
    make_disabled_table(control, n, d);
    for (reduce_mode mode : {reduce_mode::localize, reduce_mode::supreduce}) {
      reduction by_classes, by_pairs;
      const core_status status = reduce_supervisor(gp, g, d, mode, by_classes);
      ASSERT_EQ(status, reduce_supervisor(gp, g, d, mode, by_pairs, wait_membership::automatic, merge_method::pairs));
      if (status != core_status::done) continue;
      ASSERT_EQ(describe(by_classes.result), describe(by_pairs.result)) << "case " << index << "\n"
                                                                        << describe(sup) << "\n"
                                                                        << describe(control);
      EXPECT_EQ(by_classes.slb, by_pairs.slb);
      tally& t = tallies[mode == reduce_mode::supreduce];
      if (by_pairs.result_states == 1) ++t.merged;
      if (by_pairs.result_states > 1 && by_pairs.result_states < n) ++t.partly;
    }
  }
  // Many merge wholly and most partly (Supreduce's marking rule keeps
  // fewer whole).
  for (const tally& t : tallies) {
    EXPECT_GT(t.merged, 40);
    EXPECT_GT(t.partly, 300);
  }
}

}  // namespace
