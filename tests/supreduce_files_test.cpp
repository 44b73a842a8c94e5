// Supervisor reduction from files: the reader's result codes, control data from a file, the legacy result.
#include <gtest/gtest.h>

#include <cstring>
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

struct factory_files {
  temp_dir dir;
  tds plant, sup;
  state_array in_memory;  // the reduction from the same data in memory
  factory_files() {
    tds m1, m2, buf;
    m1.states = make_states(2, {{0, 11, 1}, {1, 12, 0}}, {0});
    m2.states = make_states(2, {{0, 21, 1}, {1, 22, 0}}, {0});
    buf.states = make_states(2, {{0, 11, 0}, {0, 12, 1}, {0, 22, 0}, {1, 11, 1}, {1, 21, 0}, {1, 22, 1}}, {0});
    product_maps maps;
    EXPECT_TRUE(sync_product(m1, m2, plant, maps));
    EXPECT_EQ(supcon(plant, buf, sup), supcon_status::done);
    EXPECT_GT(write_tds(plant, 0, dir.file("G")), 0);
    EXPECT_GT(write_tds(sup, 0, dir.file("S")), 0);
    tds control;
    EXPECT_TRUE(reduction_control_data(plant.states, sup.states, nullptr, control));
    EXPECT_GT(write_tds(control, -1, dir.file("Stmp")), 0);
  }
  int run(const std::string& plant_file, const std::string& sup_file, const std::string& control_file,
          const std::string& result_file, reduction& out) {
    return reduce_supervisor_files(dir.file(plant_file), dir.file(sup_file), dir.file(control_file),
                                   result_file.empty() ? "" : dir.file(result_file),
                                   reduce_mode::supreduce, out);
  }
};

TEST(SupreduceFiles, ResultWrittenInTheLegacyLayout) {
  factory_files f;
  reduction out;
  ASSERT_EQ(f.run("G.TDS", "S.TDS", "Stmp.DAT", "R.TDS", out), reduce_done);
  EXPECT_EQ(out.result_states, 2);
  EXPECT_EQ(out.ratio, 3.0);
  EXPECT_EQ(out.slb, 2);
  temp_dir other;
  ASSERT_GT(write_legacy_des(out.result, other.file("R.TDS")), 0);
  EXPECT_EQ(read_bytes(f.dir.file("R.TDS")), read_bytes(other.file("R.TDS")));
  // Kept in memory only: the same result, no file.
  reduction kept;
  ASSERT_EQ(f.run("G.TDS", "S.TDS", "Stmp.DAT", "", kept), reduce_done);
  EXPECT_EQ(describe(kept.result), describe(out.result));
}

TEST(SupreduceFiles, UnreadableControlDataMeansNothingDisabled) {
  // State 1 disables 3, which state 0 enables: with the control data the two
  // stay apart, without it they merge.
  temp_dir dir;
  tds plant, sup;
  plant.states = make_states(2, {{0, 1, 1}, {0, 3, 0}, {1, 2, 0}, {1, 3, 1}});
  sup.states = make_states(2, {{0, 1, 1}, {0, 3, 0}, {1, 2, 0}});
  tds control;
  ASSERT_TRUE(reduction_control_data(plant.states, sup.states, nullptr, control));
  ASSERT_GT(write_tds(plant, 0, dir.file("G")), 0);
  ASSERT_GT(write_tds(sup, 0, dir.file("S")), 0);
  ASSERT_GT(write_tds(control, -1, dir.file("C")), 0);
  write_text(dir.file("BAD.DAT"), "not control data");
  struct {
    const char* control;
    int32_t states;
  } cases[] = {{"C.DAT", 2}, {"MISSING.DAT", 1}, {"BAD.DAT", 1}};
  for (const auto& c : cases) {
    reduction out;
    ASSERT_EQ(reduce_supervisor_files(dir.file("G.TDS"), dir.file("S.TDS"), dir.file(c.control), "",
                                      reduce_mode::supreduce, out),
              reduce_done)
        << c.control;
    EXPECT_EQ(out.result_states, c.states) << c.control;
  }
}

