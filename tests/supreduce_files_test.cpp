// Supervisor reduction on loaded automata: its result codes, and the legacy layout of a result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/products.h"
#include "ops/supcon.h"
#include "reduce/supreduce.h"
#include "store/io_desff.h"
#include "tests/test_util.h"

namespace {


TEST(SupreduceFiles, LegacyLayoutByteForByte) {
  // State 0 marked with 11 -> 0 and 12 -> 1; state 1 without transitions.
  state_array result = make_states(2, {{0, 11, 0}, {0, 12, 1}}, {0});
  bytes expect;
  put_text(expect, "BOLK DES file. Version 1.0");
  expect.push_back(0x1A);
  put_text(expect, "Z8^0L;1");
  put32(expect, 0xFF00AA55u);
  put32(expect, 0);   // automaton block
  put32(expect, 44);  // bytes after this word up to the vocal list's end
  put32(expect, 2);
  put32(expect, 0);
  put32(expect, 0);   // marker 0
  put32(expect, ~0u);
  put32(expect, 0);
  put16(expect, 2);
  put32(expect, 11u << 22 | 0);
  put32(expect, 12u << 22 | 1);
  put32(expect, 1);
  put16(expect, 0);
  put32(expect, ~0u);  // end of transitions
  put32(expect, ~0u);  // no vocal outputs
  put32(expect, ~0u);
  put32(expect, 8);
  put32(expect, 0);
  put32(expect, 0);
  temp_dir dir;
  const std::string path = dir.file("R.TDS");
  EXPECT_EQ(write_legacy_des(result, path), static_cast<long>(expect.size()));
  EXPECT_EQ(read_bytes(path), expect);
  // The TDS reader takes it as it stands.
  tds back;
  int32_t code = 0;
  ASSERT_EQ(read_tds(back, code, dir.file("R")), 1);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(describe(back.states), describe(result));
}

// Two targets under one label, the larger first: the legacy file keeps that
// order, reading it back sorts it, and so does result_automaton.
TEST(SupreduceFiles, ResultAutomatonIsWhatReadingBackGives) {
  reduction out;
  out.result = state_array(2);
  out.result[0].trans = {{1, 3}, {0, 3}, {1, 5}};
  out.result[1].trans = {{0, 3}};
  temp_dir dir;
  ASSERT_GT(write_legacy_des(out.result, dir.file("R.TDS")), 0);
  bytes file = read_bytes(dir.file("R.TDS"));
  // The first transition word of state 0 names target 1.
  const std::size_t first_word = 26 + 1 + 7 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 2;
  EXPECT_EQ(file[first_word], 1);
  tds back;
  int32_t code = 0;
  ASSERT_EQ(read_tds(back, code, dir.file("R")), 1);
  state_array states = result_automaton(out);
  EXPECT_EQ(describe(states), "0:3>0 3>1 5>1 | 1:3>0 | ");
  EXPECT_EQ(describe(back.states), describe(states));
}

// The small factory: two machines and a one-slot buffer, its supervisor
// reduced from 6 states to 2.
void factory(tds& plant, tds& sup) {
  tds m1, m2, buf;
  m1.states = make_states(2, {{0, 11, 1}, {1, 12, 0}}, {0});
  m2.states = make_states(2, {{0, 21, 1}, {1, 22, 0}}, {0});
  buf.states = make_states(2, {{0, 11, 0}, {0, 12, 1}, {0, 22, 0}, {1, 11, 1}, {1, 21, 0}, {1, 22, 1}}, {0});
  product_maps maps;
  sync_product(m1, m2, plant, maps);
  ASSERT_EQ(supcon(plant, buf, sup), core_status::done);
}

TEST(SupreduceRun, ReducesTheLoadedAutomataAndReleasesThem) {
  tds plant, sup;
  factory(plant, sup);
  ASSERT_EQ(sup.states.size(), 6u);
  const state_array plant_states = plant.states, sup_states = sup.states;
  reduction out;
  ASSERT_EQ(supreduce(plant.states, sup.states, out), core_status::done);
  EXPECT_EQ(out.result_states, 2);
  EXPECT_EQ(out.ratio, 3.0);
  EXPECT_EQ(out.slb, 2);
  EXPECT_TRUE(plant.states.empty());
  EXPECT_TRUE(sup.states.empty());
  // The same as the reduction step by step from the control data.
  tds control;
  reduction_control_data(plant_states, sup_states, nullptr, control);
  reduction_graph gp, gs;
  disabled_table table;
  ASSERT_EQ(make_reduction_graph(plant_states, true, gp), core_status::done);
  ASSERT_EQ(make_reduction_graph(sup_states, false, gs), core_status::done);
  make_disabled_table(control.states, gs.states, table);
  reduction direct;
  ASSERT_EQ(reduce_supervisor(gp, gs, table, reduce_mode::supreduce, direct), core_status::done);
  EXPECT_EQ(describe(out.result), describe(direct.result));
}

TEST(SupreduceRun, CodesThatEndTheReductionEarly) {
  tds plant, sup;
  factory(plant, sup);
  const state_array one = make_states(1, {{0, 11, 0}});
  struct {
    const char* rule;
    state_array plant, sup;
    core_status status;
    int failure_code;
    int32_t result_states;  // what out.result holds
    long slb;
  } cases[] = {
      {"plant of 0 states", {}, sup.states, core_status::empty_operand, 0, 0, 0},
      {"supervisor of 0 states", plant.states, {}, core_status::empty_operand, 0, 0, 0},
      {"supervisor of one state and one transition is its own result", plant.states, one,
       core_status::own_result, 0, 1, 1},
      {"state off the spanning tree", plant.states, make_states(3, {{0, 11, 1}, {1, 12, 0}, {2, 11, 0}}),
       core_status::unreachable, reduce_unreachable, 0, 0},
      {"plant target outside the plant", make_states(1, {{0, 11, 3}}), sup.states,
       core_status::target_out_of_range, reduce_bad_operand, 0, 0},
      {"supervisor target outside the supervisor", plant.states, make_states(2, {{0, 11, 7}}),
       core_status::target_out_of_range, reduce_bad_operand + supervisor_code_offset, 0, 0},
  };
  for (auto& c : cases) {
    reduction out;
    EXPECT_EQ(supreduce(c.plant, c.sup, out), c.status) << c.rule;
    EXPECT_EQ(out.failure_code, c.failure_code) << c.rule;
    EXPECT_EQ(static_cast<int32_t>(out.result.size()), c.result_states) << c.rule;
    EXPECT_EQ(out.slb, c.slb) << c.rule;
    if (c.status == core_status::own_result) {
      EXPECT_EQ(describe(out.result), describe(one)) << c.rule;
      EXPECT_EQ(out.ratio, 1.0) << c.rule;
    }
  }
}

}  // namespace
