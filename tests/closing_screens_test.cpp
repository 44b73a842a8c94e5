// The closing screens that say what was made, whole sessions through the
// headless binary: Condat, Localize, Edit, FD, the exports, and listings,
// exports and pictures that fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/output_util.h"
#include "tests/session_util.h"
#include "tests/test_util.h"

namespace fs = std::filesystem;

namespace {

struct closing_screens : ::testing::Test {
  temp_dir dir{"vork_closing_"};
  std::string user = user_with_samples(dir, {});

  std::string file(const std::string& name) const { return user + "/" + name; }
  void put_tds(const std::string& name, const tds& a) const {
    ASSERT_GT(write_tds(a, 0, file(name)), 0);
  }
  // A plant G (0 -1-> 1 -2-> 0, 0 -3-> 2 -0-> 0, 3 forcible) and two
  // supervisors: S disables the uncontrollable 2, T only the controllable 3.
  void put_plant_and_supervisors() const {
    put_tds("G", make_tds(3, {{0, 1, 1}, {1, 2, 0}, {0, 3, 2}, {2, 0, 0}}, {0}, {3}));
    put_tds("S", make_tds(2, {{0, 1, 1}}, {0}));
    put_tds("T", make_tds(2, {{0, 1, 1}, {1, 2, 0}}, {0}));
  }
  // The session's screens, checked for every line in `lines` one below the
  // other on one screen.
  void expect_lines(const session& run, const std::string& lines) const {
    EXPECT_NE(run.out.find(lines), std::string::npos) << run.out;
  }
};

}  // namespace

TEST_F(closing_screens, CondatSaysItsVerdictAndTheDatWritten) {
  put_plant_and_supervisors();
  const session run = run_session(dir.path, " t7g\rs\rc1\r\r7g\rt\rc2\r\rxx");
  EXPECT_EQ(run.status, 0);
  // Under the verdict, where the supervisor first fails, then the file.
  expect_lines(run,
               "Uncontrollable.\n"
               "Supervisor state 1 disables uncontrollable event 2, which the plant\n"
               "allows there, after this string:\n"
               "  1\n"
               "C1.DAT written.\n");
  expect_lines(run, "Controllable.\nC2.DAT written.\n");
  const std::string log = read_text(file("MAKEIT.TXT"));
  EXPECT_NE(log.find("C1 = Condat(G,S)  Uncontrollable."), std::string::npos);
  EXPECT_NE(log.find("C2 = Condat(G,T)  Controllable."), std::string::npos);
}

TEST_F(closing_screens, LocalizeSaysTheSizesOfBothControllers) {
  put_plant_and_supervisors();
  const session run = run_session(dir.path, " t11g\rt\rl3\rl4\r1\r-1\r\rxx");
  EXPECT_EQ(run.status, 0);
  expect_lines(run,
               "L3.TDS is generated.\n\nL4.TDS is generated.\n\n"
               "L3 has 1 states and 2 transitions.\nL4 has 1 states and 2 transitions.\n"
               "L4.DAT written.\n");
}

TEST_F(closing_screens, EditSaysTheSizeOfTheResult) {
  put_plant_and_supervisors();
  const session run = run_session(dir.path, " teg\ryr\r\r\r\r\r\r\r\rxx");
  EXPECT_EQ(run.status, 0);
  expect_lines(run, "EDITING COMPLETE\n\nR has 3 states and 4 transitions.\n");
}

// The message of an illegal state is read at the entry after it, on the
// same screen, also when it comes on the last rows before the screen fills.
TEST_F(closing_screens, EditKeepsTheIllegalStateMessageUntilItIsRead) {
  put_plant_and_supervisors();
  std::string keys = " teg\ryr\r\r\r\ry";
  for (int i = 0; i < 20; ++i) keys += "9\r";
  keys += "-1\r\r\r\rxx";
  const session run = run_session(dir.path, keys);
  EXPECT_EQ(run.status, 0);
  // The screens that wait for the entry after a message: the message is
  // their last line above the hint.
  int read_messages = 0;
  std::size_t start = 0;
  for (std::size_t end = run.out.find("\f\n"); end != std::string::npos;
       start = end + 2, end = run.out.find("\f\n", start)) {
    std::string screen = run.out.substr(start, end - start);
    for (;;) {
      while (!screen.empty() && screen.back() == '\n') screen.pop_back();
      const std::string last = screen.substr(screen.rfind('\n') + 1);
      if (last != "Press <ESC> to cancel") {
        if (last == "State 9 is not in R!") ++read_messages;
        break;
      }
      screen.erase(screen.rfind('\n') + 1);
    }
  }
  EXPECT_EQ(read_messages, 20);
}

