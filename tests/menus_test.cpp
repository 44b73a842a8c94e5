// Main menu, procedure menus and their codes, intro pager, reset dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <vector>

#include "shell/config.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/menus.h"
#include "shell/names.h"
#include "shell/startup.h"
#include "tests/test_util.h"

namespace fs = std::filesystem;

namespace {

// Both counters start again from zero whenever a wired_menu is built, so a test reads them as the
// runs since its own wiring.
int chosen_runs = 0;
int other_runs = 0;
void chosen_procedure() { ++chosen_runs; }
void other_procedure() { ++other_runs; }

// Selfloop is "1\r" here because 1 is also the first key of 10 and 11, so Enter has to end it. The
// ATG list below has no such codes, and a plain "1" is enough there.
const char* const ttg_codes[] = {"0",  "1\r", "10", "11", "2",  "3",  "4",  "5",  "6",  "7",
                                 "8",  "9",  "P0", "P1", "H0", "H1", "H2", "H3", "H4", "H5",
                                 "R1", "I",  "N",  "E",  "B",  "U",  "SE", "SA", "SX", "FE",
                                 "FA", "FD", "GA", "GB", "GC", "GD", "CE", "DE"};
const char* const atg_codes[] = {"0", "1",  "2",  "3",  "4",  "5",  "6",  "I",  "E",
                                 "B", "U",  "SE", "FE", "FD", "GA", "GB", "CE", "DE"};

// Puts `chosen_procedure` on one code and `other_procedure` on every other
// code of a menu; the tables are put back afterwards.
struct wired_menu {
  // Pairs each entry with the procedure it held before wiring. The pointers lead into the menu's
  // own tables, so a change made through them lasts until the destructor undoes it.
  std::vector<std::pair<menu_entry*, procedure>> saved;
  // An empty `chosen` equals no code, so every entry gets other_procedure and any run at all shows
  // up in other_runs.
  wired_menu(menu_kind menu, const std::string& chosen) {
    chosen_runs = other_runs = 0;
    if (menu == menu_kind::ttg) {
      for (const char* code : ttg_codes) wire(menu, code, chosen);
    } else {
      for (const char* code : atg_codes) wire(menu, code, chosen);
    }
  }
  void wire(menu_kind menu, const char* code, const std::string& chosen) {
    // A code the menu lacks fails the test here, and the return below keeps the null entry from
    // being used while the remaining codes are still wired.
    menu_entry* entry = find_menu_entry(menu, code);
    EXPECT_NE(entry, nullptr) << code;
    if (entry == nullptr) return;
    // The old procedure must be saved before the next line overwrites it.
    saved.emplace_back(entry, entry->run);
    entry->run = code == chosen ? chosen_procedure : other_procedure;
  }
  // Restores in the order of saving, which is right only while no entry is wired twice: a second
  // save would hold a test procedure and be put back last.
  ~wired_menu() {
    for (auto& [entry, run] : saved) entry->run = run;
  }
};

// The final resize pads with empty rows, so a test may index any row below screen_rows even when
// the text has fewer lines.
std::vector<std::string> rows_of(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string row; std::getline(lines, row);) rows.push_back(row);
  rows.resize(screen_rows);
  return rows;
}

// One letter per screen shown: M main menu, T and A the procedure menus.
std::string menu_trail() {
  // A screen with none of the three titles adds no letter, so dialogs and messages leave no trace
  // in the trail.
  std::string trail;
  for (const std::string& screen : memory_screens()) {
    if (screen.find("PROGRAM VORK") != std::string::npos) trail += 'M';
    else if (screen.find("VORK PROCEDURES: TTGs") != std::string::npos) trail += 'T';
    else if (screen.find("VORK PROCEDURES: ATGs") != std::string::npos) trail += 'A';
  }
  return trail;
}

struct MenusTest : ::testing::Test {
  // Must stay declared before `dir`, which is initialized from its path; members are initialized
  // in order of declaration.
  temp_dir scratch{"vork_menus_"};
  std::string dir = scratch.path;
  void SetUp() override {
    set_user_directory(dir);
    // Keeps whatever the reset dialog saves inside the scratch directory.
    config_path = dir + "/vork.ini";
    clock_mode = false;
  }
  // Also runs after a failed ASSERT has left a test early, so the console is stopped in that case
  // too.
  void TearDown() override { stop_console(); }
};

}  // namespace

