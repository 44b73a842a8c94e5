// Tests of the timed graph: the small cases of the construction and a naive
// scanning construction compared with the hashed one on random activity graphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ops/timed_graph.h"
#include "store/io_desff.h"
#include "store/model.h"
#include "tests/test_util.h"
#include "tests/test_random.h"

namespace {

// Each edge reads {from, event, to} and each bound {event, lower, upper, forcible}, so {0, 1, 0}
// with {1, 1, 2, 0} is a selfloop on event 1 that is not forcible and has bounds 1 and 2.
ads make_ads(int32_t n, const std::vector<edge>& edges, const std::vector<int32_t>& marked,
             const time_bound_list& bounds) {
  ads a;
  a.states = make_states(n, edges, marked);
  a.bounds = bounds;
  return a;
}

// "0:[1:2] ..." per state: origin and timers.
std::string describe_timers(const state_array& states) {
  std::string text;
  for (std::size_t i = 0; i < states.size(); ++i) {
    // A TTG state 3 made for ATG state 0 with event 2 at timer 0 prints as "3=0[2:0 ] ". The blank
    // after each timer is part of the expected strings.
    text += std::to_string(i) + "=" + std::to_string(states[i].origin) + "[";
    for (const timer_entry& t : states[i].timers)
      text += std::to_string(t.event) + ":" + std::to_string(t.timer) + " ";
    text += "] ";
  }
  return text;
}

// The construction in its plain form: TTG states as records, an equal
// state found by scanning the states made for the same ATG state.
struct naive_ttg {
  // Held by reference, so the activity graph must outlive this object.
  const ads& atg;
  bool option;
  tds result;
  // Indexed by ATG state; each entry lists the numbers of the TTG states whose origin is that
  // state. It must grow together with result.states, or a later search misses an equal state and
  // makes a duplicate.
  std::vector<state_list> ttg_states_of;

  naive_ttg(const ads& a, bool opt) : atg(a), option(opt), ttg_states_of(a.states.size()) {}

  // Adds the transition from TTG state source on event to the TTG state made of ATG state y and
  // the timers after the event. That target is looked up first and created only if no state with
  // origin y has the same timers.
  void add_successor(int32_t source, int32_t y, uint16_t event) {
    des_state candidate;
    candidate.status = atg.states[y].status & ~(reached_flag | coreachable_flag);
    candidate.has_origin = true;
    candidate.origin = y;
    candidate.has_timers = true;
    candidate.timers = result.states[source].timers;
    if (event != tick_event) {
      update_timers(candidate.timers, atg.states[y].trans, atg.bounds, event);
    } else {
      // A tick lowers each running timer by one and leaves 0 at 0. A remote event that has
      // finished waiting therefore repeats the same timers, which turns tick into a selfloop and
      // keeps the graph finite.
      for (timer_entry& t : candidate.timers)
        if (t.timer > 0) --t.timer;
    }
    // With the option on, a new state stays marked only if it is entered by an event other than
    // tick and every timer stands at its default.
    if (option) {
      bool unmark = event == tick_event;
      for (const timer_entry& t : candidate.timers)
        if (t.timer != default_timer(atg.bounds, t.event)) unmark = true;
      if (unmark) candidate.status &= ~marked_flag;
    }
    int32_t target = -1;
    // Only the timers are compared, not the status, so a state keeps the marking given by its
    // first arrival. A tick that leads back to the marked initial state does not unmark it.
    for (int32_t s : ttg_states_of[y]) {
      const auto& other = result.states[s].timers;
      bool same = other.size() == candidate.timers.size();
      for (std::size_t k = 0; same && k < other.size(); ++k)
        same = other[k].event == candidate.timers[k].event && other[k].timer == candidate.timers[k].timer;
      if (same) {
        target = s;
        break;
      }
    }
    if (target < 0) {
      target = static_cast<int32_t>(result.states.size());
      result.states.push_back(candidate);
      ttg_states_of[y].push_back(target);
    }
    // Events arrive in the order of the ATG transitions, so appending keeps them sorted. Tick
    // comes last from build() but has the lowest label, so it has to be inserted in its place.
    if (event != tick_event)
      result.states[source].trans.push_back(des_tran{target, event});
    else
      insert_tran(result.states[source].trans, tick_event, target);
  }

