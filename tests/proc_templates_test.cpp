// FILE(ATS1)/FILE(AAS1) driven through their dialogs: the error report of
// option 1 and the filing of a whole user directory with option 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/config.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "store/model.h"
#include "tests/user_dir_fixture.h"

namespace {

// GOOD on the third line is not what the filed TDS is called: the tests below store this text as
// G1.ATS and expect a record for G1. The two transitions and two states give the (2,2) at the end
// of that record.
const char* const good_ats =
    "# VORK ATS Template\n\nGOOD\n\nState size (State set will be (0,1....,size-1)):\n2\n\n"
    "Marker states:\n0\n\nVocal states:\n\nTransitions:\n0 0 1\n1 1 0\n\nForcible events:\n1\n";

// A * stands where the other template lists numbers. With one state and the one label 1, the
// expected record shows it as [mark 0] and [forcible 1].
const char* const good_aas =
    "# VORK AAS Template\n\nGOOD\n\nState size (State set will be (0,1....,size-1)):\n1\n\n"
    "Marker states:\n*\nVocal states:\n\nTransitions:\n0 1 0\n\nEvent time bounds:\n1 2 1000\n\n"
    "Forcible events:\n*\n";

class ProcTemplates : public user_dir_test {};

TEST_F(ProcTemplates, OptionOneReportsTheFirstTenErrorsWithTheirLines) {
  // Line 7: a marker state past the size; lines 10 and 11: one label to two
  // targets; lines 13 to 21: nine forcible labels no transition uses.
  std::string text =
      "BAD\n\nState size\n2\n\nMarker states:\n5\nVocal states:\nTransitions:\n0 1 1\n0 1 0\n"
      "Forcible events:\n";
  // Nine bad labels after the two earlier errors make eleven, one more than the report shows, so
  // the cut after the tenth can be seen.
  for (int i = 0; i < 9; ++i) text += "7\n";
  write_text("BAD.ATS", text);
  // Enter after BAD ends the name, and the next Enter takes the starred default y of "Same name
  // for TDS2?".
  run(file_ats_procedure, "1\rBAD\r\r\r");

  // The report stands right under the dialog.
  std::string screen = screen_text();
  EXPECT_NE(screen.find("Same name for TDS2?   (*y/n)\n"
                        "Error(s) reading file: " + user_dir + "BAD.ATS\n\n"
                        "  Marker state too large at line 7.\n"
                        "  Nondeterministic transition at lines 10 and 11.\n"
                        "  Forcible event not in list at line 13.\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("  Forcible event not in list at line 20.\n"), std::string::npos);
  EXPECT_EQ(screen.find("at line 21."), std::string::npos) << "more than ten errors shown";
  // One error is enough to stop the filing: neither a TDS nor a log record may be left behind.
  EXPECT_FALSE(exists("BAD.TDS"));
  EXPECT_EQ(makeit(), "");
}

TEST_F(ProcTemplates, OptionOneFilesUnderANewName) {
  write_text("GOOD.AAS", good_aas);
  // The n is taken as a single key without Enter, so the new name follows it directly.
  run(file_aas_procedure, "1\rGOOD\rnOTHER\r\r");
  EXPECT_NE(screen_text().find("GOOD has been filed as " + user_dir + "OTHER.ADS"),
            std::string::npos)
      << screen_text();
  // The record carries the new name in both places, not GOOD. It is too long for one line, so the
  // expected text has a break after "[tran" and nine blanks of indent. (1,1) counts one state and
  // one transition.
  EXPECT_EQ(makeit(),
            "OTHER = ACreate(OTHER,[mark 0],[time bounds [1,2,1000]],[forcible 1],[tran\n"
            "         [0,1,0]])  (1,1)\n\n");
}

// Forty bad templates fill one page of 32 names and part of a second; the
// two good ones are filed and recorded, directories and other files ignored.
TEST_F(ProcTemplates, OptionTwoFilesTheGoodAndPagesTheFailures) {
  write_text("G1.ATS", good_ats);
  write_text("G2.ATS", good_ats);
  write_text("G3.AAS", good_aas);
  // A directory whose name ends in .ATS checks that entries are chosen by being files, not by
  // extension alone.
  std::filesystem::create_directory(user_dir + "SUB.ATS");
  char name[16];
  for (int i = 1; i <= 40; ++i) {
    // Two digits keep the order of the names the same as the order of the numbers, which the page
    // checks below rely on.
    std::snprintf(name, sizeof name, "B%02d.ATS", i);
    write_text(name, "B\nNo state size here\n");
  }
  // Page 2, back to page 1, page 2 again, end.
  run(file_ats_procedure, "2\rDU\r\r");

  EXPECT_TRUE(exists("G1.TDS"));
  EXPECT_TRUE(exists("G2.TDS"));
  EXPECT_FALSE(exists("G3.ADS"));
  EXPECT_FALSE(exists("B01.TDS"));
  std::string log = makeit();
  // Position 0 means the log starts with G1, so nothing was recorded before it and G2 can only
  // follow.
  EXPECT_EQ(log.find("G1 = Create(G1,[mark 0],[tran [0,0,1],[1,1,0]],[forcible 1])  (2,2)\n\n"), 0u)
      << log;
  EXPECT_NE(log.find("G2 = Create(G2"), std::string::npos);
  EXPECT_EQ(log.find("B01"), std::string::npos);

  const std::vector<std::string>& screens = memory_screens();
  // The subtractions below are unsigned and would wrap around with fewer than four screens, so
  // this has to stop the test.
  ASSERT_GE(screens.size(), 4u);
  const std::string page1 = screens[screens.size() - 4];
  const std::string page2 = screens[screens.size() - 3];
  EXPECT_NE(page1.find("2.  File all .ATS to .TDS\n"
                       "Please choose Option 1 or 2 ....  2\n\n"
                       "Number of successful filings is: 2\n\n"
                       "Failures:  B01.ATS        B02.ATS        B03.ATS        B04.ATS\n"
                       "           B05.ATS"),
            std::string::npos)
      << page1;
  // With four names to a row, B01 to B36 fill nine rows on the first page and B37 to B40 are left
  // for the second.
  EXPECT_NE(page1.find("B36.ATS"), std::string::npos);
  EXPECT_EQ(page1.find("B37.ATS"), std::string::npos);
  EXPECT_NE(page1.find("Locate .ATS errors by inspection or by FD/ATS->TDS/Option 1.\n"
                       "Use your ASCII Editor to correct."),
            std::string::npos);
  EXPECT_NE(page1.find("D=PgDn  U=PgUp  Esc (Exit)"), std::string::npos);
  EXPECT_NE(page2.find("Failures:  B37.ATS"), std::string::npos) << page2;
  EXPECT_NE(page2.find("B40.ATS"), std::string::npos);
  // U must draw the first page again exactly as before, and the Enter after it must bring back the
  // same second page.
  EXPECT_EQ(screens[screens.size() - 2], page1);
  EXPECT_EQ(screens.back(), page2);
}

// A template that reads well but cannot be filed is listed with the
// reason, and Create records the log refused are named above the list.
TEST_F(ProcTemplates, OptionTwoSaysWhatItCouldNotFileOrLog) {
  write_text("G1.ATS", good_ats);
  write_text("G2.ATS", good_ats);
  write_text("G3.ATS", good_ats);
  write_text("B.ATS", "B\nNo state size here\n");
  // A directory with something in it takes the place of G2's output, so that file cannot be
  // written. The directory named MAKEIT.TXT blocks the log in the same way.
  std::filesystem::create_directories(user_dir + "G2.TDS/inside");
  std::filesystem::create_directory(user_dir + "MAKEIT.TXT");
  run(file_ats_procedure, "2\r\r");

  EXPECT_TRUE(exists("G1.TDS"));
  EXPECT_TRUE(exists("G3.TDS"));
  EXPECT_TRUE(std::filesystem::is_directory(user_dir + "G2.TDS"));
  // The refused log decides the outcome even though two automata were filed.
  EXPECT_EQ(last_outcome(), run_outcome::not_written);
  const std::string& page = memory_screens().back();
  // G1 and G3 count as successes because their TDS files exist, logged or not. B.ATS stands
  // without a reason since its text is at fault, while G2.ATS read well and so shows why writing
  // failed.
  EXPECT_NE(page.find("Number of successful filings is: 2\n"
                      "MAKEIT.TXT cannot be written (Is a directory): the records of G1 and 1 more\n"
                      "were not logged.\n\n"
                      "Failures:  B.ATS          G2.ATS (Is a directory)"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("G1 has 2 states and 2 transitions."), std::string::npos) << page;

  // One record not logged is named alone; nothing failed, nothing is listed.
  std::filesystem::remove_all(user_dir + "G2.TDS");
  // With these templates gone G2.ATS is the one left to file. MAKEIT.TXT is still a directory, so
  // its record is refused again.
  std::filesystem::remove(user_dir + "G1.ATS");
  std::filesystem::remove(user_dir + "G3.ATS");
  std::filesystem::remove(user_dir + "B.ATS");
  run(file_ats_procedure, "2\r\r");
  EXPECT_TRUE(exists("G2.TDS"));
  EXPECT_NE(screen_text().find("Number of successful filings is: 1\n"
                               "MAKEIT.TXT cannot be written (Is a directory): the record of G2 was not "
                               "logged.\n\nFailures: 0\n"),
            std::string::npos)
      << screen_text();
}

#ifdef VORK_SOURCE_DIR
// Every template shipped under examples/ files without a failure.
TEST_F(ProcTemplates, ExamplesFileWithoutErrors) {
  const std::filesystem::path examples = std::filesystem::path(VORK_SOURCE_DIR) / "examples";
  if (!std::filesystem::is_directory(examples)) GTEST_SKIP() << "no examples";
  int copied = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(examples)) {
    std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".ATS" && ext != ".AAS")) continue;
    // The tree is flattened into one directory, so templates of the same name in different folders
    // collide. Overwriting keeps the copy from throwing, and the one met last is tested.
    std::filesystem::copy_file(entry.path(), user_dir + entry.path().filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
    ++copied;
  }
  if (copied == 0) GTEST_SKIP() << "no templates under examples";
  for (auto procedure : {file_ats_procedure, file_aas_procedure}) {
    run(procedure, "2\r\r");
    // One blank before the 0 marks the empty result; a list of failures has two blanks after the
    // colon.
    EXPECT_NE(screen_text().find("Failures: 0"), std::string::npos) << screen_text();
  }
}
#endif

}  // namespace