TEST_F(MenusTest, CodesRunTheirProcedure) {
  struct code_case {
    menu_kind menu;
    const char* keys;  // typed at the menu before the final X
    const char* runs;  // code whose procedure runs, "" for none
  };
  // In "15" the 5 is used up as the second key of 1: it must not run code 5, which would show in
  // other_runs.
  const code_case cases[] = {
      {menu_kind::ttg, "1\r", "1\r"},  // Selfloop
      {menu_kind::ttg, "10", "10"},    // Complement
      {menu_kind::ttg, "11", "11"},    // Localize
      {menu_kind::ttg, "15", ""},      // unknown second key
      {menu_kind::ttg, "5", "5"},
      {menu_kind::ttg, "0", "0"},
      {menu_kind::ttg, "p0", "P0"},    // lower case
      {menu_kind::ttg, "h5", "H5"},    // not listed, still there
      {menu_kind::ttg, "fd", "FD"},
      {menu_kind::ttg, "o", ""},       // O does nothing
      {menu_kind::ttg, "z", ""},       // not a menu key: read again
      {menu_kind::atg, "1", "1"},      // Selfloop at once in the ATG menu
      {menu_kind::atg, "se", "SE"},
      {menu_kind::atg, "sa", ""},      // no DAT files in the ATG menu
      {menu_kind::atg, "3", "3"},
  };
  for (const code_case& c : cases) {
    SCOPED_TRACE(std::string(c.menu == menu_kind::ttg ? "TTG " : "ATG ") + c.keys);
    // Lives for one pass of the loop, so the tables are back in their former state before the next
    // case is wired.
    wired_menu wired(c.menu, c.runs);
    // The added x leaves the menu, which is what lets the call below return.
    start_memory_console(std::string(c.keys) + "x");
    EXPECT_NO_THROW(c.menu == menu_kind::ttg ? ttg_menu() : atg_menu());
    stop_console();
    // An empty `runs` begins with the terminating zero, so no run is expected.
    EXPECT_EQ(chosen_runs, c.runs[0] ? 1 : 0);
    EXPECT_EQ(other_runs, 0);
  }
}

TEST_F(MenusTest, UnwiredCodeSaysNotYetAvailable) {
  menu_entry* entry = find_menu_entry(menu_kind::ttg, "2");
  ASSERT_NE(entry, nullptr);
  procedure wired = entry->run;
  // A null procedure is what makes the menu show the message. Of the keys, 2 picks the code, the
  // space answers the message and x leaves.
  entry->run = nullptr;
  start_memory_console("2 x");
  EXPECT_NO_THROW(ttg_menu());
  // Put back before the first ASSERT, which could return from the test with the entry still null.
  entry->run = wired;
  const std::vector<std::string>& screens = memory_screens();
  ASSERT_GE(screens.size(), 2u);
  std::vector<std::string> rows = rows_of(screens[1]);
  EXPECT_EQ(rows[1], "  Not yet available!");
  EXPECT_EQ(rows[2], "  Press a key to continue");
}

TEST_F(MenusTest, OutOfMemoryThrownOutOfADialogKeepsTheSession) {
  menu_entry* entry = find_menu_entry(menu_kind::atg, "4");
  ASSERT_NE(entry, nullptr);
  procedure wired = entry->run;
  // The exception is thrown by hand, so no memory is really used up. run_procedure has to turn it
  // into a message; Enter then dismisses that and x still finds the menu running.
  entry->run = [] { run_procedure([] { throw std::bad_alloc(); }); };
  start_memory_console("4\rx");
  EXPECT_NO_THROW(atg_menu());
  entry->run = wired;
  const std::vector<std::string>& screens = memory_screens();
  ASSERT_GE(screens.size(), 2u);
  EXPECT_EQ(rows_of(screens[1])[16], "Problem too large -- out of memory!");
}

// A in the TTG menu and T in the ATG menu go straight to the other menu.
TEST_F(MenusTest, HandOverBetweenProcedureMenusAndQuit) {
  // Keys against trail: t opens T, a goes to A, t goes back to T, the first x returns to M and the
  // second quits. An M between T and A would mean the hand-over went through the main menu.
  start_memory_console("tatxx");
  EXPECT_NO_THROW(main_loop());
  EXPECT_EQ(menu_trail(), "MTATM");
  EXPECT_EQ(screen_text(), std::string(screen_rows, '\n')) << "Quit clears the screen";
}

TEST_F(MenusTest, ProcedureMenuShowsDirectoryAndFileCount) {
  std::ofstream(dir + "/A.TDS") << "x";
  std::ofstream(dir + "/B.ATS") << "x";
  std::string long_dir = dir + "/" + std::string(60, 'L');
  fs::create_directory(long_dir);  // counts as an entry too
  struct listing_case {
    std::string path;
    menu_kind menu;
    std::string path_row;
    std::string count_row;
  };
  // The long path is shown as its first 3 characters, three dots and its last 52, 58 in all. The
  // count of 3 is the two files plus the long directory.
  const listing_case cases[] = {
      {dir, menu_kind::ttg, "     User directory: " + dir, "     Number files: 3"},
      {dir, menu_kind::atg, "     User directory: " + dir, "     Number files: 3"},
      {long_dir, menu_kind::ttg,
       "     User directory: " + long_dir.substr(0, 3) + "..." + std::string(52, 'L'),
       "     Number files: 0"},
      {dir + "/GONE", menu_kind::ttg, "     User directory: " + dir + "/GONE",
       "     Number files: DIRECTORY NOT SET!"},
  };
  for (const listing_case& c : cases) {
    SCOPED_TRACE(c.path);
    set_user_directory(c.path);
    start_memory_console("x");
    EXPECT_NO_THROW(c.menu == menu_kind::ttg ? ttg_menu() : atg_menu());
    std::vector<std::string> rows = rows_of(memory_screens().at(0));
    // The ATG menu has the path one row lower; in both menus the count stands two rows below the
    // path.
    int path_row = c.menu == menu_kind::ttg ? 21 : 22;
    EXPECT_EQ(rows[path_row], c.path_row);
    EXPECT_EQ(rows[path_row + 2], c.count_row);
    stop_console();
  }
}