  // Explores breadth first: result.states is both the result and the queue, and the loop ends when
  // no state adds a new one. States are numbered in order of discovery.
  tds build() {
    if (atg.states.empty()) return result;
    des_state first;
    first.status = atg.states[0].status & ~(reached_flag | coreachable_flag);
    first.has_origin = true;
    first.has_timers = true;
    update_timers(first.timers, atg.states[0].trans, atg.bounds, 0);
    result.states.push_back(first);
    ttg_states_of[0].push_back(0);
    for (std::size_t i = 0; i < result.states.size(); ++i) {
      const int32_t s = static_cast<int32_t>(i);
      // Copied, because add_successor may grow result.states and so move the state these timers
      // belong to.
      const std::vector<timer_entry> timers = result.states[i].timers;
      const int32_t x = result.states[i].origin;
      bool tick_possible = true;
      for (std::size_t k = 0; k < timers.size(); ++k) {
        const time_bound* b = find_time_bound(atg.bounds, timers[k].event);
        const int l = b ? b->lower : 0, u = b ? b->upper : max_time_bound, t = timers[k].timer;
        // Relies on timers[k] belonging to transition k of the origin state, an order that
        // update_timers sets up and a tick leaves alone.
        const des_tran& tr = atg.states[x].trans[k];
        // A finite upper bound makes the timer count down from u, so u - t ticks have passed and
        // the event is eligible once that reaches l. With bounds 1 and 2 the timer starts at 2,
        // where 2 <= 1 fails; after one tick 1 <= 1 holds.
        if (t > 0 && u != max_time_bound && t <= u - l) {
          // The deadline is not reached yet, so tick stays possible beside the event.
          add_successor(s, tr.target, tr.event);
        } else if (t == 0 && u == max_time_bound) {
          // A remote event counts down from its lower bound; at 0 it is eligible for good and
          // never holds up tick.
          add_successor(s, tr.target, tr.event);
        } else if (t == 0) {
          add_successor(s, tr.target, tr.event);
          // A finite deadline has been reached: time may not pass until some eligible event
          // occurs.
          tick_possible = false;
        }
      }
      if (tick_possible) add_successor(s, x, tick_event);
    }
    // One slot for every uint16_t label. Only forcible labels that occur in the finished graph are
    // listed, in the order of the bounds.
    std::vector<bool> used(65536, false);
    for (const des_state& st : result.states)
      for (const des_tran& t : st.trans) used[t.event] = true;
    for (const time_bound& b : atg.bounds)
      if (b.event != 0 && b.forcible && used[b.event]) result.forcible.push_back(b.event);
    return result;
  }
};

// Labels start at 1 because add_successor takes label 0 for tick.
ads random_ads(test_random& rng) {
  auto pick = [&](int lo, int hi) { return rng.between(lo, hi); };
  ads a;
  const int n = pick(1, 6);
  a.states.resize(n);
  for (int i = 0; i < n; ++i) {
    if (pick(0, 2) == 0) a.states[i].status |= marked_flag;
    if (pick(0, 4) == 0) set_vocal_field(a.states[i], static_cast<unsigned>(pick(10, 12)));
    const int count = pick(0, 3);
    for (int k = 0; k < count; ++k)
      insert_tran(a.states[i].trans, static_cast<uint16_t>(pick(1, 6)), pick(0, n - 1));
    // Keep one transition per label, as an ATG has.
    auto& t = a.states[i].trans;
    // std::unique drops only neighbours, so this needs insert_tran to have put equal events side
    // by side.
    t.erase(std::unique(t.begin(), t.end(), [](const des_tran& p, const des_tran& q) { return p.event == q.event; }),
            t.end());
  }
  for (uint16_t e = 1; e <= 6; ++e) {
    if (pick(0, 9) == 0) continue;  // a few labels without a bound
    const uint16_t lower = static_cast<uint16_t>(pick(0, 3));
    // About a third of the bounds are remote; the others have an upper bound 0 to 3 above the
    // lower one, so upper is never below lower.
    const uint16_t upper = pick(0, 2) == 0 ? max_time_bound : static_cast<uint16_t>(lower + pick(0, 3));
    a.bounds.push_back(time_bound{e, lower, upper, static_cast<uint16_t>(pick(0, 1))});
  }
  return a;
}

}  // namespace

