// What a new user meets first: failures said on the screen, names that no
// prompt could reach, records that survive an ended session, prompts asked
// whole, and progress reported by the core.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "ops/products.h"
#include "shell/console.h"
#include "shell/menus.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "store/progress.h"
#include "tests/user_dir_fixture.h"

namespace {

class FirstSession : public user_dir_test {
 protected:
  void put_tds(const std::string& name, const tds& automaton) const {
    ASSERT_GT(write_tds(automaton, 0, user_dir + name), 0);
  }
};

// A ring of n states over one label, state 0 marked.
tds ring(int32_t n, uint16_t label) {
  tds t;
  t.states.resize(static_cast<std::size_t>(n));
  for (int32_t s = 0; s < n; ++s) t.states[s].trans.push_back(des_tran{(s + 1) % n, label});
  t.states[0].status = marked_flag;
  return t;
}

std::string ats(const std::string& name, const std::string& transitions) {
  return "# VORK ATS Template\n\n" + name +
         "\n\nState size (State set will be (0,1....,size-1)):\n2\n\nMarker states:\n0\n\n"
         "Vocal states:\n\nTransitions:\n" +
         transitions + "\nForcible events:\n";
}

// 1449 x 1449 states: one more than a transition can name.
TEST_F(FirstSession, ResultTooLargeForTheFileIsSaidAndNothingIsFiled) {
  put_tds("A", ring(1449, 1));
  put_tds("B", ring(1449, 3));
  put_tds("BIG", ring(2, 5));
  const std::string old_file = read_text("BIG.TDS");
  run(sync_procedure, "A\rB\rBIG\ry\r");
  EXPECT_TRUE(ever_shown("BIG has 2099601 states; a file holds at most 2097152."));
  EXPECT_TRUE(ever_shown("BIG was not filed."));
  EXPECT_FALSE(ever_shown("Events blocked in BIG"));
  EXPECT_EQ(read_text("BIG.TDS"), old_file);
  EXPECT_FALSE(exists("MAKEIT.TXT"));
}

// The reader's message stays on the menu that follows, until the next key.
TEST_F(FirstSession, DamagedOperandIsNamedOnTheNextScreen) {
  write_text("G.TDS", "not an automaton file at all, but long enough to be read");
  start_memory_console("2G\rnx");
  ::testing::internal::CaptureStderr();
  ttg_menu();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("TDS file reading"), std::string::npos);
  const std::vector<std::string>& screens = memory_screens();
  ASSERT_GE(screens.size(), 2u);
  const std::string& menu = screens.back();
  EXPECT_NE(menu.find("VORK PROCEDURES: TTGs"), std::string::npos);
  EXPECT_NE(menu.find("TDS file reading"), std::string::npos);
  EXPECT_FALSE(exists("MAKEIT.TXT"));
}

// Names no prompt can type are failures with a reason; none is filed.
TEST_F(FirstSession, TemplatesNoPromptCanReachAreListedWithTheirReason) {
  write_text("GOOD.ATS", ats("GOOD", "0 1 1\n"));
  write_text("Mixed.ATS", ats("Mixed", "0 1 1\n"));
  write_text("lower.ats", ats("lower", "0 1 1\n"));
  write_text("ABCDEFGHIJKLMNOPQRSTUVWXY.ATS", ats("LONG", "0 1 1\n"));
  write_text("BAD\x1b[2JX.ATS", ats("CTRL", "0 1 1\n"));
  run(file_ats_procedure, "2\r\r");
  EXPECT_TRUE(ever_shown("Number of successful filings is: 1"));
  EXPECT_TRUE(ever_shown("Mixed.ATS (lower case)"));
  EXPECT_TRUE(ever_shown("lower.ats (lower case)"));
  EXPECT_TRUE(ever_shown("ABCDEFGHIJKLMNOPQRSTUVWXY.ATS (name too long)"));
  EXPECT_TRUE(ever_shown("BAD?[2JX.ATS (unusual character)"));
  const std::vector<std::string> names = dir_names(dir);
  const std::vector<std::string> filed = {"GOOD.TDS"};
  std::vector<std::string> automata;
  for (const std::string& n : names)
    if (n.size() > 4 && n.substr(n.size() - 4) == ".TDS") automata.push_back(n);
  EXPECT_EQ(automata, filed);
  EXPECT_EQ(makeit().find('\x1b'), std::string::npos);
  EXPECT_EQ(makeit(), "GOOD = Create(GOOD,[mark 0],[tran [0,1,1]])  (2,1)\n\n");
}