// A copy of a file with the byte at `offset` replaced, or cut at `offset`.
void damaged_copy(const std::string& from, const std::string& to, std::size_t offset, int byte) {
  bytes b = read_bytes(from);
  if (byte < 0) b.resize(offset);
  else b[offset] = static_cast<unsigned char>(byte);
  write_bytes(to, b);
}

TEST(SupreduceFiles, ReaderCodes) {
  factory_files f;
  // Standard layout offsets: banner 0-29, signature 30-36, endian word
  // 37-40, block type 41-44, then length, count, initial word.
  damaged_copy(f.dir.file("G.TDS"), f.dir.file("SIG.TDS"), 31, 'x');
  damaged_copy(f.dir.file("G.TDS"), f.dir.file("END.TDS"), 37, 0);
  damaged_copy(f.dir.file("G.TDS"), f.dir.file("TYPE.TDS"), 41, 5);
  damaged_copy(f.dir.file("G.TDS"), f.dir.file("CUT.TDS"), 60, -1);
  damaged_copy(f.dir.file("S.TDS"), f.dir.file("SSIG.TDS"), 31, 'x');
  damaged_copy(f.dir.file("S.TDS"), f.dir.file("SEND.TDS"), 37, 0);
  damaged_copy(f.dir.file("S.TDS"), f.dir.file("STYPE.TDS"), 41, 5);
  damaged_copy(f.dir.file("S.TDS"), f.dir.file("SCUT.TDS"), 60, -1);
  tds empty;
  ASSERT_GT(write_tds(empty, 0, f.dir.file("EMPTY")), 0);
  tds one;
  one.states = make_states(1, {{0, 11, 0}});
  ASSERT_GT(write_tds(one, 0, f.dir.file("ONE")), 0);
  tds off_tree;
  off_tree.states = make_states(3, {{0, 11, 1}, {1, 12, 0}, {2, 11, 0}});
  ASSERT_GT(write_tds(off_tree, 0, f.dir.file("OFF")), 0);
  struct {
    const char* rule;
    const char* plant;
    const char* sup;
    const char* result;
    int code;
  } cases[] = {
      {"plant missing", "NONE.TDS", "S.TDS", "", reduce_no_file},
      {"plant signature", "SIG.TDS", "S.TDS", "", reduce_bad_signature},
      {"plant format word", "END.TDS", "S.TDS", "", reduce_bad_format},
      {"plant block type", "TYPE.TDS", "S.TDS", "", reduce_bad_block},
      {"plant cut short", "CUT.TDS", "S.TDS", "", reduce_read_error},
      {"supervisor missing", "G.TDS", "NONE.TDS", "", 11},
      {"supervisor signature", "G.TDS", "SSIG.TDS", "", 19},
      {"supervisor format word", "G.TDS", "SEND.TDS", "", 12},
      {"supervisor block type", "G.TDS", "STYPE.TDS", "", 13},
      {"supervisor cut short", "G.TDS", "SCUT.TDS", "", 14},
      {"plant of 0 states, before the supervisor is read", "EMPTY.TDS", "NONE.TDS", "", reduce_empty},
      {"supervisor of 0 states", "G.TDS", "EMPTY.TDS", "", reduce_empty},
      {"supervisor of one state and one transition", "G.TDS", "ONE.TDS", "", reduce_single},
      {"state off the spanning tree", "G.TDS", "OFF.TDS", "", reduce_unreachable},
      {"result cannot be created", "G.TDS", "S.TDS", "NODIR/R.TDS", reduce_no_file},
  };
  for (const auto& c : cases) {
    reduction out;
    EXPECT_EQ(f.run(c.plant, c.sup, "Stmp.DAT", c.result, out), c.code) << c.rule;
    EXPECT_EQ(mem_error, 0) << c.rule;
  }
  EXPECT_FALSE(is_memory_code(reduce_bad_signature));
  EXPECT_FALSE(is_memory_code(reduce_unreachable));
  for (int code : {5, 6, 7, 8, 15, 16, 17, 18, 30}) EXPECT_TRUE(is_memory_code(code)) << code;
}

}  // namespace
