// Whole-procedure tests of Minstate: the result name question, the file and
// the record.
#include <gtest/gtest.h>

#include <string>

#include "shell/console.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "tests/user_dir_fixture.h"

namespace {

struct ProcMinstateTest : user_dir_test {
  // 1 and 2 have equal futures (selfloops on 5); 3 is unreachable and the
  // only user of the forcible label 7.
  void write_operand() {
    // States 1 and 2 merge, and 3 is dropped together with its label 7. What remains is 0 with
    // labels 1 and 3 to state 1 and the selfloop 5, hence the (2,3) in the records.
    tds g{make_states(4, {{0, 1, 1}, {0, 3, 2}, {1, 5, 1}, {2, 5, 2}, {3, 7, 0}}), 0, {1, 7}};
    ASSERT_GT(write_tds(g, 0, user_dir + "G"), 0);
  }
};

TEST_F(ProcMinstateTest, ResultNameAnswers) {
  struct answer_case {
    const char* name;
    const char* keys;
    const char* result;
    const char* record;
    const char* shown;  // the question as it stands answered
  };
  // After y or Enter a result name follows; after n the operand's name is used, so those keys hold
  // only the Enter for the return prompt.
  const answer_case cases[] = {
      {"any_key_is_echoed_then_the_name_asked", "G\ryR\r\r", "R", "R = Minstate(G)  (2,3)\n\n",
       "Assign new name to G ? (*y/n)   y"},
      {"enter_asks_at_once", "G\r\rR\r\r", "R", "R = Minstate(G)  (2,3)\n\n",
       "Assign new name to G ? (*y/n)"},
      {"n_replaces_the_operand", "G\rn\r", "G", "G = Minstate(G)  (2,3)\n\n",
       "Assign new name to G ? (*y/n)   n"},
      {"capital_n_as_well", "G\rN\r", "G", "G = Minstate(G)  (2,3)\n\n",
       "Assign new name to G ? (*y/n)   N"},
  };
  for (const answer_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log must be gone before each run, since the check below compares all of it with a single
    // record.
    std::filesystem::remove(user_dir + "MAKEIT.TXT");
    std::filesystem::remove(user_dir + "R.TDS");
    // The n cases overwrite G with its reduced form. Reducing that again would also give (2,3), so
    // without a fresh operand the last case would prove nothing.
    write_operand();
    run(minstate_procedure, c.keys);
    EXPECT_EQ(makeit(), c.record);
    // The newline pins down where the answered line ends: a typed letter is echoed after the
    // question, while Enter leaves nothing behind it.
    EXPECT_TRUE(ever_shown(std::string(c.shown) + "\n"));
    tds result = read_result(c.result);
    EXPECT_EQ(describe(result.states), "0:1>1 3>1 | 1:5>1 | ");
    EXPECT_EQ(result.forcible, event_list{1});
  }
  EXPECT_TRUE(ever_shown("MINSTATE\n\nTDS2 = MINSTATE (TDS1)\n"));
}

TEST_F(ProcMinstateTest, EscAtTheQuestionLeavesNothing) {
  write_operand();
  run(minstate_procedure, "G\r\x1b");
  EXPECT_FALSE(exists("MAKEIT.TXT"));
  // The keys end with Esc, so a return prompt would have no key to answer it.
  EXPECT_EQ(screen_text().find("Press <Enter> to return"), std::string::npos);
  // The operand is read back from disk to show that cancelling did not touch it.
  EXPECT_EQ(describe(read_result("G").states), describe(make_states(4, {{0, 1, 1}, {0, 3, 2},
                                                                       {1, 5, 1}, {2, 5, 2},
                                                                       {3, 7, 0}})));
}

TEST_F(ProcMinstateTest, VocalOutputsKeepStatesApartInTheFile) {
  // States 1 and 2 have no transitions and would merge if both were silent. Only the different
  // outputs 10 and 11 keep the result at (3,2).
  tds g{make_states(3, {{0, 1, 1}, {0, 3, 2}}), 0, {}};
  set_vocal_field(g.states[1], 10);
  set_vocal_field(g.states[2], 11);
  ASSERT_GT(write_tds(g, 0, user_dir + "V"), 0);
  run(minstate_procedure, "V\r\rW\r\r");
  EXPECT_EQ(makeit(), "W = Minstate(V)  (3,2)\n\n");
  tds w = read_result("W");
  // The size check is fatal because the lines below index states 1 and 2.
  ASSERT_EQ(w.states.size(), 3u);
  EXPECT_EQ(vocal_field(w.states[1]), 10u);
  EXPECT_EQ(vocal_field(w.states[2]), 11u);
}

}  // namespace
