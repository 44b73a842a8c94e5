// Whole-procedure tests of Convert and Allevents: pairs typed at the
// keyboard, the files written, the records, and the refusal of the repair.
#include <gtest/gtest.h>

#include <string>

#include "shell/console.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "tests/user_dir_fixture.h"

namespace {

// Runs the Convert and Allevents procedures from typed keys and checks what they leave behind.
// Each case files an operand G, feeds the answers of the whole dialog through run, then compares
// the record in MAKEIT.TXT, the filed automaton and, in some cases, the text that was on the
// screen. The automaton is compared as a line from describe, where 2*:5>2 means that the marked
// state 2 goes by 5 to 2.
struct ProcConvertTest : user_dir_test {
  // 0 goes by 1 to 1 and by 3 to 2; 1 and 2 go on by 5 and 7 to the marked 3.
  void write_operand() {
    // Labels 3 and 5 are forcible. State 0 has both 1 and 3 going out, so mapping 3 to 1 makes it
    // nondeterministic.
    tds g{make_states(4, {{0, 1, 1}, {0, 3, 2}, {1, 5, 3}, {2, 7, 3}, {3, 5, 3}}, {3}), 0, {3, 5}};
    ASSERT_GT(write_tds(g, 0, user_dir + "G"), 0);
  }
};

TEST_F(ProcConvertTest, PairsGiveTheFileAndTheRecord) {
  struct pair_case {
    const char* name;
    const char* keys;  // after "G\rC\r": the pairs and the return prompt
    const char* record;
    const char* states;
    event_list forcible;
  };
  // In the first case 3 becomes 1, so 0 goes by 1 to both 1 and 2. These become one state with 5
  // and 7 going out, and the marked 3 is renumbered 2, which gives (3,4). A label that is mapped
  // away leaves the forcible list, and its new label does not take its place. Pairs are recorded
  // in ascending order, even those that change nothing.
  const pair_case cases[] = {
      {"repeated_label_repaired_and_minimized", "3\r1\r-1\r\r", "C = Convert(G,[[3,1]])  (3,4)\n\n",
       "0:1>1 | 1:5>2 7>2 | 2*:5>2 | ", {5}},
      {"plain_relabelling_keeps_the_states", "7\r9\r-1\r\r", "C = Convert(G,[[7,9]])  (4,5)\n\n",
       "0:1>1 3>2 | 1:5>3 | 2:9>3 | 3*:5>3 | ", {3, 5}},
      {"both_pairs_of_one_label_printed", "3\r8\r3\r4\r-1\r\r",
       "C = Convert(G,[[3,4],[3,8]])  (4,5)\n\n", "0:1>1 4>2 | 1:5>3 | 2:7>3 | 3*:5>3 | ", {5}},
      {"identity_and_absent_labels_printed", "5\r5\r40\r41\r-1\r\r",
       "C = Convert(G,[[5,5],[40,41]])  (4,5)\n\n", "0:1>1 3>2 | 1:5>3 | 2:7>3 | 3*:5>3 | ", {3, 5}},
      {"half_entered_pair_dropped", "3\r-1\r\r", "C = Convert(G,[])  (4,5)\n\n",
       "0:1>1 3>2 | 1:5>3 | 2:7>3 | 3*:5>3 | ", {3, 5}},
      {"tick_made_and_moved", "1\r0\r5\r0\r-1\r\r", "C = Convert(G,[[1,0],[5,0]])  (4,5)\n\n",
       "0:0>1 3>2 | 1:0>3 | 2:7>3 | 3*:0>3 | ", {3}},
  };
  for (const pair_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record and result of the case before must go, or they could pass for those of this one.
    std::filesystem::remove(user_dir + "MAKEIT.TXT");
    std::filesystem::remove(user_dir + "C.TDS");
    write_operand();
    run(convert_procedure, std::string("G\rC\r") + c.keys);
    EXPECT_EQ(makeit(), c.record);
    tds result = read_result("C");
    EXPECT_EQ(describe(result.states), c.states);
    EXPECT_EQ(result.forcible, c.forcible);
  }
}

TEST_F(ProcConvertTest, DialogLinesStandAsWritten) {
  write_operand();
  run(convert_procedure, "G\rC\r3\r1\r-1\r\r");
  EXPECT_TRUE(ever_shown("CONVERT\n\nTDS2 = CONVERT (TDS1, EVENT_MAP_PAIR_LIST)\n\n"
                         "Enter name of TDS1 ....  G\nEnter name of TDS2 ....  C\n"));
  // The list has a screen of its own under the same heading; -1 as an old value ends it without
  // asking for a new one.
  EXPECT_TRUE(ever_shown("CONVERT\n\nTDS2 = CONVERT (TDS1, EVENT_MAP_PAIR_LIST)\n\n"
                         "Enter list of event label pairs.\n"
                         "Press <Enter> after each element and quit with -1:\n\n"
                         "Old value:  3                 New value:  1\n"
                         "Old value:  -1\n"));
}

TEST_F(ProcConvertTest, RepairIsToldAboveTheSize) {
  write_operand();
  run(convert_procedure, "G\rC\r3\r1\r-1\r\r");
  // The counts fit together: 4 states and 1 added by the repair make 5, which minimizing brings
  // down to 3.
  EXPECT_TRUE(ever_shown("The relabelling made 1 state nondeterministic; the repair added 1 state\n"
                         "before minimizing.\n"
                         "C has 3 states and 4 transitions."))
      << screen_text();
  // Mapping 7 to 9 gives no state a repeated label, so no repair is reported. The screen text
  // searched is that of this run only.
  run(convert_procedure, "G\rD\r7\r9\r-1\r\r");
  EXPECT_FALSE(ever_shown("The relabelling made"));
  EXPECT_TRUE(ever_shown("D has 4 states and 5 transitions."));
}

TEST_F(ProcConvertTest, EscAtEitherValueLeavesNothing) {
  // Esc is pressed at the first old value, at a new value, and at an old value after one complete
  // pair.
  for (const char* keys : {"G\rC\r\x1b", "G\rC\r3\r\x1b", "G\rC\r3\r1\r5\r\x1b"}) {
    SCOPED_TRACE(keys);
    write_operand();
    run(convert_procedure, keys);
    EXPECT_FALSE(exists("MAKEIT.TXT"));
    EXPECT_FALSE(exists("C.TDS"));
  }
}

TEST_F(ProcConvertTest, FullScreenOfPairsRedraws) {
  write_operand();
  std::string keys = "G\rC\r";
  // Labels 100 to 129 do not occur in G, so the 30 pairs fill the screen but leave the automaton
  // at (4,5).
  for (int label = 100; label < 130; ++label) keys += std::to_string(label) + "\r200\r";
  run(convert_procedure, keys + "-1\r\r");
  EXPECT_TRUE(ever_shown("Continue to enter list of event label pairs.\n"
                         "Press <Enter> after each element and quit with -1:\n"));
  EXPECT_TRUE(ever_shown("Press <ESC> to cancel"));
  EXPECT_NE(makeit().find("[129,200]])  (4,5)"), std::string::npos);
}

// State 0 uses every label 0..999 and label 5 twenty-four times more: its
// repeats would need 24 fresh labels where 1000..1022 are all there are.
// The run is refused with the repair's words; the session goes on.
TEST_F(ProcConvertTest, RepairOutOfFreshLabelsIsRefused) {
  tds g;
  g.states.resize(25);
  // State 0 now loops on itself with each label from 0 to 999, label 5 among them; the 24
  // transitions added next all repeat that label.
  for (int e = 0; e <= max_user_event; ++e) insert_tran(g.states[0].trans, static_cast<uint16_t>(e), 0);
  for (int r = 1; r <= 24; ++r) insert_tran(g.states[0].trans, 5, r);
  ASSERT_GT(write_tds(g, 0, user_dir + "G"), 0);
  // No pair is entered: the repair runs on the operand's own repeated labels.
  run(convert_procedure, "G\rC\r-1\r\r");
  EXPECT_TRUE(ever_shown("Excessed maximum - fix semi-deterministism has fail"));
  EXPECT_TRUE(ever_shown("Press <Enter> to return"));
  EXPECT_FALSE(exists("C.TDS"));
  EXPECT_FALSE(exists("MAKEIT.TXT"));
  EXPECT_EQ(current_run().cancelled, 1);
}

TEST_F(ProcConvertTest, AlleventsRecordsOneStateAndItsLabels) {
  struct all_case {
    const char* name;
    tds operand;
    const char* record;
    const char* states;
    event_list forcible;
  };
  // The single state is marked although no operand has a marked state, and it is made even from an
  // operand without states. A forcible label is kept only when it occurs: of 3 and 5 only 3 is on
  // a transition.
  const all_case cases[] = {
      {"labels_of_every_state", tds{make_states(3, {{0, 0, 1}, {1, 3, 2}, {2, 6, 0}}), 0, {3, 5}},
       "A = Allevents(G)  (1,3)\n\n", "0*:0>0 3>0 6>0 | ", {3}},
      {"no_transitions", tds{make_states(2, {}), 0, {3}}, "A = Allevents(G)  (1,0)\n\n", "0*:| ", {}},
      {"no_states", tds{}, "A = Allevents(G)  (1,0)\n\n", "0*:| ", {}},
  };
  for (const all_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(user_dir + "MAKEIT.TXT");
    std::filesystem::remove(user_dir + "A.TDS");
    ASSERT_GT(write_tds(c.operand, 0, user_dir + "G"), 0);
    run(allevents_procedure, "G\rA\r\r");
    EXPECT_TRUE(ever_shown("ALLEVENTS\n\nTDS2 = ALLEVENTS (TDS1)\n\n"
                           "Enter name of TDS1 to be searched .....  G\n"
                           "Enter name of TDS2 ....................  A\n"));
    EXPECT_EQ(makeit(), c.record);
    tds result = read_result("A");
    EXPECT_EQ(describe(result.states), c.states);
    EXPECT_EQ(result.forcible, c.forcible);
  }
}

}  // namespace
