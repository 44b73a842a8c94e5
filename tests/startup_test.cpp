// Start-up configuration: vork.ini, the default user directory, the clock mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/config.h"
#include "shell/console.h"
#include "shell/menus.h"
#include "shell/names.h"
#include "shell/startup.h"
#include "tests/session_util.h"

namespace fs = std::filesystem;

namespace {

// Checks how the start-up configuration is read, replaced by defaults and written back. The
// fixture gives each test a scratch directory and resets the clock mode, the bell and the user
// directory, which are globals shared by the whole process. Two of the tests load a vork.ini from
// the scratch directory and compare the globals and the file text. The headless ones feed keys to
// a copy of the binary and look at its exit status and output.
std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read back at once.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct StartupTest : ::testing::Test {
  // Must stay above dir: members are initialised in declaration order, and dir reads scratch.path.
  temp_dir scratch{"vork_startup_"};
  std::string dir = scratch.path;
  std::string ini;
  void SetUp() override {
    ini = dir + "/vork.ini";
    clock_mode = false;
    bell_on = false;
    user_dir_path.clear();
    user_dir.clear();
  }
  // An On left behind by a test would otherwise carry over to tests outside this fixture.
  void TearDown() override { clock_mode = false; }
};

}  // namespace

TEST_F(StartupTest, ConfigurationCases) {
  struct start_case {
    const char* name;
    bool has_ini;
    bool directory_exists;
    const char* clock_line;
    bool expect_clock;
    bool expect_default;
    const char* written;  // the CLOCK value written back
  };
  const start_case cases[] = {
      {"no vork.ini: default directory, CLOCK 0", false, false, "", false, true, "0"},
      {"existing directory, CLOCK 1", true, true, "CLOCK 1", true, false, "1"},
      {"vanished directory keeps the CLOCK value", true, false, "CLOCK 1", true, true, "1"},
      {"a line that is not CLOCK is ignored", true, true, "TICK 1", false, false, "0"},
      {"any nonzero CLOCK is on and kept", true, true, "CLOCK 5", true, false, "5"},
  };
  for (const start_case& c : cases) {
    SCOPED_TRACE(c.name);
    clock_mode = false;
    // The previous row's load wrote this file, and a row without has_ini must start with none.
    fs::remove(ini);
    std::string named = dir + "/Work Dir";  // letter case and blanks are kept
    fs::remove_all(named);
    if (c.directory_exists) fs::create_directory(named);
    if (c.has_ini) write_file(ini, named + "\n" + c.clock_line + "\n");

    load_configuration(ini, dir);

    std::string expected_path = c.expect_default ? dir + "/USER" : named;
    EXPECT_EQ(user_dir_path, expected_path);
    EXPECT_EQ(user_dir, expected_path + "/");
    EXPECT_EQ(clock_mode, c.expect_clock);
    // The file is rewritten in each row: TICK 1 gives way to CLOCK 0, while CLOCK 5 keeps its 5.
    EXPECT_EQ(read_file(ini),
              expected_path + "\nCLOCK " + c.written + "\n");
  }
  EXPECT_FALSE(fs::exists(dir + "/USER")) << "the default directory is not created";
}

TEST_F(StartupTest, ConfigFileLiesBesideTheProgram) {
  std::string program = program_directory();
  ASSERT_FALSE(program.empty());
  // The program's own directory wins over the one passed in.
  EXPECT_EQ(config_file_path(dir), program + "/vork.ini");
  EXPECT_TRUE(fs::exists(program + "/vork_tests"));
}

// The clock mode shows at once in the main menu but reaches vork.ini only at
// the next start or reset of the user directory; once toggled it is 0 or 1.
TEST_F(StartupTest, ClockToggleShowsButDoesNotRewriteIni) {
  write_file(ini, dir + "\nCLOCK 5\n");
  load_configuration(ini, dir);
  // Any write main_loop made through config_path would then land in the file compared below.
  config_path = ini;
  std::string before = read_file(ini);

  start_memory_console("ccX");
  EXPECT_NO_THROW(main_loop());
  stop_console();

  const std::vector<std::string>& screens = memory_screens();
  ASSERT_GE(screens.size(), 3u);
  EXPECT_NE(screens[0].find("C:  Clocking mode (On)"), std::string::npos);
  EXPECT_NE(screens[1].find("C:  Clocking mode (Off)"), std::string::npos);
  EXPECT_NE(screens[2].find("C:  Clocking mode (On)"), std::string::npos);
  EXPECT_TRUE(clock_mode);
  EXPECT_EQ(read_file(ini), before);
  // Toggling off and on has lost the 5 from the file, so 1 is written.
  write_configuration(ini);
  EXPECT_EQ(read_file(ini), dir + "\nCLOCK 1\n");
}

// Whole program, headless (tests/session_util.h): each test runs a copy of
// the binary in its own directory, since vork.ini lies beside the binary.

TEST_F(StartupTest, HeadlessQuitWritesScreensAndIni) {
  // The blank leaves the splash screen and X quits the menu, hence two screens.
  session run = run_session(dir, " X");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(occurrences(run.out, "\n\f\n"), 2);
  std::size_t splash = run.out.find("VORK 2016.07.01");
  std::size_t menu = run.out.find("PROGRAM VORK");
  ASSERT_NE(splash, std::string::npos);
  ASSERT_NE(menu, std::string::npos);
  EXPECT_LT(splash, run.out.find('\f'));
  EXPECT_GT(menu, run.out.find('\f'));
  EXPECT_EQ(run.out.substr(run.out.size() - 3), "\n\f\n");
  // vork.ini is expected to hold the path with symbolic links resolved.
  std::string cwd = fs::canonical(dir).string();
  EXPECT_EQ(read_file(dir + "/vork.ini"), cwd + "/USER\nCLOCK 0\n");
}

TEST_F(StartupTest, HeadlessEndOfInputExitsWithTwo) {
  session run = run_session(dir, " ");
  EXPECT_EQ(run.status, 2);
  // On a shorter text size() - 19 would wrap around and substr would throw, so the length is
  // asserted first.
  ASSERT_GE(run.err.size(), 19u);
  EXPECT_EQ(run.err.substr(run.err.size() - 19), "vork: end of input\n");
  EXPECT_NE(run.out.find("PROGRAM VORK"), std::string::npos);
}
