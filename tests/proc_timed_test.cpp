// Whole-procedure tests of Timed_Graph, Condat, Isomorph and Nonconflict,
// driven by keys through the in-memory console.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "store/model.h"
#include "tests/user_dir_fixture.h"

namespace {

struct ProcTimedTest : user_dir_test {
  void put_tds(const std::string& name, const tds& automaton) const {
    ASSERT_GT(write_tds(automaton, 0, user_dir + name), 0);
  }
  void put_ads(const std::string& name, const ads& automaton) const {
    ASSERT_GT(write_ads(automaton, 0, user_dir + name), 0);
  }
  tds get_tds(const std::string& name, int32_t& code) const {
    tds t;
    EXPECT_EQ(read_tds(t, code, user_dir + name), 1);
    return t;
  }
};

// One marked state with a selfloop of 1, bounds [1, 2].
ads selfloop_ads() {
  ads a;
  a.states = make_states(1, {{0, 1, 0}}, {0});
  a.bounds = {{1, 1, 2, 1}};
  return a;
}

TEST_F(ProcTimedTest, TimedGraphKeepsTheNameAndMarksDefaultTimers) {
  put_ads("M", selfloop_ads());
  run(timed_graph_procedure, "M\r\r\r\r");
  EXPECT_TRUE(ever_shown("Assign new name to M?   (y/*n)"));
  EXPECT_TRUE(ever_shown("Mark only default timers ?   (*y/n)"));
  EXPECT_EQ(makeit(), "M = Timed_Graph(M)  (3,4)\n\n");
  int32_t code = -2;
  const tds t = get_tds("M", code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(describe(t.states), "0*:0>1 | 1:0>2 1>0 | 2:1>0 | ");
  ASSERT_EQ(t.states.size(), 3u);
  EXPECT_TRUE(t.states[2].has_origin);
  ASSERT_EQ(t.states[2].timers.size(), 1u);
  EXPECT_EQ(t.states[2].timers[0].timer, 0);
  EXPECT_EQ(t.forcible, event_list{1});
}

TEST_F(ProcTimedTest, TimedGraphUnderANewNameWithTheOptionOff) {
  put_ads("M", selfloop_ads());
  put_tds("M", tds{});
  // y: a new name; the kept name would have asked to overwrite M.TDS.
  run(timed_graph_procedure, "M\ryT\rn\r");
  EXPECT_EQ(makeit(), "T = Timed_Graph(M)  (3,4)\n\n");
  int32_t code = 0;
  EXPECT_EQ(describe(get_tds("T", code).states), "0*:0>1 | 1*:0>2 1>0 | 2*:1>0 | ");
  EXPECT_EQ(get_tds("M", code).states.size(), 0u);
}

TEST_F(ProcTimedTest, TimedGraphOverwriteQuestionForTheKeptName) {
  put_ads("M", selfloop_ads());
  put_tds("M", tds{});
  // Enter keeps the name; the TDS exists; x asks for a new name.
  run(timed_graph_procedure, "M\r\rxU\r\r\r");
  EXPECT_TRUE(ever_shown("Filename M already exists.  OK to overwrite?  (*y/n)  x"));
  EXPECT_EQ(makeit(), "U = Timed_Graph(M)  (3,4)\n\n");
  // Esc at the overwrite question ends the procedure with no record.
  run(timed_graph_procedure, "M\r\r\x1b");
  EXPECT_EQ(makeit(), "U = Timed_Graph(M)  (3,4)\n\n");
}

TEST_F(ProcTimedTest, CondatWritesControlDataAndTheVerdict) {
  // The plant may tick or do the forcible 1 at state 0; the supervisor only
  // lets 1 happen, so it disables tick and forces 1.
  put_tds("G", make_tds(3, {{0, 0, 1}, {0, 1, 2}}, {2}, {1}));
  put_tds("S", make_tds(2, {{0, 1, 1}}, {1}, {1}));
  run(condat_procedure, "G\rS\rD\r\r");
  EXPECT_EQ(makeit(), "D = Condat(G,S)  Controllable.\n\n");
  int32_t code = -1;  // control data: the .DAT file
  const tds control = get_tds("D", code);
  EXPECT_EQ(code, -1);
  ASSERT_EQ(control.states.size(), 2u);
  EXPECT_EQ(control.states[0].trans, (std::vector<des_tran>{{0, 0}, {0, 1}}));
  EXPECT_EQ(vocal_field(control.states[0]), 1u);
  EXPECT_TRUE(control.states[1].trans.empty());
}

TEST_F(ProcTimedTest, CondatRefusesInconsistentForcibleEvents) {
  put_tds("G", make_tds(2, {{0, 1, 1}}, {1}, {1}));
  put_tds("S", make_tds(2, {{0, 1, 1}}, {1}));
  run(condat_procedure, "G\rS\rD\r\r");
  EXPECT_TRUE(ever_shown("The forcible events of both TDS are not consistent !"));
  EXPECT_TRUE(ever_shown("Please resolve !"));
  EXPECT_FALSE(exists("D.DAT"));
  EXPECT_EQ(makeit(), "");
}

TEST_F(ProcTimedTest, IsomorphShowsAndRecordsTheCorrespondence) {
  put_tds("A", make_tds(3, {{0, 1, 1}, {0, 2, 2}, {1, 3, 0}, {2, 4, 2}}, {1}));
  put_tds("B", make_tds(3, {{0, 1, 2}, {0, 2, 1}, {2, 3, 0}, {1, 4, 1}}, {2}));
  run(isomorph_tds_procedure, "A\rB\r\r");
  EXPECT_TRUE(ever_shown("A and B are isomorphic, under state correspondence"));
  EXPECT_TRUE(ever_shown("  [     1,     2 ]    [     2,     1 ]"));
  EXPECT_EQ(makeit(), "true = Isomorph(B,A;[[1,2],[2,1]])\n\n");
}

TEST_F(ProcTimedTest, IsomorphIdentityAndRefusals) {
  // The same name: the identity, whatever the file holds.
  put_tds("A", make_tds(2, {{0, 1, 1}, {1, 1, 0}}, {0, 1}));
  put_tds("L", make_tds(2, {{0, 1, 0}, {1, 1, 1}}, {0, 1}));
  run(isomorph_tds_procedure, "A\rA\r\r");
  EXPECT_TRUE(ever_shown("   IDENTITY"));
  // The same behaviour and counts, but no renumbering of one into the other.
  run(isomorph_tds_procedure, "A\rL\r\r");
  EXPECT_TRUE(ever_shown("A and L are not isomorphic"));
  // The ADS form compares the time bounds too.
  ads a;
  a.states = make_states(1, {{0, 1, 0}}, {0});
  a.bounds = {{1, 0, 1000, 0}};
  ads b = a;
  b.bounds[0].upper = 5;
  put_ads("P", a);
  put_ads("Q", b);
  run(isomorph_ads_procedure, "P\rQ\r\r");
  EXPECT_TRUE(ever_shown("P and Q are not isomorphic"));
  EXPECT_EQ(makeit(),
            "true = Isomorph(A,A;identity)\n\n"
            "false = Isomorph(L,A)\n\n"
            "false = AIsomorph(Q,P)\n\n");
}

TEST_F(ProcTimedTest, IsomorphPagesALongCorrespondence) {
  // A chain of 120 states and the same chain numbered backwards after 0.
  const int n = 120;
  std::vector<edge> forward, backward;
  auto number = [&](int i) { return i == 0 ? 0 : n - i; };
  for (int i = 0; i + 1 < n; ++i) {
    forward.push_back({i, 1, i + 1});
    backward.push_back({number(i), 1, number(i + 1)});
  }
  put_tds("F", make_tds(n, forward, {n - 1}));
  put_tds("R", make_tds(n, backward, {number(n - 1)}));
  // 118 pairs moved (60 keeps its number), four to a row: two full screens.
  // Enter pages on to the last pair.
  run(isomorph_tds_procedure, "F\rR\r\r\r\r");
  EXPECT_TRUE(ever_shown("Press <Enter> to page corresponding states or <ESC> to return"));
  EXPECT_TRUE(ever_shown("[   119,     1 ]"));
  std::string record = makeit();
  EXPECT_EQ(record.substr(0, 28), "true = Isomorph(R,F;[[1,119]");
  EXPECT_EQ(record.find("[60,"), std::string::npos);
  EXPECT_NE(record.find("[119,1]])"), std::string::npos);
  // Esc ends the listing at the first full screen; the verdict and the
  // record are the same.
  std::filesystem::remove(user_dir + "MAKEIT.TXT");
  run(isomorph_tds_procedure, "F\rR\r\x1b\r");
  EXPECT_TRUE(ever_shown("F and R are isomorphic, under state correspondence"));
  EXPECT_TRUE(ever_shown("[     1,   119 ]"));
  EXPECT_FALSE(ever_shown("[   119,     1 ]"));
  EXPECT_EQ(makeit(), record);
}

TEST_F(ProcTimedTest, NonconflictVerdicts) {
  put_tds("M", make_tds(3, {{0, 1, 1}, {0, 3, 2}, {1, 2, 0}, {2, 4, 2}}, {0}));
  put_tds("W", make_tds(1, {{0, 1, 0}, {0, 2, 0}, {0, 4, 0}}, {0}));
  put_tds("X", make_tds(1, {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}}, {0}));
  run(nonconflict_procedure, "M\rW\r\r");
  EXPECT_TRUE(ever_shown("M and W are NONCONFLICTING"));
  run(nonconflict_procedure, "M\rX\r\r");
  EXPECT_TRUE(ever_shown("M and X are CONFLICTING!"));
  EXPECT_EQ(makeit(), "true = Nonconflict(M,W)\n\nfalse = Nonconflict(M,X)\n\n");
}

}  // namespace