TEST_F(MenusTest, IntroPagesForwardBackAndEnds) {
  std::string text = dir + "/intro.txt";
  // A line holding only $ ends a page, and one holding only # comes out as an empty row, as the
  // checks on rows 1 and 2 show.
  std::ofstream(text) << "Page one\n#\nstill one\n$\nPage two\n$\nPage three\n";
  // Enter twice to the last page, where Enter and D do nothing; U back twice
  // to the first page, where U does nothing, so Enter then shows page two;
  // Esc ends.
  start_memory_console("\r\r\rduuu\r\x1b");
  EXPECT_NO_THROW(show_intro_file(text));
  // Keys that do nothing add no screen: of the nine typed, five turn a page, which with the
  // opening page gives six entries.
  std::string firsts;
  for (const std::string& screen : memory_screens()) firsts += rows_of(screen)[0] + "|";
  EXPECT_EQ(firsts, "Page one|Page two|Page three|Page two|Page one|Page two|");
  std::vector<std::string> rows = rows_of(memory_screens()[0]);
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(rows[2], "still one");
  EXPECT_EQ(rows[23], " D=PgDn  U=PgUp  Esc (Return to Main Options)");
}

TEST_F(MenusTest, IntroWithoutFile) {
  start_memory_console("\r");
  // The message names VORKINFO.TXT whatever path was passed in, and waits for Enter.
  EXPECT_NO_THROW(show_intro_file(dir + "/missing.txt"));
  std::vector<std::string> rows = rows_of(memory_screens().at(0));
  EXPECT_EQ(rows[7], "FILE VORKINFO.TXT NOT FOUND!");
  EXPECT_EQ(rows[23], "Press <Enter> to return to VORK Procedures");
}

TEST_F(MenusTest, ResetUserDirectory) {
  std::string other = dir + "/Other";
  fs::create_directory(other);
  struct reset_case {
    const char* name;
    std::string keys;
    std::string expect_path;  // "" when nothing changes
    const char* shown;        // text the last screen holds
  };
  // Enter takes the starred default: yes at the first question, which keeps the directory, and yes
  // at the second, which leads to the path. After a missing directory, the second Enter answers
  // the message.
  const reset_case cases[] = {
      {"Enter keeps the directory", "\r", "", "OK?  (*y/n)"},
      {"no directory yet", "nn ", "", "then restart VORK."},
      {"Esc at the second question", "n\x1b", "", "alternative user directory?"},
      {"Esc at the path", "n\rab\x1b", "", "Enter path for new user directory:"},
      {"missing directory", "n\r" + dir + "/None\r\r", "", "does not exist!"},
      {"relative path shown as typed", "n\rNone\r\r", "", "Directory None does not exist!"},
      {"new directory, letter case kept", "ny" + other + "\r", other, ""},
      // Only N is echoed at the second question; the path stays as typed.
      {"relative path kept as typed", "ny.\r", ".", "directory? (*y/n)\n"},
  };
  for (const reset_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the scratch directory again, since an accepted path replaces the
    // current one.
    set_user_directory(dir);
    // Set so that the saved file must carry the current clock mode, seen as CLOCK 1 below.
    clock_mode = true;
    // Removes what an earlier case saved, so a file found afterwards was written by this one. With
    // no file there, remove just returns false.
    fs::remove(config_path);
    start_memory_console(c.keys);
    EXPECT_NO_THROW(reset_user_directory());
    if (c.expect_path.empty()) {
      EXPECT_EQ(user_dir_path, dir);
      EXPECT_FALSE(fs::exists(config_path));
      EXPECT_NE(memory_screens().back().find(c.shown), std::string::npos);
    } else {
      // An empty `shown` is found in any text, so this checks nothing for the absolute path case.
      EXPECT_NE(memory_screens().back().find(c.shown), std::string::npos);
      EXPECT_EQ(user_dir_path, c.expect_path);
      // user_dir carries a closing slash, while user_dir_path and the saved first line do not: "."
      // gives "./" here and "." in the file.
      EXPECT_EQ(user_dir, c.expect_path + "/");
      std::ifstream ini(config_path);
      std::stringstream content;
      content << ini.rdbuf();
      EXPECT_EQ(content.str(), c.expect_path + "\nCLOCK 1\n");
    }
    stop_console();
  }
  // clock_mode is a global and would otherwise stay set after this test.
  clock_mode = false;
}
