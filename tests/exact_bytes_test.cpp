// Byte-level rules of files and records that a whole run shows: repeated
// forcible entries, an empty timer block, bounds brought by an empty
// operand, and the forcible list Higen files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hier/higen.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "tests/user_dir_fixture.h"

namespace {

struct ExactBytesTest : user_dir_test {
  ads read_ads_result(const std::string& name) const {
    ads result;
    int32_t code = 0;
    EXPECT_EQ(read_ads(result, code, user_dir + name), 1);
    return result;
  }
};

}  // namespace

// Typed twice, a forcible label is quoted twice in the record and held once
// in the file, in both forms of Selfloop and Complement.
TEST_F(ExactBytesTest, ForcibleLabelTypedTwiceIsRecordedTwiceAndFiledOnce) {
  ASSERT_GT(write_tds(make_tds(2, {{0, 1, 1}, {1, 2, 0}}, {1}, {1}), 0, user_dir + "G"), 0);
  ads a{make_states(2, {{0, 1, 1}, {1, 2, 0}}, {1}), 0, {{1, 0, 1000, 1}, {2, 0, 1000, 0}}};
  ASSERT_GT(write_ads(a, 0, user_dir + "G"), 0);
  struct repeat_case {
    const char* name;
    void (*procedure)();
    const char* keys;
    const char* record;
  };
  const repeat_case cases[] = {
      {"selfloop_tds", selfloop_tds_procedure, "G\rnR\r5\r-1\r5\r5\r-1\r\r",
       "R = Selfloop(G,[5],[new forcible 5,5])  (2,4)\n\n"},
      {"complement_tds", complement_tds_procedure, "G\rR\rn5\r-1\r5\r5\r-1\r\r",
       "R = Complement(G,[5],[new forcible 5,5])  (3,9)\n\n"},
      {"selfloop_ads", selfloop_ads_procedure, "G\rnR\r5\r-1\r2\r5\r5\r-1\r",
       "R = ASelfloop(G,[5],[new time bounds [5,2,1000]],[new forcible 5,5])  (2,4\n    )\n\n"},
      {"complement_ads", complement_ads_procedure, "G\rR\rn5\r-1\r2\r5\r5\r-1\r\r",
       "R = AComplement(G,[5],[new time bounds [5,2,1000]],[new forcible 5,5])  (3\n    ,9)\n\n"},
  };
  for (const repeat_case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* file : {"MAKEIT.TXT", "R.TDS", "R.ADS"}) std::filesystem::remove(user_dir + file);
    run(c.procedure, c.keys);
    EXPECT_EQ(makeit(), c.record);
    if (std::string(c.name).ends_with("tds")) {
      EXPECT_EQ(read_result("R").forcible, (event_list{1, 5}));
    } else {
      const ads r = read_ads_result("R");
      ASSERT_EQ(r.bounds.size(), 3u);
      EXPECT_EQ(r.bounds[2].event, 5);
      EXPECT_EQ(r.bounds[2].forcible, 1);
    }
  }
}

// A timer block whose one record is state 0 with no entries gives the
// automaton no timer data: it is read, and filed again, as a file without
// the block, by every procedure that carries timer data on.
TEST_F(ExactBytesTest, TimerBlockOfOneEmptyRecordIsNotWrittenBack) {
  ASSERT_GT(write_tds(make_tds(2, {{0, 1, 1}, {1, 0, 0}}, {1}), 0, user_dir + "PLAIN"), 0);
  const bytes plain = read_bytes(user_dir + "PLAIN.TDS");
  // Block 4 put in front of the trailer: n = 2, state 0 with 0 entries, -1.
  bytes with_block(plain.begin(), plain.end() - 16);
  put32(with_block, 4);
  put32(with_block, 18);
  put32(with_block, 2);
  put32(with_block, 0);
  put16(with_block, 0);
  put32(with_block, 0xFFFFFFFF);
  with_block.insert(with_block.end(), plain.end() - 16, plain.end());

  write_bytes(user_dir + "G.TDS", with_block);
  tds back = read_result("G");
  ASSERT_EQ(back.states.size(), 2u);
  EXPECT_FALSE(back.states[0].has_timers);
  ASSERT_GT(write_tds(back, 0, user_dir + "AGAIN"), 0);
  EXPECT_EQ(read_bytes(user_dir + "AGAIN.TDS"), plain);

  struct carrier {
    const char* name;
    void (*procedure)();
    const char* keys;
    const char* result;
  };
  const carrier carriers[] = {
      {"selfloop", selfloop_tds_procedure, "G\rnR\r3\r-1\r-1\r\r", "R.TDS"},
      {"trim", trim_tds_procedure, "G\ryR\r\r", "R.TDS"},
      {"supcon", supcon_procedure, "G\rG\rR\r\r", "R.TDS"},
      {"minstate", minstate_procedure, "G\ryR\r\r", "R.TDS"},
      {"text_listing", file_tds_procedure, "G\rTR\r\r", "R.PDS"},
  };
  for (const carrier& c : carriers) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(user_dir + c.result);
    write_bytes(user_dir + "G.TDS", plain);
    run(c.procedure, c.keys);
    const bytes from_plain = read_bytes(user_dir + c.result);
    ASSERT_FALSE(from_plain.empty());
    std::filesystem::remove(user_dir + c.result);
    write_bytes(user_dir + "G.TDS", with_block);
    run(c.procedure, c.keys);
    EXPECT_EQ(read_bytes(user_dir + c.result), from_plain);
  }
}

