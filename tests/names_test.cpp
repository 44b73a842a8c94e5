// File names: path rule, name prompts, overwrite question and the listing.
#include "shell/names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "shell/console.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;

// A scratch workspace holding the user directory USER and, beside it, a file
// OUT.TDS that no typed name may reach.
class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(root / "USER");
    user_dir_path = (root / "USER").string();
    user_dir = user_dir_path + "/";
    touch(root / "OUT.TDS");
  }
  static void touch(const fs::path& path) { std::ofstream(path) << "x"; }
  void touch_user(const std::string& name) { touch(root / "USER" / name); }

  temp_dir scratch{"vork_names_"};
  fs::path root = scratch.path;
};

TEST_F(NamesTest, PathRule) {
  EXPECT_EQ(file_path("PLANT", ".tds"), user_dir + "PLANT.TDS");
  EXPECT_EQ(file_path("  PLANT", ".TDS"), user_dir + "PLANT.TDS");
  EXPECT_EQ(file_path("   PLANT", ".TDS"), user_dir + " PLANT.TDS");
  EXPECT_EQ(bare_name("  A B"), "A B");
}

struct ask_case {
  const char* rule;
  name_mode mode;
  std::string keys;
  int result;          // -1 when the keys run out
  std::string name;    // name out
  std::string file;    // file of the path out, in USER
};

TEST_F(NamesTest, AskFileName) {
  touch_user("PLANT.TDS");
  touch_user("RES.TDS");
  fs::create_directory(root / "USER" / "SUB.TDS");
  const ask_case cases[] = {
      {"typed lower case", name_mode::existing, "plant\r", 0, "PLANT", "PLANT.TDS"},
      {"two leading blanks", name_mode::existing, "  plant\r", 0, "  PLANT", "PLANT.TDS"},
      {"missing asks again", name_mode::existing, "nope\rplant\r", 0, "PLANT", "PLANT.TDS"},
      {"slash never leaves", name_mode::existing, "../out\r", -1, "", ""},
      {"directory is no operand", name_mode::existing, "sub\r", -1, "", ""},
      {"Esc cancels", name_mode::existing, "pl\x1b", 1, "", ""},
      {"new name", name_mode::new_file, "fresh\r", 0, "FRESH", "FRESH.TDS"},
      {"Enter overwrites", name_mode::new_file, "res\r\r", 0, "RES", "RES.TDS"},
      {"y overwrites", name_mode::new_file, "res\ry", 0, "RES", "RES.TDS"},
      {"n asks another", name_mode::new_file, "res\rnfresh\r", 0, "FRESH", "FRESH.TDS"},
      {"other key asks another", name_mode::new_file, "res\rqres\rY", 0, "RES", "RES.TDS"},
      {"Esc at the question", name_mode::new_file, "res\r\x1b", 1, "", ""},
      {"slash asks again", name_mode::new_file, "../out\rfresh\r", 0, "FRESH", "FRESH.TDS"},
  };
  for (const auto& c : cases) {
    start_memory_console(c.keys);
    std::string path = "unchanged", name = "old";
    int result = -1;
    try {
      result = ask_file_name(path, ".tds", "Enter name:  ", name, c.mode);
    } catch (const console_end_of_input&) {
    }
    EXPECT_EQ(result, c.result) << c.rule;
    EXPECT_EQ(name, c.name) << c.rule;
    EXPECT_EQ(path, c.file.empty() ? "unchanged" : user_dir + c.file) << c.rule;
  }
}

TEST_F(NamesTest, MessagesAsShown) {
  touch_user("RES.TDS");
  start_memory_console("nope\r");
  std::string path, name;
  EXPECT_THROW(ask_file_name(path, ".TDS", "Name:  ", name, name_mode::existing),
               console_end_of_input);
  EXPECT_EQ(screen_row(0), "Name:  NOPE");
  EXPECT_EQ(screen_row(2), "Filename NOPE not in directory!");
  EXPECT_EQ(screen_row(4), "Name:");
  start_memory_console("res\rn");
  EXPECT_THROW(ask_file_name(path, ".TDS", "Name:  ", name, name_mode::new_file),
               console_end_of_input);
  EXPECT_EQ(screen_row(2), "Filename RES already exists.  OK to overwrite?  (*y/n)  n");
  EXPECT_EQ(screen_row(4), "Name:");
}

TEST_F(NamesTest, PromptAtBottomClearsScreen) {
  start_memory_console("a");
  set_cursor(1, 24);
  put_text("old text");
  std::string path, name;
  EXPECT_THROW(ask_file_name(path, ".TDS", "Name:  ", name, name_mode::new_file),
               console_end_of_input);
  EXPECT_EQ(screen_row(1), "Name:  A");
  EXPECT_EQ(screen_row(23), "Press <ESC> to cancel");
}

