// Localize: the two control data and the two controllers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/products.h"
#include "ops/supcon.h"
#include "reduce/localize.h"
#include "reduce/supreduce.h"
#include "tests/test_util.h"

namespace {

// A timed small factory: each machine waits a tick before it may start
// (start forcible), works at least a tick, and the one-slot buffer between
// them neither overflows nor underflows; a full buffer must be emptied
// before the next tick.
void timed_factory(tds& plant, tds& supervisor) {
  tds m1 = make_tds(3, {{0, 0, 1}, {1, 0, 1}, {1, 11, 2}, {2, 0, 2}, {2, 12, 0}}, {0}, {11});
  tds m2 = make_tds(3, {{0, 0, 1}, {1, 0, 1}, {1, 21, 2}, {2, 0, 2}, {2, 22, 0}}, {0}, {21});
  tds buf = make_tds(2, {{0, 0, 0}, {0, 11, 0}, {0, 12, 1}, {0, 22, 0}, {1, 11, 1},
                         {1, 21, 0}, {1, 22, 1}},
                     {0}, {11, 21});
  product_maps maps;
  sync_product(m1, m2, plant, maps);
  ASSERT_EQ(supcon(plant, buf, supervisor), core_status::done);
}

// Tick control data the plain way, meet state by meet state.
state_array plain_tick_control(const tds& plant, const tds& sup, const event_list& fset) {
  state_array control(sup.states.size());
  state_array meet;
  product_maps maps;
  meet_product(plant.states, sup.states, meet, maps);
  auto has = [](const std::vector<des_tran>& trans, uint16_t e) {
    for (const des_tran& t : trans)
      if (t.event == e) return true;
    return false;
  };
  for (std::size_t m = 0; m < meet.size(); ++m) {
    const des_state& x1 = plant.states[first_component(maps, static_cast<int32_t>(m))];
    std::vector<des_tran>& record = control[second_component(maps, static_cast<int32_t>(m))].trans;
    if (has(x1.trans, 0) && !has(meet[m].trans, 0)) insert_tran(record, 0, 0);
    bool forcing = false;
    for (const des_tran& t : meet[m].trans) forcing = forcing || has_event(fset, t.event);
    if (!meet[m].trans.empty() && has(x1.trans, 0) && !has(meet[m].trans, 0) && !forcing)
      delete_tran(record, 0, 0);
  }
  return control;
}

TEST(LocalizeCore, TickControlKeepsTickWhereForcingPreemptsIt) {
  tds plant, sup;
  timed_factory(plant, sup);
  // Buffer full with machine 2 ready (state 3): tick disabled, 21 enabled.
  ASSERT_EQ(describe(sup.states),
            "0*:0>1 | 1:0>1 11>2 | 2:0>2 12>3 | 3:21>4 | 4:0>5 22>0 | 5:0>5 22>6 | 6:0>1 | ");
  const char* none = "0:| 1:| 2:| 3:| 4:| 5:| 6:| ";
  const char* tick_at_3 = "0:| 1:| 2:| 3:0>0 | 4:| 5:| 6:| ";
  struct {
    const char* rule;
    event_list events, fset;
    const char* event_records;
    const char* tick_records;
  } cases[] = {
      {"21 not listed: no forcing, no tick record", {11}, {11}, "0:| 1:| 2:| 3:| 4:| 5:11>0 | 6:11>0 | ", none},
      {"21 listed: tick kept where 21 preempts it", {11, 21}, {11, 21},
       "0:| 1:21>0 | 2:21>0 | 3:| 4:| 5:11>0 | 6:11>0 | ", tick_at_3},
      {"tick listed: it enters the event data", {0, 21}, {21}, "0:| 1:21>0 | 2:21>0 | 3:0>0 | 4:| 5:| 6:| ",
       tick_at_3},
      {"empty list", {}, {}, none, none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(localize_forcible(plant, sup, c.events), c.fset) << c.rule;
    tds event_control, tick_control;
    localize_control_data(plant, sup, c.events, event_control, tick_control);
    EXPECT_EQ(event_control.initial, -1);
    EXPECT_EQ(tick_control.initial, -1);
    EXPECT_EQ(describe(event_control.states), c.event_records) << c.rule;
    EXPECT_EQ(describe(tick_control.states), c.tick_records) << c.rule;
    EXPECT_EQ(describe(tick_control.states), describe(plain_tick_control(plant, sup, c.fset))) << c.rule;
  }
}

TEST(LocalizeCore, LaterMeetStateTakesTheTickOutAgain) {
  // Supervisor state 1 meets plant states 1 and 2: at (1, 1) tick is
  // disabled and the forcible 1 enabled, at (2, 1) tick is disabled and
  // nothing forcible enabled, so the record of 1 ends without tick.
  tds plant = make_tds(3, {{0, 1, 1}, {0, 3, 2}, {1, 0, 1}, {1, 1, 0}, {2, 0, 2}, {2, 5, 0}}, {0}, {1});
  tds sup = make_tds(2, {{0, 1, 1}, {0, 3, 1}, {1, 1, 0}, {1, 5, 0}}, {0}, {1});
  tds event_control, tick_control;
  localize_control_data(plant, sup, {1}, event_control, tick_control);
  EXPECT_EQ(describe(tick_control.states), "0:| 1:| ");
  // Alone, the first meet state leaves the tick in.
  tds sup_one = make_tds(2, {{0, 1, 1}, {1, 1, 0}}, {0}, {1});
  localize_control_data(plant, sup_one, {1}, event_control, tick_control);
  EXPECT_EQ(describe(tick_control.states), "0:| 1:0>0 | ");
}

TEST(LocalizeCore, TickStaysWhereNothingAtAllIsEnabled) {
  // Plant state 1 offers tick and the forcible 1; supervisor state 1 offers
  // nothing, so the meet state (1, 1) is a dead end: with no label to
  // preempt it the tick is still disabled there, and the record keeps it.
  // A rule that took the tick out whenever no label of Fset is enabled
  // would leave the record empty.
  tds plant = make_tds(2, {{0, 3, 1}, {1, 0, 1}, {1, 1, 0}}, {0}, {1});
  tds sup = make_tds(2, {{0, 3, 1}}, {0}, {1});
  tds event_control, tick_control;
  localize_control_data(plant, sup, {1}, event_control, tick_control);
  EXPECT_EQ(describe(tick_control.states), "0:| 1:0>0 | ");
  EXPECT_EQ(describe(tick_control.states), describe(plain_tick_control(plant, sup, {1})));
  // One enabled label outside Fset is enough to take it out again.
  tds sup_moving = make_tds(2, {{0, 3, 1}, {1, 5, 1}}, {0}, {1});
  plant = make_tds(2, {{0, 3, 1}, {1, 0, 1}, {1, 1, 0}, {1, 5, 1}}, {0}, {1});
  localize_control_data(plant, sup_moving, {1}, event_control, tick_control);
  EXPECT_EQ(describe(tick_control.states), "0:| 1:| ");
}

TEST(LocalizeCore, ControllersAreTheReductionsOfTheirControlData) {
  tds plant, sup;
  timed_factory(plant, sup);
  plant.forcible = {11, 21};
  sup.forcible = {11, 21};
  const event_list events{11, 21};
  tds event_control, tick_control;
  localize_control_data(plant, sup, events, event_control, tick_control);
  tds plant_copy = plant, sup_copy = sup;
  localize_outcome out;
  ASSERT_TRUE(localize_controllers(plant_copy, sup_copy, event_control, tick_control, out));
  EXPECT_EQ(out.event_status, core_status::done);
  EXPECT_EQ(out.tick_status, core_status::done);
  EXPECT_TRUE(plant_copy.states.empty());  // released once copied
  EXPECT_TRUE(sup_copy.states.empty());

  // Each controller is the reduction of S in Localize mode with its data.
  for (auto [name, control, controller] : {std::tuple{"LOC", &event_control, &out.event_controller},
                                           std::tuple{"TLOC", &tick_control, &out.tick_controller}}) {
    reduction_graph gp, gs;
    disabled_table table;
    ASSERT_EQ(make_reduction_graph(plant.states, true, gp), core_status::done);
    ASSERT_EQ(make_reduction_graph(sup.states, false, gs), core_status::done);
    make_disabled_table(control->states, static_cast<int32_t>(sup.states.size()), table);
    reduction r;
    ASSERT_EQ(reduce_supervisor(gp, gs, table, reduce_mode::localize, r), core_status::done);
    EXPECT_EQ(describe(controller->states), describe(result_automaton(r))) << name;
    EXPECT_EQ(controller->forcible, (event_list{11, 21})) << name;
  }
  EXPECT_EQ(describe(out.event_controller.states), "0*:0>0 11>0 12>1 | 1:0>2 21>1 22>0 | 2:0>2 22>3 | 3:0>0 | ");
  EXPECT_EQ(describe(out.tick_controller.states), "0*:0>0 11>0 12>1 22>0 | 1:21>0 | ");
}

TEST(LocalizeCore, EmptyListGivesOneStateWithEveryLabel) {
  tds plant, sup;
  timed_factory(plant, sup);
  tds event_control, tick_control;
  localize_control_data(plant, sup, {}, event_control, tick_control);
  localize_outcome out;
  ASSERT_TRUE(localize_controllers(plant, sup, event_control, tick_control, out));
  EXPECT_EQ(describe(out.event_controller.states), "0*:0>0 11>0 12>0 21>0 22>0 | ");
}

TEST(LocalizeCore, SupervisorOfOneSelfloopIsNotGenerated) {
  tds plant = make_tds(1, {{0, 1, 0}}, {0});
  tds sup = make_tds(1, {{0, 1, 0}}, {0});
  tds event_control, tick_control;
  localize_control_data(plant, sup, {1}, event_control, tick_control);
  localize_outcome out;
  EXPECT_FALSE(localize_controllers(plant, sup, event_control, tick_control, out));
  EXPECT_EQ(out.event_status, core_status::own_result);
  EXPECT_EQ(out.tick_status, core_status::own_result);
  EXPECT_TRUE(out.event_controller.states.empty());
}

}  // namespace