// The session ends at the "has been filed" note: the record is there.
TEST_F(FirstSession, RecordIsWrittenBeforeTheFiledNote) {
  write_text("M.ATS", ats("M", "0 1 1\n"));
  start_memory_console("1\rM\r\r");
  EXPECT_THROW(file_ats_procedure(), console_end_of_input);
  EXPECT_TRUE(exists("M.TDS"));
  EXPECT_EQ(makeit(), "M = Create(M,[mark 0],[tran [0,1,1]])  (2,1)\n\n");
}

// A new name typed after declining to overwrite the kept name ends its line
// like every prompt: the report that follows starts on the next one.
TEST_F(FirstSession, NameAskedAgainForAKeptNameEndsItsLine) {
  write_text("NOEND.ATS", ats("NOEND", "0 1 1\n").substr(0, ats("NOEND", "0 1 1\n").find("Forcible")));
  put_tds("NOEND", ring(2, 1));
  run(file_ats_procedure, "1\rNOEND\r\rnNEW\r\r");
  const std::string screen = screen_text();
  EXPECT_NE(screen.find("Enter new name for TDS2 ....  NEW\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\nError(s) reading file: "), std::string::npos) << screen;
}

TEST_F(FirstSession, TwoLinePromptIsAskedWholeAgain) {
  put_tds("P", ring(2, 1));
  put_tds("S", ring(1, 1));
  run(supcon_procedure, "P\rS\rS\rn\r\x1b");
  const std::string screen = screen_text();
  const std::string both = "Enter name of supremal\n  controllable sublanguage generator TDS3";
  ASSERT_NE(screen.find(both), std::string::npos);
  EXPECT_NE(screen.find(both, screen.find(both) + 1), std::string::npos);
}

TEST_F(FirstSession, NameWithASlashIsRefusedWithAReason) {
  put_tds("G", ring(2, 1));
  run(trim_tds_procedure, "G\ry\rA/B\r\x1b");
  EXPECT_TRUE(ever_shown("Filename A/B cannot be used: it leaves the user directory!"));
}

// After a second of computing the note's row shows the core's count, at
// most four times a second; the end of processing removes it.
TEST_F(FirstSession, LongComputationShowsLiveProgress) {
  start_memory_console("");
  run_procedure([] {
    start_processing();
    report_progress("product %s states", 100);
    EXPECT_EQ(screen_row(23), "Processing:  Please wait...");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    report_progress("product %s states", 65536);
    EXPECT_EQ(screen_row(23), "Processing:  Please wait...  product 65,536 states");
    report_progress("product %s states", 131072);  // within a quarter second: not shown
    EXPECT_EQ(screen_row(23), "Processing:  Please wait...  product 65,536 states");
    end_of_processing();
    EXPECT_EQ(screen_row(23), "");
    report_progress("product %s states", 196608);  // no longer listened to
    EXPECT_EQ(screen_row(23), "");
  });
}

std::vector<uint64_t> reported;
void note_progress(const progress_point& point) { reported.push_back(point.count); }

TEST(Progress, ProductWalkReportsStatesExplored) {
  reported.clear();
  progress_sink sink{note_progress};
  state_array product;
  product_maps maps;
  {
    const progress_scope progress(sink);
    meet_product(ring(400, 1).states, ring(400, 1).states, product, maps);
  }
  EXPECT_EQ(product.size(), 400u);
  EXPECT_TRUE(reported.empty());  // too small to report
  tds a = ring(300, 1), b = ring(301, 1);
  // Different ring lengths over one label: the product is one ring of 90300.
  {
    const progress_scope progress(sink);
    meet_product(a.states, b.states, product, maps);
  }
  EXPECT_EQ(product.size(), 90300u);
  EXPECT_EQ(reported, std::vector<uint64_t>{65536});
}

}  // namespace
