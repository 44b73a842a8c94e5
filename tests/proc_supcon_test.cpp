// Supcon driven end to end: templates filed, the plant synchronised, the
// supervisor computed, all through the dialogs of a temporary user directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/config.h"
#include "shell/console.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "store/model.h"
#include "tests/user_dir_fixture.h"

namespace {

std::string ats_template(const std::string& name, int states, const std::string& transitions) {
  return "# VORK ATS Template\n\n" + name +
         "\n\nState size (State set will be (0,1....,size-1)):\n" + std::to_string(states) +
         "\n\nMarker states:\n0\n\nVocal states:\n\nTransitions:\n" + transitions +
         "\nForcible events:\n";
}

class ProcSupcon : public user_dir_test {};

// Two machines feed a one-slot buffer: MACH1 puts a part in with 12 and
// MACH2 takes it with 21. The supervisor must keep MACH1 from starting (11)
// while the buffer is full, since its uncontrollable 12 would overflow it.
TEST_F(ProcSupcon, TwoMachinesAndABufferFromTemplates) {
  write_text("MACH1.ATS", ats_template("MACH1", 2, "0 11 1\n1 12 0\n"));
  write_text("MACH2.ATS", ats_template("MACH2", 2, "0 21 1\n1 22 0\n"));
  write_text("BUF.ATS", ats_template("BUF", 2,
                                     "0 12 1\n1 21 0\n0 11 0\n1 11 1\n0 22 0\n1 22 1\n"));

  run(file_ats_procedure, "1\rMACH1\r\r\r");  // option 1, same name, filed-as note
  run(file_ats_procedure, "2\r\r");          // option 2 files all three again
  EXPECT_NE(screen_text().find("Number of successful filings is: 3"), std::string::npos);
  run(sync_procedure, "MACH1\rMACH2\rPLANT\r\r");
  const std::string before = makeit();
  run(supcon_procedure, "PLANT\rBUF\rSUP\r\r");

  EXPECT_EQ(makeit().substr(before.size()), "SUP = Supcon(PLANT,BUF)  (6,8)\n\n");
  tds sup;
  int32_t code = 0;
  ASSERT_EQ(read_tds(sup, code, user_dir + "SUP"), 1);
  // Breadth-first from (idle, idle, empty); 11 is disabled in state 2, where
  // the buffer is full and MACH1 idle.
  const std::vector<std::vector<des_tran>> expected = {
      {{1, 11}},
      {{2, 12}},
      {{3, 21}},
      {{4, 11}, {0, 22}},
      {{5, 12}, {1, 22}},
      {{2, 22}},
  };
  ASSERT_EQ(sup.states.size(), expected.size());
  for (size_t s = 0; s < expected.size(); ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(sup.states[s].trans, expected[s]);
    EXPECT_EQ(is_marked(sup.states[s]), s == 0);
  }
  EXPECT_TRUE(sup.forcible.empty());
}

TEST_F(ProcSupcon, EscAtAPromptLeavesNoRecord) {
  write_text("G.ATS", ats_template("G", 1, "0 1 0\n"));
  run(file_ats_procedure, "2\r\r");
  const std::string before = makeit();
  run(supcon_procedure, "G\rG\r\x1b");
  EXPECT_EQ(makeit(), before);
  EXPECT_FALSE(std::filesystem::exists(user_dir + "SUP.TDS"));
  EXPECT_EQ(screen_text().find("Press <Enter> to return"), std::string::npos);
}

// A ring of n states over label 1 (controllable), state 0 marked.
tds ring(int32_t n) {
  tds t;
  t.states.resize(static_cast<std::size_t>(n));
  for (int32_t s = 0; s < n; ++s) t.states[s].trans.push_back(des_tran{(s + 1) % n, 1});
  t.states[0].status = marked_flag;
  return t;
}

// Rings of 1448 and 1449 states under one label meet in one cycle through
// every pair: a supervisor of 2,098,152 states, 1,000 more than a file can
// name. It is computed, said to be too large, and not filed.
TEST_F(ProcSupcon, SupervisorTooLargeForAFileIsSaidAndNotFiled) {
  ASSERT_GT(write_tds(ring(1448), 0, user_dir + "G"), 0);
  ASSERT_GT(write_tds(ring(1449), 0, user_dir + "E"), 0);
  const std::string before = makeit();
  run(supcon_procedure, "G\rE\rSUP\r\r");
  EXPECT_TRUE(ever_shown("SUP has 2098152 states; a file holds at most 2097152."));
  EXPECT_TRUE(ever_shown("SUP was not filed."));
  EXPECT_FALSE(ever_shown("out of memory"));
  EXPECT_FALSE(std::filesystem::exists(user_dir + "SUP.TDS"));
  EXPECT_EQ(makeit(), before);
}

}  // namespace
