// Whole-procedure tests of Supnorm: the null list typed at the keyboard,
// the file written, the record, and the refusal of operands with ticks.
#include <gtest/gtest.h>

#include <string>

#include "shell/console.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "tests/user_dir_fixture.h"

namespace {

// Files a legal generator L and a plant P in the user directory, runs the procedure on typed keys,
// and checks what it leaves there and on the screen. write_operands must come before run, since
// the keys name files that have to exist. The keys follow the dialog: three names, labels ended by
// -1, and a last Enter for the return prompt. An empty array passed to write_operands means the
// default states, and the forcible lists stay the same whichever states are passed.
struct ProcSupnormTest : user_dir_test {
  // The plant marks 1, 13 and 2; the legal generator the same but 2, and
  // declares 1, 3 and 9 forcible, the plant 2 and 5.
  void write_operands(const state_array& legal_extra = {}, const state_array& plant_extra = {}) {
    tds legal{make_states(4, {{0, 1, 1}, {1, 3, 2}, {0, 2, 3}}, {1, 2}), 0, {1, 3, 9}};
    tds plant{make_states(4, {{0, 1, 1}, {1, 3, 2}, {0, 2, 3}}, {1, 2, 3}), 0, {2, 5}};
    if (!legal_extra.empty()) legal.states = legal_extra;
    if (!plant_extra.empty()) plant.states = plant_extra;
    ASSERT_GT(write_tds(legal, 0, user_dir + "L"), 0);
    ASSERT_GT(write_tds(plant, 0, user_dir + "P"), 0);
  }
};

TEST_F(ProcSupnormTest, NullListsGiveTheFileAndTheRecord) {
  struct list_case {
    const char* name;
    const char* keys;  // after the three names: the list and the return prompt
    const char* record;
    const char* states;
  };
  const list_case cases[] = {
      {"empty_list_gives_the_trimmed_meet", "-1\r\r", "S = Supnorm(L,P,[])  (3,2)\n\n",
       "0:1>1 | 1*:3>2 | 2*:| "},
      {"foreign_label_printed_changes_nothing", "77\r-1\r\r", "S = Supnorm(L,P,[77])  (3,2)\n\n",
       "0:1>1 | 1*:3>2 | 2*:| "},
      {"erased_labels_cut_the_confused_string", "2\r1\r2\r-1\r\r",
       "S = Supnorm(L,P,[1,2])  (3,2)\n\n", "0:1>1 | 1:3>2 | 2*:| "},
  };
  // The third case types 2, 1, 2 and is recorded as [1,2], so the list is sorted and holds a label
  // once. With 1 and 2 erased, the strings 1 and 2 both become empty; the plant marks 2 and the
  // legal generator does not, so string 1 loses its mark, while 13 still leaves 3 and keeps its
  // own.
  for (const list_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is compared as a whole file and S is read back by name, so leftovers of the
    // previous case must go first.
    std::filesystem::remove(user_dir + "MAKEIT.TXT");
    std::filesystem::remove(user_dir + "S.TDS");
    write_operands();
    run(supnorm_procedure, std::string("L\rP\rS\r") + c.keys);
    EXPECT_EQ(makeit(), c.record);
    tds result = read_result("S");
    EXPECT_EQ(describe(result.states), c.states);
    EXPECT_EQ(result.forcible, (event_list{1, 3}));  // the legal generator's, as used
  }
}

TEST_F(ProcSupnormTest, EmptyMarkedMeetIsFiledWithoutStates) {
  // The operands share no label, so the meet is the initial state alone, which neither marks;
  // trimming leaves nothing.
  write_operands(make_states(2, {{0, 1, 1}}, {1}), make_states(2, {{0, 2, 1}}, {1}));
  run(supnorm_procedure, "L\rP\rS\r-1\r\r");
  EXPECT_EQ(makeit(), "S = Supnorm(L,P,[])  (0,0)\n\n");
  EXPECT_TRUE(read_result("S").states.empty());
}

TEST_F(ProcSupnormTest, DialogLinesStandAsWritten) {
  write_operands();
  run(supnorm_procedure, "L\rP\rS\r2\r-1\r\r");
  EXPECT_TRUE(ever_shown("SUPNORM\n\nTDS3 = SUPNORM (TDS1, TDS2, NULL_EVENT_LIST)\n\n"
                         "Enter name of legal language generator TDS1 ...  L\n"
                         "Enter name of plant generator TDS2 ............  P\n"
                         "Enter name of TDS3 ....  S\n"
                         "Enter list of event labels to be nulled by projection;\n"
                         "terminate list with -1.\n"));
}

TEST_F(ProcSupnormTest, LongListRedrawsUnderTheTitle) {
  write_operands();
  std::string keys = "L\rP\rS\r";
  // None of these 150 labels occurs in the operands, so the counts stay (3,2) as with an empty
  // list.
  for (int label = 100; label < 250; ++label) keys += std::to_string(label) + "\r";
  run(supnorm_procedure, keys + "-1\r\r");
  EXPECT_TRUE(ever_shown("SUPNORM\n\nTDS3 = SUPNORM (TDS1, TDS2, NULL_EVENT_LIST)\n\n"
                         "Continue to enter list of event labels to be nulled by projection;\n"
                         "terminate list with -1.\n"));
  const std::string record = makeit();
  EXPECT_EQ(record.substr(0, 21), "S = Supnorm(L,P,[100,");
  EXPECT_EQ(record.substr(record.size() - 18), "248,249])  (3,2)\n\n");
}

TEST_F(ProcSupnormTest, TicksInEitherOperandAreRefused) {
  const state_array ticking = make_states(2, {{0, 0, 1}, {1, 1, 0}}, {0});
  // Each round puts label 0 in one operand only, so a procedure that checked just one of them
  // would fail.
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which == 0 ? "legal generator" : "plant");
    std::filesystem::remove(user_dir + "S.TDS");
    if (which == 0)
      write_operands(ticking, {});
    else
      write_operands({}, ticking);
    run(supnorm_procedure, "L\rP\rS\r-1\r\r");
    EXPECT_EQ(screen_row(15), "There are either TICKs in your TDS (operation not defined)");
    EXPECT_EQ(screen_row(16), "or you used 0 as event label which is reserved for TICK");
    EXPECT_EQ(screen_row(17), "In the latter case you can use Convert to remap event labels.");
    EXPECT_FALSE(exists("S.TDS"));
    EXPECT_FALSE(exists("MAKEIT.TXT"));
  }
}

TEST_F(ProcSupnormTest, EscAnywhereLeavesNothing) {
  // Esc comes at the second name, at the third, at the empty list and after one label.
  for (const char* keys : {"L\r\x1b", "L\rP\r\x1b", "L\rP\rS\r\x1b", "L\rP\rS\r4\r\x1b"}) {
    SCOPED_TRACE(keys);
    write_operands();
    run(supnorm_procedure, keys);
    EXPECT_FALSE(exists("MAKEIT.TXT"));
    EXPECT_FALSE(exists("S.TDS"));
  }
}

}  // namespace
