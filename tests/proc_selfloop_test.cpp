// Whole-procedure tests of Selfloop and Complement in both menus: the lists,
// bounds and forcible labels typed, the files written and the records.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "shell/console.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "tests/user_dir_fixture.h"

namespace {

// 0 -1-> 1 -2-> 2 (marked), 1 loops on 3, 2 goes back to 0 by tick (label 4
// in the ADS, which has no tick). Every state carries timer data.
struct ProcSelfloopTest : user_dir_test {
  // Files a TDS and an ADS of the same shape under the name G, and a TDS of no states as E. It can
  // be called again within a test to put back a G that a procedure has overwritten.
  void write_operands() {
    tds g{make_states(3, {{0, 1, 1}, {1, 2, 2}, {1, 3, 1}, {2, 0, 0}}, {2}), 0, {1}};
    // Origin and timer value both follow the state number, so the states carry different data.
    for (int32_t k = 0; k < 3; ++k) {
      g.states[k].has_origin = true;
      g.states[k].origin = k;
      g.states[k].has_timers = true;
      g.states[k].timers = {{2, static_cast<uint16_t>(k)}};
    }
    ASSERT_GT(write_tds(g, 0, user_dir + "G"), 0);
    ads a{make_states(3, {{0, 1, 1}, {1, 2, 2}, {1, 3, 1}, {2, 4, 0}}, {2}), 0,
          {{1, 0, 1000, 1}, {2, 1, 5, 0}, {3, 0, 1000, 0}, {4, 0, 1000, 0}}};
    ASSERT_GT(write_ads(a, 0, user_dir + "G"), 0);
    ASSERT_GT(write_tds(tds{}, 0, user_dir + "E"), 0);
  }
  // Reads with code 0, the code the operands were written with. A failed read is reported through
  // EXPECT, and whatever was read is still returned, since a fatal assertion cannot be used in a
  // function with a return value.
  ads read_ads_result(const std::string& name) const {
    ads result;
    int32_t code = 0;
    EXPECT_EQ(read_ads(result, code, user_dir + name), 1);
    return result;
  }
};

// Puts the bounds into one string in their stored order, so a single comparison covers labels,
// limits, forcible marks and order. A forcible event 1 bounded by 0 and 1000 gives [1,0,1000,f].
std::string bounds_of(const ads& a) {
  std::string text;
  for (const time_bound& b : a.bounds) {
    char bound[48];
    std::snprintf(bound, sizeof bound, "[%d,%d,%d%s]", b.event, b.lower, b.upper,
                  b.forcible ? ",f" : "");
    text += bound;
  }
  return text;
}

// One run of a TDS procedure: the keys answer its prompts in order, and the remaining fields say
// what the log and the result file must then hold.
struct tds_case {
  const char* name;
  void (*procedure)();
  const char* keys;
  const char* result;  // file name
  const char* record;
  const char* states;
  event_list forcible;
  bool timers;  // the timer data came through
};

// Selfloop adds a loop per listed label and state unless that loop is already there: labels 0 and
// 3 on three states would be six, but state 1 has its 3, so 4 transitions become 9. Complement
// adds a dump state 3 and defines every label at every state, so 4 states with 4 labels give 16
// transitions, or 20 with the auxiliary label 5. For the empty E the dump state is the only state,
// numbered 0 and marked.
TEST_F(ProcSelfloopTest, TdsFormsWriteTheFileAndTheRecord) {
  const tds_case cases[] = {
      // 3 already loops at 1; tick at 2 leads elsewhere, so 2 gets its own.
      {"selfloop_new_name_with_forcible", selfloop_tds_procedure, "G\rnR\r0\r3\r-1\r3\r-1\r\r", "R",
       "R = Selfloop(G,[0,3],[new forcible 3])  (3,9)\n\n",
       "0:0>0 1>1 3>0 | 1:0>1 2>2 3>1 | 2*:0>0 0>2 3>2 | ", {1, 3}, true},
      {"selfloop_lists_typed_on_one_line", selfloop_tds_procedure, "G\rnR\r0 3 -1 3 -1\r\r", "R",
       "R = Selfloop(G,[0,3],[new forcible 3])  (3,9)\n\n",
       "0:0>0 1>1 3>0 | 1:0>1 2>2 3>1 | 2*:0>0 0>2 3>2 | ", {1, 3}, true},
      {"selfloop_same_name_tick_only_asks_no_forcible", selfloop_tds_procedure, "G\ry0\r-1\r\r",
       "G", "G = Selfloop(G,[0])  (3,7)\n\n", "0:0>0 1>1 | 1:0>1 2>2 3>1 | 2*:0>0 0>2 | ", {1},
       true},
      {"complement_over_own_labels", complement_tds_procedure, "G\rC\ry\r", "C",
       "C = Complement(G,[])  (4,16)\n\n",
       "0*:0>3 1>1 2>3 3>3 | 1*:0>3 1>3 2>2 3>1 | 2:0>0 1>3 2>3 3>3 | 3*:0>3 1>3 2>3 3>3 | ",
       {1}, false},
      {"complement_with_auxiliary_forcible_label", complement_tds_procedure,
       "G\rC\rn5\r-1\r5\r-1\r\r", "C", "C = Complement(G,[5],[new forcible 5])  (4,20)\n\n",
       "0*:0>3 1>1 2>3 3>3 5>3 | 1*:0>3 1>3 2>2 3>1 5>3 | 2:0>0 1>3 2>3 3>3 5>3 | "
       "3*:0>3 1>3 2>3 3>3 5>3 | ",
       {1, 5}, false},
      {"complement_of_no_states", complement_tds_procedure, "E\rC\rn7\r-1\r-1\r\r", "C",
       "C = Complement(E,[7])  (1,1)\n\n", "0*:7>0 | ", {}, false},
  };
  for (const tds_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(user_dir + "MAKEIT.TXT");
    std::filesystem::remove(user_dir + "C.TDS");
    std::filesystem::remove(user_dir + "R.TDS");
    // The operands are filed anew for each case because the same-name Selfloop writes its result
    // over G; the complements after it would otherwise start from the looped automaton.
    write_operands();
    run(c.procedure, c.keys);
    EXPECT_EQ(makeit(), c.record);
    tds result = read_result(c.result);
    EXPECT_EQ(describe(result.states), c.states);
    EXPECT_EQ(result.forcible, c.forcible);
    // Stops the test here if the result has no states, since the next lines index state 0.
    ASSERT_FALSE(result.states.empty());
    EXPECT_EQ(result.states[0].has_origin, c.timers);
    EXPECT_EQ(result.states[0].has_timers, c.timers);
  }
}

// The first complement already defines each label at each state, so the second finds nothing to
// complete and adds no second dump state. The marks flip back to state 2 alone, and state 3,
// marked in C, ends unmarked in D.
TEST_F(ProcSelfloopTest, ComplementTwiceRestoresTheMarksAndKeepsTheDumpState) {
  write_operands();
  run(complement_tds_procedure, "G\rC\ry\r");
  run(complement_tds_procedure, "C\rD\ry\r");
  EXPECT_EQ(describe(read_result("D").states),
            "0:0>3 1>1 2>3 3>3 | 1:0>3 1>3 2>2 3>1 | 2*:0>0 1>3 2>3 3>3 | 3:0>3 1>3 2>3 3>3 | ");
}

// Has no result name, unlike the TDS cases, because each of these runs files its result as R.
struct ads_case {
  const char* name;
  void (*procedure)();
  const char* keys;
  const char* record;
  const char* states;
  const char* bounds;
};

// A new label brings its typed bounds into the result, while a label that G already bounds keeps
// the overlap: 2 has [1,5] in G and [3,9] is typed, which leaves [3,5]. The record still shows the
// bounds as typed, [2,3,9].
TEST_F(ProcSelfloopTest, AdsFormsMergeTheNewBounds) {
  const ads_case cases[] = {
      // No return prompt after ASelfloop.
      {"selfloop_new_labels_bounded_and_forcible", selfloop_ads_procedure,
       "G\rnR\r5\r6\r-1\r2\r1\r\r5\r-1\r",
       // Wrapped after column 74, continued under the text after "R = ".
       "R = ASelfloop(G,[5,6],[new time bounds [5,2,1000],[6,1,1000]],[new forcibl\n"
       "    e 5])  (3,10)\n\n",
       "0:1>1 5>0 6>0 | 1:2>2 3>1 5>1 6>1 | 2*:4>0 5>2 6>2 | ",
       "[1,0,1000,f][2,1,5][3,0,1000][4,0,1000][5,2,1000,f][6,1,1000]"},
      {"selfloop_bound_of_a_bounded_label_is_intersected", selfloop_ads_procedure,
       "G\rnR\r2\r-1\r3\r9\r-1\r", "R = ASelfloop(G,[2],[new time bounds [2,3,9]])  (3,7)\n\n",
       "0:1>1 2>0 | 1:2>1 2>2 3>1 | 2*:2>2 4>0 | ",
       "[1,0,1000,f][2,3,5][3,0,1000][4,0,1000]"},
      {"complement_with_auxiliary_label", complement_ads_procedure, "G\rR\rn5\r-1\r2\r-1\r\r",
       "R = AComplement(G,[5],[new time bounds [5,2,1000]])  (4,20)\n\n",
       "0*:1>1 2>3 3>3 4>3 5>3 | 1*:1>3 2>2 3>1 4>3 5>3 | 2:1>3 2>3 3>3 4>0 5>3 | "
       "3*:1>3 2>3 3>3 4>3 5>3 | ",
       "[1,0,1000,f][2,1,5][3,0,1000][4,0,1000][5,2,1000]"},
      {"complement_over_own_labels", complement_ads_procedure, "G\rR\ry\r",
       "R = AComplement(G,)  (4,16)\n\n",
       "0*:1>1 2>3 3>3 4>3 | 1*:1>3 2>2 3>1 4>3 | 2:1>3 2>3 3>3 4>0 | 3*:1>3 2>3 3>3 4>3 | ",
       "[1,0,1000,f][2,1,5][3,0,1000][4,0,1000]"},
  };
  for (const ads_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(user_dir + "MAKEIT.TXT");
    std::filesystem::remove(user_dir + "R.ADS");
    write_operands();
    run(c.procedure, c.keys);
    EXPECT_EQ(makeit(), c.record);
    ads result = read_ads_result("R");
    EXPECT_EQ(describe(result.states), c.states);
    EXPECT_EQ(bounds_of(result), c.bounds);
  }
}

// The overlap would run from the larger lower bound, 6, to the smaller upper bound, 5, and so is
// empty. Complement meets the same conflict when label 2, which G already has, is entered as an
// auxiliary label.
TEST_F(ProcSelfloopTest, BoundsWithNoTimeInCommonAreRefused) {
  write_operands();
  // Label 2 is bounded [1,5] in G; [6,9] leaves nothing.
  run(selfloop_ads_procedure, "G\rnR\r2\r-1\r6\r9\r-1\r\r");
  EXPECT_TRUE(ever_shown("Event 2: time bounds [1,5] of G and [6,9] have no time in common !"));
  EXPECT_FALSE(exists("R.ADS"));
  EXPECT_FALSE(exists("MAKEIT.TXT"));
  run(complement_ads_procedure, "G\rR\rn2\r-1\r6\r9\r-1\r\r");
  EXPECT_FALSE(exists("R.ADS"));
  EXPECT_FALSE(exists("MAKEIT.TXT"));
}

// The expected texts include the typed replies, so they pin the prompts, their order and the echo
// together. The Selfloop list holds only tick, which brings no forcible question, so the keys go
// straight from -1 to the return prompt.
TEST_F(ProcSelfloopTest, DialogLinesStandAsWritten) {
  write_operands();
  run(selfloop_tds_procedure, "G\rnR\r0\r-1\r\r");
  EXPECT_TRUE(ever_shown(
      "SELFLOOP\n\nTDS2 = SELFLOOP (TDS1, EVENT_LIST)\n\n"
      "Enter name of TDS1 to be augmented ....  G\n"
      "Same name for TDS2?   (*y/n)   n\n"
      "Enter new name for TDS2 ...............  R\n"
      "Enter list of events to be adjoined (0=tick).  Terminate list with -1.\n"));
  run(complement_tds_procedure, "G\rC\rn-1\r\r");
  EXPECT_TRUE(ever_shown(
      "COMPLEMENT\n\nTDS2 = COMPLEMENT (TDS1, LIST)\n\n"
      "Enter name of TDS1 ....  G\nEnter name of TDS2 ....  C\n"
      "Compute complement using event labels of TDS1 only? (*y/n)  n\n"
      "Enter auxiliary LIST of event labels not in TDS1;\ntype -1 to quit:\n"));
  // A list longer than the screen goes on under the continuation lines.
  std::filesystem::remove(user_dir + "C.TDS");
  std::string keys = "G\rC\rn";
  // Enters 160 labels, 100 to 259, which is enough to pass the end of the screen. They add
  // transitions but no states, so the result still has G's three states and the dump state.
  for (int label = 100; label < 260; ++label) keys += std::to_string(label) + "\r";
  run(complement_tds_procedure, keys + "-1\r-1\r\r");
  EXPECT_TRUE(ever_shown("Continue to enter auxilary LIST\nof event labels not in TDS1;\n"));
  EXPECT_EQ(read_result("C").states.size(), 4u);
}

// Esc is pressed at different depths: at the first question after the operand, inside the event
// list, at the forcible list and while time bounds are being entered. Replies accepted before it
// must leave no trace on disk.
TEST_F(ProcSelfloopTest, EscAnywhereLeavesNothing) {
  write_operands();
  struct esc_case {
    void (*procedure)();
    const char* keys;
  };
  const esc_case cases[] = {{selfloop_tds_procedure, "G\r\x1b"},
                            {selfloop_tds_procedure, "G\rnR\r3\r\x1b"},
                            {selfloop_tds_procedure, "G\rnR\r3\r-1\r\x1b"},
                            {selfloop_ads_procedure, "G\rnR\r5\r-1\r\x1b"},
                            {complement_tds_procedure, "G\rC\r\x1b"},
                            {complement_ads_procedure, "G\rC\rn5\r-1\r2\r\x1b"}};
  // Nothing is removed between cases, so a file left by one case makes the later ones fail as
  // well; the first failing trace names the keys responsible.
  for (const auto& [procedure, keys] : cases) {
    SCOPED_TRACE(keys);
    run(procedure, keys);
    EXPECT_FALSE(exists("R.TDS") || exists("R.ADS") || exists("C.TDS") || exists("C.ADS"));
    EXPECT_FALSE(exists("MAKEIT.TXT"));
  }
}

}  // namespace