TEST_F(NamesTest, AskKeptName) {
  touch_user("RES.TDS");
  struct kept_case {
    const char* rule;
    std::string kept;
    std::string keys;
    int result;
    std::string name;
  } cases[] = {
      {"free name, no question", "FRESH", "", 0, "FRESH"},
      {"Enter overwrites", "RES", "\r", 0, "RES"},
      {"n asks another", "RES", "nnew\r", 0, "NEW"},
      {"Esc cancels", "RES", "\x1b", 1, "RES"},
      {"Esc at the prompt", "RES", "n\x1b", 1, "RES"},
  };
  for (const auto& c : cases) {
    start_memory_console(c.keys);
    name_slot slot{c.kept, ""};
    EXPECT_EQ(ask_kept_name(slot, ".TDS", "Name:  "), c.result) << c.rule;
    EXPECT_EQ(slot.name, c.name) << c.rule;
    EXPECT_EQ(slot.path, c.result == 0 ? user_dir + c.name + ".TDS" : "") << c.rule;
  }
}

TEST_F(NamesTest, ListDirectory) {
  touch_user("b");
  touch_user("B");
  touch_user(".hidden");
  fs::create_directory(root / "USER" / "A");
  std::vector<dir_entry> entries;
  ASSERT_EQ(list_directory(user_dir_path, entries), 4);
  const char* names[] = {".hidden", "A", "B", "b"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(entries[i].name, names[i]);
  EXPECT_TRUE(entries[1].is_directory);
  EXPECT_FALSE(entries[2].is_directory);
  EXPECT_EQ(list_directory((root / "none").string(), entries), -1);
}

// The listing after `keys`, which end inside it.
std::string listing_after(const std::string& keys) {
  start_memory_console(keys);
  EXPECT_THROW(show_directory(), console_end_of_input);
  return screen_text();
}

TEST_F(NamesTest, ListingPages) {
  for (int i = 0; i < 58; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "F%02d", i);
    touch_user(name);
  }
  fs::create_directory(root / "USER" / "F00D");
  // 59 entries now: F00, [F00D], F01 ... F57.
  std::string first = listing_after("");
  EXPECT_EQ(screen_row(0), "FILES IN: " + user_dir_path);
  EXPECT_EQ(screen_row(3).substr(0, 32), "F00                       [F00D]");
  EXPECT_EQ(screen_row(21).substr(52), "F55");
  EXPECT_EQ(screen_row(22), "");
  EXPECT_EQ(screen_row(23), "D=PgDn  U=PgUp  Esc (Exit Directory)");
  listing_after("d");
  EXPECT_EQ(screen_row(3).substr(0, 29), "F56                       F57");
  EXPECT_EQ(screen_row(4), "");
  std::string second = listing_after("\r");
  EXPECT_EQ(listing_after("\rx"), second);  // other keys ignored
  EXPECT_EQ(listing_after("\rDU"), first);         // D ignored at the end; U back to page 1
  EXPECT_EQ(listing_after("DUU"), first);          // no page before the first
  start_memory_console("D\x1b");
  show_directory();  // Esc leaves at once
  EXPECT_EQ(memory_screens().size(), 2u);
  start_memory_console("D\r");
  show_directory();  // Enter ends the last page
}

// A full last page still pages: Enter shows an empty page, whose end-mode
// prompt ignores D and ends with Enter.
TEST_F(NamesTest, ListingOfExactlyOnePage) {
  for (int i = 0; i < 57; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "F%02d", i);
    touch_user(name);
  }
  std::string first = listing_after("");
  listing_after("D");
  EXPECT_EQ(screen_row(0), "FILES IN: " + user_dir_path);
  EXPECT_EQ(screen_row(3), "");
  EXPECT_EQ(listing_after("DDU"), first);
  start_memory_console("DD\r");
  show_directory();
}

TEST_F(NamesTest, ListingEmptyAndMissing) {
  listing_after("x");
  EXPECT_EQ(screen_row(7), "NO FILES IN " + user_dir_path);
  EXPECT_EQ(screen_row(23), "Press <Enter> to return to VORK Procedures");
  start_memory_console("x\r");
  show_directory();
  user_dir_path = (root / "gone").string();
  listing_after("D");
  EXPECT_EQ(screen_row(3), "");
  EXPECT_EQ(screen_row(23), "D=PgDn  U=PgUp  Esc (Exit Directory)");
}

// After a declined overwrite the new name is asked in place, and a taken
// name brings the question on the very next line.
TEST_F(NamesTest, KeptNameAskedInPlace) {
  touch_user("RES.TDS");
  start_memory_console("nres\r");
  name_slot slot{"RES", ""};
  EXPECT_THROW(ask_kept_name(slot, ".TDS", "Name:  "), console_end_of_input);
  EXPECT_EQ(screen_row(1), "Filename RES already exists.  OK to overwrite?  (*y/n)  n");
  EXPECT_EQ(screen_row(3), "Name:  RES");
  // The field ends its line, as every prompt does; the question follows
  // after one empty line, as it does after the first prompt.
  EXPECT_EQ(screen_row(4), "");
  EXPECT_EQ(screen_row(5), "Filename RES already exists.  OK to overwrite?  (*y/n)");
}

}  // namespace