// An operand of no states still brings its time bounds: Comp and the ADS
// Mutex file the first's bounds with the second's merged, and refuse bounds
// with no time in common.
TEST_F(ExactBytesTest, OperandOfNoStatesBringsItsBoundsToCompAndMutex) {
  ASSERT_GT(write_ads(ads{{}, 0, {{1, 2, 5, 0}}}, 0, user_dir + "E"), 0);
  ASSERT_GT(write_ads(ads{make_states(1, {{0, 1, 0}, {0, 2, 0}}), 0,
                          {{1, 3, 1000, 0}, {2, 0, 7, 0}}},
                      0, user_dir + "A"),
            0);
  ASSERT_GT(write_ads(ads{make_states(1, {{0, 1, 0}}), 0, {{1, 6, 9, 0}}}, 0, user_dir + "B"), 0);
  struct merge_case {
    const char* name;
    void (*procedure)();
    const char* keys;
    const char* record;
  };
  const merge_case cases[] = {
      {"comp", comp_procedure, "E\rA\rR\r\r", "R = Comp(E,A)  (0,0)\n\n"},
      {"mutex", mutex_ads_procedure, "E\rA\rR\r-1\r\r", "R = AMutex(E,A,[])  (0,0)\n\n"},
  };
  for (const merge_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(user_dir + "MAKEIT.TXT");
    run(c.procedure, c.keys);
    EXPECT_EQ(makeit(), c.record);
    const ads r = read_ads_result("R");
    EXPECT_TRUE(r.states.empty());
    ASSERT_EQ(r.bounds.size(), 2u);
    EXPECT_EQ((std::vector<int>{r.bounds[0].event, r.bounds[0].lower, r.bounds[0].upper}),
              (std::vector<int>{1, 3, 5}));
    EXPECT_EQ((std::vector<int>{r.bounds[1].event, r.bounds[1].lower, r.bounds[1].upper}),
              (std::vector<int>{2, 0, 7}));
    // [2,5] and [6,9] have no time in common.
    std::filesystem::remove(user_dir + "R.ADS");
    std::filesystem::remove(user_dir + "MAKEIT.TXT");
    std::string keys = c.keys;
    keys[2] = 'B';
    run(c.procedure, keys);
    EXPECT_TRUE(ever_shown("Condition l < u violated ! Undefined ! Aborted !"));
    EXPECT_FALSE(exists("R.ADS"));
    EXPECT_FALSE(exists("MAKEIT.TXT"));
  }
}

// Higen files the forcible list as the projection leaves it: a reach that
// removes nothing keeps labels that no transition carries.
TEST(HigenForcible, ReachThatRemovesNothingKeepsTheList) {
  tds g = make_tds(3, {{0, 1, 1}, {1, 3, 2}}, {2}, {1, 3});
  set_vocal_field(g.states[1], 10);
  set_vocal_field(g.states[2], 20);
  ASSERT_EQ(higen_tds(g), core_status::done);
  EXPECT_EQ(g.states.size(), 3u);
  EXPECT_EQ(g.forcible, (event_list{1, 3}));
}
