// Whole-procedure tests of Mutex in both menus and of the soundness check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/console.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "tests/user_dir_fixture.h"

namespace {

// Two machines, idle (0) or working (1): A starts by 1 and finishes by 2, B
// by 3 and 4. Their Sync numbers (0,0) 0, (1,0) 1, (0,1) 2, (1,1) 3.
struct ProcMutexTest : user_dir_test {
  void write_operands() {
    ASSERT_GT(write_tds(make_tds(2, {{0, 1, 1}, {1, 2, 0}}, {0}), 0, user_dir + "A"), 0);
    ASSERT_GT(write_tds(make_tds(2, {{0, 3, 1}, {1, 4, 0}}, {0}), 0, user_dir + "B"), 0);
    // The timed forms have the same states and transitions as the TDS ones, so one pair of names
    // serves both menus. A bound starts with event, lower and upper limit: label 2 has 1 to 3,
    // label 4 exactly 2.
    ASSERT_GT(write_ads(ads{make_states(2, {{0, 1, 1}, {1, 2, 0}}, {0}), 0,
                            {{1, 0, 1000, 0}, {2, 1, 3, 0}}},
                        0, user_dir + "A"),
              0);
    ASSERT_GT(write_ads(ads{make_states(2, {{0, 3, 1}, {1, 4, 0}}, {0}), 0,
                            {{3, 0, 1000, 0}, {4, 2, 2, 0}}},
                        0, user_dir + "B"),
              0);
  }
};

// The procedure pointer does double duty: it is run, and it also decides whether the result is
// read as a TDS or as an ADS.
struct mutex_case {
  const char* name;
  void (*procedure)();
  const char* keys;  // the pairs, after "A\rB\rM\r"
  const char* record;
  const char* states;
};

TEST_F(ProcMutexTest, PairsGiveTheFileAndTheRecord) {
  // The full product has 4 states and 8 transitions. Excluding (1,1) removes state 3 with its two
  // exits and the two starts leading into it, which leaves (3,4). Excluding (0,0) removes the
  // initial state and with it everything.
  const mutex_case cases[] = {
      {"both_working_excluded_by_disabling_the_starts", mutex_tds_procedure, "1\r1\r-1\r\r",
       "M = Mutex(A,B,[[1,1]])  (3,4)\n\n", "0*:1>1 3>2 | 1:2>0 | 2:4>0 | "},
      {"pair_0_0_leaves_no_state", mutex_tds_procedure, "0\r0\r-1\r\r",
       "M = Mutex(A,B,[[0,0]])  (0,0)\n\n", ""},
      {"pair_never_reached_is_still_listed", mutex_tds_procedure, "5\r5\r-1\r\r",
       "M = Mutex(A,B,[[5,5]])  (4,8)\n\n",
       "0*:1>1 3>2 | 1:2>0 3>3 | 2:1>3 4>0 | 3:2>2 4>1 | "},
      {"incomplete_pair_dropped_and_list_sorted", mutex_tds_procedure, "5\r5\r1\r1\r1\r-1\r\r",
       "M = Mutex(A,B,[[1,1],[5,5]])  (3,4)\n\n", "0*:1>1 3>2 | 1:2>0 | 2:4>0 | "},
      // (1,1) finishes into (1,0) by the uncontrollable 4, so it goes too.
      {"ads_form_excludes_as_well", mutex_ads_procedure, "1\r0\r-1\r\r",
       "M = AMutex(A,B,[[1,0]])  (2,2)\n\n", "0*:3>1 | 1:4>0 | "},
  };
  for (const mutex_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Log and result files are removed so that a case can neither add to an earlier record nor
    // read back an earlier M.
    std::filesystem::remove(user_dir + "MAKEIT.TXT");
    std::filesystem::remove(user_dir + "M.TDS");
    std::filesystem::remove(user_dir + "M.ADS");
    write_operands();
    run(c.procedure, std::string("A\rB\rM\r") + c.keys);
    EXPECT_EQ(makeit(), c.record);
    state_array states;
    int32_t code = 0;
    // The two formats need different readers, but only the states are compared, so both branches
    // fill the same array.
    if (c.procedure == mutex_ads_procedure) {
      ads result;
      ASSERT_EQ(read_ads(result, code, user_dir + "M"), 1);
      states = result.states;
    } else {
      states = read_result("M").states;
    }
    EXPECT_EQ(describe(states), c.states);
  }
}

TEST_F(ProcMutexTest, DialogLinesAndTheContinuationScreen) {
  write_operands();
  std::string keys = "A\rB\rM\r";
  // The pairs run from (7,0) to (7,29). A has no state 7, so nothing is excluded, while the
  // entries are enough to fill the screen and bring up the continuation heading.
  for (int k = 0; k < 30; ++k) keys += "7\r" + std::to_string(k) + "\r";
  run(mutex_tds_procedure, keys + "-1\r\r");
  EXPECT_TRUE(ever_shown(
      "MUTEX\n\nTDS3 = MUTEX (TDS1, TDS2, EXCLUDED_STATE_PAIR_LIST)\n\n"
      "Enter name of TDS1 ....  A\nEnter name of TDS2 ....  B\nEnter name of TDS3 ....  M\n"
      "Enter list of excluded state pairs.\n"
      "Press <Enter> after each element and quit with -1:\n7           0\n"));
  EXPECT_TRUE(ever_shown("MUTEX\n\nTDS3 = MUTEX (TDS1, TDS2, EXCLUDED_STATE_PAIR_LIST)\n\n"
                         "Continue to enter list of excluded state pairs.\n"
                         "Press <Enter> after each element and quit with -1:\n"));
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test. The rest of the long list is left unchecked.
  EXPECT_EQ(makeit().rfind("M = Mutex(A,B,[[7,0],[7,1],", 0), 0u);
  // All four product states survive, because no listed pair is ever reached.
  EXPECT_EQ(read_result("M").states.size(), 4u);
}

TEST_F(ProcMutexTest, InconsistentForcibleEventsAreRefused) {
  write_operands();
  // F is machine A with label 1 forcible. Paired with A itself, the shared label 1 is forcible on
  // one side only, which is what the procedure refuses.
  ASSERT_GT(write_tds(make_tds(2, {{0, 1, 1}, {1, 2, 0}}, {0}, {1}), 0, user_dir + "F"), 0);
  run(mutex_tds_procedure, "F\rA\rM\r1\r1\r-1\r\r");
  EXPECT_TRUE(ever_shown("The forcible events of both TDS are not consistent !\nPlease resolve !"));
  EXPECT_FALSE(exists("M.TDS"));
  EXPECT_FALSE(exists("MAKEIT.TXT"));
}

TEST_F(ProcMutexTest, EscInThePairsLeavesNothing) {
  write_operands();
  // Esc is pressed at the first element, between the two halves of a pair, and after (1,1) is
  // complete and a second pair begun. A finished pair must not lead to a result either.
  for (const char* keys : {"A\rB\rM\r\x1b", "A\rB\rM\r1\r\x1b", "A\rB\rM\r1\r1\r2\r\x1b"}) {
    SCOPED_TRACE(keys);
    run(mutex_tds_procedure, keys);
    EXPECT_FALSE(exists("M.TDS"));
    EXPECT_FALSE(exists("MAKEIT.TXT"));
  }
}

TEST_F(ProcMutexTest, SanityVerdictOnWhatLoadsAndTheReadersWordOnWhatDoesNot) {
  struct sanity_case {
    const char* name;
    state_array states;
    const char* verdict;
  };
  // The cases sit on both sides of each limit: label 999 passes and 1000 fails; with two states,
  // target 1 passes and target 2 fails. An automaton without states counts as sound.
  const sanity_case cases[] = {
      {"no_states", {}, "S is OK."},
      {"label_999_and_target_n_minus_1", make_states(2, {{0, 999, 1}}), "S is OK."},
      {"label_1000", make_states(2, {{0, 1000, 1}}), "S is insane."},
      {"target_n", make_states(2, {{1, 1, 2}}), "S is insane."},
  };
  for (const sanity_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The writer must accept the insane automata as well, since the check reads its operand from
    // the file. S is overwritten by each case.
    ASSERT_GT(write_tds(tds{c.states, 0, {}}, 0, user_dir + "S"), 0);
    run(sanity_procedure, "S\r\r");
    // The verdict is matched together with the dialog above it, so it has to follow directly after
    // the name typed.
    EXPECT_TRUE(ever_shown("CHECK TDS SANITY\n\nCHECK (TDS1)\n\nEnter name of TDS ...  S\n\n" +
                           std::string(c.verdict)));
    // The check only reports on screen and produces no automaton, so it leaves no record.
    EXPECT_FALSE(exists("MAKEIT.TXT"));
  }
}

}  // namespace