TEST_F(closing_screens, FileOneTemplateSaysTheSizeOfTheFiledTds) {
  write_text(file("T.ATS"),
             "T\nState size (State set will be (0,1....,size-1)):\n3\nMarker states:\n0\n"
             "Vocal states:\nTransitions:\n0 1 1\n1 2 2\nForcible events:\n");
  const session run = run_session(dir.path, " tfd1\rt\r\r\rxx");
  EXPECT_EQ(run.status, 0);
  expect_lines(run, "T has 3 states and 2 transitions.\nT has been filed as " + user + "/T.TDS\n");
}

TEST_F(closing_screens, FileAllTemplatesNamesWhatWasFiledThenCountsTheRest) {
  for (int k = 0; k < 20; ++k) {
    std::string name = "T";
    name += std::to_string(10 + k);
    write_text(file(name + ".ATS"),
               "T\nState size (State set will be (0,1....,size-1)):\n2\nMarker states:\n"
               "Vocal states:\nTransitions:\n0 1 1\nForcible events:\n");
  }
  const session run = run_session(dir.path, " tfd2\r\rxx");
  EXPECT_EQ(run.status, 0);
  expect_lines(run, "Number of successful filings is: 20\n\nFailures: 0\n\n");
  EXPECT_EQ(occurrences(run.out, " has 2 states and 1 transitions.\n"), 9);
  expect_lines(run, " has 2 states and 1 transitions.\n... and 11 more\n");
  // With a failure, its last page names them in the rows the failures left.
  write_text(file("BAD.ATS"), "bad\n");
  const session again = run_session(dir.path, " tfd2\r\rxx");
  const std::size_t failures = again.out.find("Failures:  BAD.ATS\n\nT");
  ASSERT_NE(failures, std::string::npos) << again.out;
  const std::size_t more = again.out.find(" more\n", failures);
  ASSERT_NE(more, std::string::npos);
  EXPECT_LT(more, again.out.find("Locate .ATS errors by inspection", failures));
  EXPECT_EQ(occurrences(again.out.substr(failures, more - failures), " has 2 states and 1 transitions.\n"), 7);
}

TEST_F(closing_screens, ExportsNameTheFileWrittenOnTheMenu) {
  put_plant_and_supervisors();
  const session run = run_session(dir.path, " tgag\rr0\rgbg\rr1\rgcg\rr2\rgdg\rr3\rxx");
  EXPECT_EQ(run.status, 0);
  // On the menu the export returns to, while the next code is typed, and
  // not after: the next procedure's menu has its own.
  const char* const names[] = {"R0", "R1", "R2", "R3"};
  for (int k = 0; k < 4; ++k) {
    const std::string line = std::string("     ") + names[k] + ".DAV written.\n";
    EXPECT_GE(occurrences(run.out, line), 1) << line;
    if (k < 3) {
      EXPECT_LT(run.out.rfind(line), run.out.find(std::string("ASCII text file name ... ") + names[k + 1]))
          << line;
    }
  }
}

// Past the file-size limit nothing is written: the listing and the export
// say so and why. The screens go through a pipe, which the limit spares.
TEST_F(closing_screens, ListingsAndExportsThatFailSayWhy) {
  put_plant_and_supervisors();
  fs::copy_file(VORK_BINARY, dir.file("vork"));
  write_text(dir.file("keys"), " tfeg\rpr0\r\rgag\rr1\rxx");
  const std::string command =
      "cd '" + dir.path + "' && (ulimit -f 0; ./vork <keys 2>/dev/null; echo \"status $?\") | cat >out";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string out = read_text(dir.file("out"));
  EXPECT_NE(out.find("R0.PSS was not written: File too large.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("     R1.DAV was not written: File too large.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("status 0\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(file("R0.PSS")));
  EXPECT_FALSE(fs::exists(file("R1.DAV")));
}

TEST_F(closing_screens, PictureWhoseDotFailsSaysHowDotEnded) {
  put_plant_and_supervisors();
  temp_dir bin("vork_bin_");
  write_text(bin.file("dot"), "#!/bin/sh\nexit 3\n");
  fs::permissions(bin.file("dot"), fs::perms::owner_all);
  write_text(bin.file("dot9"), "#!/bin/sh\nkill -9 $$\n");
  fs::permissions(bin.file("dot9"), fs::perms::owner_all);
  session run = run_session(dir.path, " tceg\r\r\rxx", bin.path);
  EXPECT_EQ(run.status, 0);
  expect_lines(run, "Out of Capability, G.DES is too huge to convert!\ndot ended with exit status 3.\n");
  fs::rename(bin.file("dot9"), bin.file("dot"));
  run = run_session(dir.path, " tceg\r\r\rxx", bin.path);
  expect_lines(run, "Out of Capability, G.DES is too huge to convert!\ndot was ended by signal 9 (Killed).\n");
}