TEST(TimedGraphTest, SelfloopWithBoundsOneTwo) {
  const ads a = make_ads(1, {{0, 1, 0}}, {0}, {{1, 1, 2, 0}});
  for (bool option : {true, false}) {
    tds t;
    timed_graph(a, option, t);
    EXPECT_EQ(describe_timers(t.states), "0=0[1:2 ] 1=0[1:1 ] 2=0[1:0 ] ");
    // Event 1 restarts the timer at 2 and so leads back to state 0. States 1 and 2 have timers 1
    // and 0 instead of the default 2, so the option unmarks them.
    const std::string marks = option ? "0*:0>1 | 1:0>2 1>0 | 2:1>0 | " : "0*:0>1 | 1*:0>2 1>0 | 2*:1>0 | ";
    EXPECT_EQ(describe(t.states), marks) << "option " << option;
    EXPECT_TRUE(t.forcible.empty());
  }
}

TEST(TimedGraphTest, SmallCases) {
  struct case_t {
    const char* name;
    ads atg;
    std::string trans;
    std::string timers;
    event_list forcible;
  };
  // An upper bound of 1000 makes an event remote. In the last case ATG state 2 cannot be reached
  // from state 0, so its event 3 never occurs and only 1 is listed as forcible.
  const std::vector<case_t> cases = {
      {"state without transitions ticks on the spot", make_ads(1, {}, {}, {}), "0:0>0 | ", "0=0[] ", {}},
      {"remote event with lower bound 0 is eligible at once and never blocks tick",
       make_ads(2, {{0, 2, 1}}, {}, {{2, 0, 1000, 0}}), "0:0>0 2>1 | 1:0>1 | ", "0=0[2:0 ] 1=1[] ", {}},
      {"remote event with lower bound 3 waits three ticks",
       make_ads(2, {{0, 2, 1}}, {}, {{2, 3, 1000, 0}}),
       "0:0>1 | 1:0>2 | 2:0>3 | 3:0>3 2>4 | 4:0>4 | ",
       "0=0[2:3 ] 1=0[2:2 ] 2=0[2:1 ] 3=0[2:0 ] 4=1[] ", {}},
      {"equal bounds: the event only at its deadline, which blocks tick",
       make_ads(2, {{0, 1, 1}}, {}, {{1, 2, 2, 1}}), "0:0>1 | 1:0>2 | 2:1>3 | 3:0>3 | ",
       "0=0[1:2 ] 1=0[1:1 ] 2=0[1:0 ] 3=1[] ", {1}},
      {"a forcible label that never occurs is not listed",
       make_ads(3, {{0, 1, 1}, {2, 3, 0}}, {}, {{1, 0, 1000, 1}, {3, 0, 1000, 1}}),
       "0:0>0 1>1 | 1:0>1 | ", "0=0[1:0 ] 1=1[] ", {1}},
  };
  for (const case_t& c : cases) {
    tds t;
    timed_graph(c.atg, true, t);
    EXPECT_EQ(describe(t.states), c.trans) << c.name;
    EXPECT_EQ(describe_timers(t.states), c.timers) << c.name;
    EXPECT_EQ(t.forcible, c.forcible) << c.name;
    for (const des_state& s : t.states) EXPECT_TRUE(s.has_origin && s.has_timers) << c.name;
  }
}

TEST(TimedGraphTest, UpdateTimersDropsAddsKeepsAndRestarts) {
  const time_bound_list bounds = {{1, 0, 5, 0}, {2, 2, 1000, 0}, {3, 1, 4, 0}, {4, 0, 7, 0}};
  // The transitions passed below are written {target, event}, the reverse of the event and target
  // order in an edge.
  std::vector<timer_entry> timers = {{1, 3}, {3, 1}, {4, 2}};
  // Label 1 gone, 2 new (default 2), 3 kept, 4 just occurred (restarts at 7).
  update_timers(timers, {{0, 2}, {0, 3}, {0, 4}}, bounds, 4);
  ASSERT_EQ(timers.size(), 3u);
  EXPECT_EQ(timers[0].event, 2);
  // Label 2 is remote and starts at its lower bound 2; label 4 has a finite upper bound and
  // restarts at 7 although it stood at 2.
  EXPECT_EQ(timers[0].timer, 2);
  EXPECT_EQ(timers[1].timer, 1);
  EXPECT_EQ(timers[2].timer, 7);
}

TEST(TimedGraphTest, TransitionLabelledZeroIsAnOrdinaryEvent) {
  // An activity graph should not use label 0; one that does still gets timers
  // sized to each state's transitions and sorted transition lists.
  const ads a = make_ads(2, {{0, 0, 1}, {1, 1, 0}, {1, 3, 0}}, {0},
                         {{0, 0, 1000, 0}, {1, 1, 2, 0}, {3, 0, 1000, 0}});
  tds t;
  timed_graph(a, true, t);
  for (const des_state& s : t.states) {
    EXPECT_EQ(s.timers.size(), a.states[s.origin].trans.size());
    EXPECT_TRUE(std::is_sorted(s.trans.begin(), s.trans.end(), tran_less));
    for (std::size_t k = 1; k < s.trans.size(); ++k) EXPECT_FALSE(s.trans[k - 1] == s.trans[k]);
  }
  // State 0 shows label 0 twice: 0>0 is the tick that stays in place, 0>1 the activity transition
  // labelled 0.
  EXPECT_EQ(describe(t.states), "0*:0>0 0>1 | 1:0>2 3>0 | 2:0>3 1>0 3>0 | 3:1>0 3>0 | ");
}

TEST(TimedGraphTest, EmptyActivityGraphGivesEmptyTds) {
  tds t;
  timed_graph(ads{}, true, t);
  EXPECT_TRUE(t.states.empty());
  EXPECT_TRUE(t.forcible.empty());
}

TEST(TimedGraphTest, FileCarriesOriginsAndTimers) {
  temp_dir dir;
  // One remote event and one with a finite upper bound, so both kinds of timer go through the
  // file.
  const ads a = make_ads(2, {{0, 1, 1}, {1, 2, 0}}, {0}, {{1, 0, 1000, 1}, {2, 1, 3, 0}});
  tds t;
  timed_graph(a, true, t);
  ASSERT_GT(write_tds(t, 0, dir.file("T")), 0);
  tds back;
  int32_t code = 0;
  ASSERT_EQ(read_tds(back, code, dir.file("T")), 1);
  EXPECT_EQ(describe(back.states), describe(t.states));
  EXPECT_EQ(describe_timers(back.states), describe_timers(t.states));
  EXPECT_EQ(back.forcible, event_list{1});
}

TEST(TimedGraphTest, HashedConstructionMatchesTheScanningOne) {
  temp_dir dir;
  test_random rng(20261215);
  int nontrivial = 0;
  for (int round = 0; round < 120; ++round) {
    const ads a = random_ads(rng);
    const bool option = round % 2 == 0;
    naive_ttg naive(a, option);
    const tds expected = naive.build();
    tds got;
    timed_graph(a, option, got);
    // The strings hold state numbers, so both constructions must also discover states in the same
    // order: events in transition order, then tick.
    ASSERT_EQ(describe(got.states), describe(expected.states)) << "round " << round;
    ASSERT_EQ(describe_timers(got.states), describe_timers(expected.states)) << "round " << round;
    ASSERT_EQ(got.forcible, expected.forcible) << "round " << round;
    ASSERT_GT(write_tds(got, 0, dir.file("GOT")), 0);
    ASSERT_GT(write_tds(expected, 0, dir.file("EXP")), 0);
    // The bytes also cover what the writer stores beyond the marks, transitions, origins and
    // timers printed above.
    ASSERT_EQ(read_bytes(dir.file("GOT.TDS")), read_bytes(dir.file("EXP.TDS"))) << "round " << round;
    if (got.states.size() > 20) ++nontrivial;
  }
  // Some rounds have more than 20 TTG states.
  EXPECT_EQ(nontrivial, 14);
}

TEST(TimedGraphTest, ConstructionStopsPastTheStateLimit) {
  // The selfloop with bounds [1, 2] has three TTG states: a limit below
  // that stops the construction with nothing built, a limit of three or
  // more builds the whole graph.
  const ads a = make_ads(1, {{0, 1, 0}}, {0}, {{1, 1, 2, 0}});
  tds whole;
  timed_graph(a, true, whole);
  ASSERT_EQ(whole.states.size(), 3u);
  struct case_t {
    std::size_t limit;
    core_status status;
    std::size_t states;
  };
  // The limit is inclusive: 2 is the largest that fails and 3 the smallest that succeeds for this
  // graph of three states.
  for (const case_t& c : {case_t{1, core_status::too_large, 0}, case_t{2, core_status::too_large, 0},
                          case_t{3, core_status::done, 3}, case_t{4, core_status::done, 3}}) {
    tds result;
    EXPECT_EQ(timed_graph_within(a, true, c.limit, result), c.status) << c.limit;
    EXPECT_EQ(result.states.size(), c.states) << c.limit;
  }
}
