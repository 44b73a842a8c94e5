// A hostile machine: special files where files are expected, a log or a
// result that cannot be written, a file-size limit, sessions started
// together, control bytes in the configured path. Each case starts from
// valid files, and no file of the user is lost or replaced.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/procedures.h"
#include "store/io_desff.h"
#include "tests/session_util.h"
#include "tests/user_dir_fixture.h"

namespace {

namespace fs = std::filesystem;

struct HostileMachine : user_dir_test {
  void put_tds(const std::string& name, const tds& automaton) const {
    ASSERT_GT(write_tds(automaton, 0, user_dir + name), 0);
  }
  // Two machines whose Sync C has 4 states.
  void put_machines() const {
    put_tds("A", make_tds(2, {{0, 1, 1}, {1, 2, 0}}, {0}));
    put_tds("B", make_tds(2, {{0, 3, 1}, {1, 4, 0}}, {0}));
  }
};

// The file-size limit of this process for one call; a write past it fails
// with EFBIG (the signal is ignored here, as in the program).
void with_file_limit(rlim_t bytes, const std::function<void()>& body) {
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = before;
  limited.rlim_cur = bytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  body();
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
}

std::vector<std::string> leftovers(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().find(".vork-tmp.") != std::string::npos)
      names.push_back(entry.path().filename().string());
  return names;
}

TEST_F(HostileMachine, EachFindingHandledWithNoUserFileLost) {
  struct finding {
    const char* name;
    std::function<void()> setup;
    void (*procedure)();
    std::string keys;
    rlim_t file_limit;  // 0: none
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
    std::string makeit;  // expected log afterwards ("-": not a regular file)
  };
  const std::string old_log = std::string(1000, 'x') + "\n\n";
  const std::vector<finding> findings = {
      {"Show of a text file that is a FIFO",
       [&] { ASSERT_EQ(mkfifo((user_dir + "F.TXT").c_str(), 0600), 0); },
       show_txt_procedure, "F\r\r", 0, {"Press <Enter> to return"}, {}, "-"},
      {"Show of a text file linked to /dev/zero",
       [&] { fs::create_symlink("/dev/zero", user_dir + "Z.TXT"); },
       show_txt_procedure, "Z\r\r", 0, {"Press <Enter> to return"}, {}, "-"},
      {"MAKEIT.TXT a FIFO: the procedure ends, the record is not logged",
       [&] { ASSERT_EQ(mkfifo((user_dir + "MAKEIT.TXT").c_str(), 0600), 0); },
       sync_procedure, "A\rB\rC\r\r", 0,
       {"MAKEIT.TXT cannot be written (not a regular file): the record of C was not\nlogged."}, {}, "-"},
      {"MAKEIT.TXT a directory",
       [&] { fs::create_directory(user_dir + "MAKEIT.TXT"); },
       meet_procedure, "A\rB\rC\r\r", 0,
       {"MAKEIT.TXT cannot be written (Is a directory): the record of C was not logged."}, {}, "-"},
      {"MAKEIT.TXT linked to /dev/full",
       [&] { fs::create_symlink("/dev/full", user_dir + "MAKEIT.TXT"); },
       nonconflict_procedure, "A\rB\r\r", 0,
       {"MAKEIT.TXT cannot be written (not a regular file): the record of\nNonconflict(A,B) was not logged."},
       {}, "-"},
      {"A result past the file-size limit",
       [&] { write_text("MAKEIT.TXT", old_log); }, sync_procedure,
       "A\rB\rC\r\r", 64, {"C was not filed: File too large."}, {"Events blocked in C"}, old_log},
      {"A record past the file-size limit is not appended in part",
       [&] { write_text("MAKEIT.TXT", old_log); }, meet_procedure,
       "A\rB\rC\r\r", old_log.size() + 10,
       {"MAKEIT.TXT cannot be written (File too large): the record of C was not logged."}, {}, old_log},
  };
  for (const finding& f : findings) {
    SCOPED_TRACE(f.name);
    fs::remove_all(dir);
    fs::create_directory(dir);
    put_machines();
    f.setup();
    const auto before_a = read_bytes(user_dir + "A.TDS");
    if (f.file_limit > 0) {
      with_file_limit(f.file_limit, [&] { run(f.procedure, f.keys); });
    } else {
      run(f.procedure, f.keys);
    }
    stop_console();
    for (const std::string& text : f.shown) EXPECT_TRUE(ever_shown(text)) << text << "\n" << screen_text();
    for (const std::string& text : f.not_shown) EXPECT_FALSE(ever_shown(text)) << text;
    if (f.makeit != "-") {
      EXPECT_EQ(makeit(), f.makeit);
    }
    EXPECT_EQ(read_bytes(user_dir + "A.TDS"), before_a);
    EXPECT_TRUE(leftovers(dir).empty());
  }
}

TEST_F(HostileMachine, TimedGraphStopsPastTheFileLimit) {
  // One ATG state with seven selfloops, each of bounds [1, 8]: every
  // combination of the seven timers is reachable, far more than a file
  // holds; the construction stops at the limit instead of filling memory.
  ads a;
  a.states = make_states(1, {{0, 1, 0}, {0, 3, 0}, {0, 5, 0}, {0, 7, 0}, {0, 9, 0}, {0, 11, 0}, {0, 13, 0}}, {0});
  for (uint16_t e : {1, 3, 5, 7, 9, 11, 13}) a.bounds.push_back({e, 1, 8, 0});
  ASSERT_GT(write_ads(a, 0, user_dir + "G"), 0);
  run(timed_graph_procedure, "G\r\r\r\r");
  EXPECT_TRUE(ever_shown("G has more than 2097152 states; a file holds at most 2097152."));
  EXPECT_TRUE(ever_shown("G was not filed."));
  EXPECT_FALSE(exists("G.TDS"));
  EXPECT_FALSE(exists("MAKEIT.TXT"));
}

TEST_F(HostileMachine, IsomorphOfNondeterministicCopies) {
  // States 1 and 2 trade numbers in an automaton with two transitions of
  // one label out of state 1.
  put_tds("N", make_tds(3, {{0, 1, 1}, {1, 2, 1}, {1, 2, 2}, {2, 1, 0}, {2, 2, 2}}));
  put_tds("M", make_tds(3, {{0, 1, 2}, {2, 2, 2}, {2, 2, 1}, {1, 1, 0}, {1, 2, 1}}));
  run(isomorph_tds_procedure, "N\rM\r\r");
  EXPECT_TRUE(ever_shown("N and M are isomorphic, under state correspondence"));
  EXPECT_TRUE(ever_shown("[     1,     2 ]    [     2,     1 ]"));
  EXPECT_EQ(makeit(), "true = Isomorph(M,N;[[1,2],[2,1]])\n\n");
}

// ------------------------------------------------------------- sessions

// A result past the file-size limit of the whole program: the write fails
// and is said, the program goes on and ends normally.
TEST(HostileSession, FileSizeLimitIsReportedNotFatal) {
  temp_dir dir;
  const std::string user = dir.file("USER");
  fs::create_directory(user);
  ASSERT_GT(write_tds(make_tds(2, {{0, 1, 1}, {1, 2, 0}}, {0}), 0, user + "/A"), 0);
  ASSERT_GT(write_tds(make_tds(2, {{0, 3, 1}, {1, 4, 0}}, {0}), 0, user + "/B"), 0);
  // The screens and messages go through a pipe, which the limit spares.
  fs::copy_file(VORK_BINARY, dir.file("vork"));
  write_text(dir.file("keys"), " t3a\rb\rc\r\rxx");
  const std::string command =
      "cd '" + dir.path + "' && (ulimit -f 0; ./vork <keys 2>&1; echo \"status $?\") | cat >out";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string out = read_text(dir.file("out"));
  EXPECT_NE(out.find("C was not filed: File too large."), std::string::npos);
  EXPECT_NE(out.find("status 0\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(user + "/C.TDS"));
  EXPECT_TRUE(leftovers(user).empty());
}

// Control bytes in the configured path never reach the screen or stderr.
TEST(HostileSession, ControlBytesOfThePathAreFiltered) {
  temp_dir dir;
  const std::string user = dir.file("US\x1b[2JER");
  fs::create_directory(user);
  write_text(dir.file("vork.ini"), user + "\nCLOCK 0\n");
  ASSERT_EQ(mkfifo((user + "/F.TXT").c_str(), 0600), 0);
  session run = run_session(dir.path, " tsxf\r\rxx");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("Could not open file: "), std::string::npos);
  EXPECT_NE(run.out.find("US?[2JER"), std::string::npos);
  for (const std::string* text : {&run.out, &run.err})
    for (char c : *text) EXPECT_TRUE(c == '\n' || c == '\f' || (c >= 32 && c <= 126)) << static_cast<int>(c);
}

// Four sessions started together from one program directory, twenty times:
// each uses the configured user directory, and vork.ini stays as it was.
TEST(HostileSession, SessionsStartedTogetherKeepTheConfiguredDirectory) {
  temp_dir dir;
  const std::string configured = dir.file("CONFIGURED");
  fs::create_directory(configured);
  const std::string ini = configured + "\nCLOCK 0\n";
  write_text(dir.file("vork.ini"), ini);
  fs::copy_file(VORK_BINARY, dir.file("vork"));
  write_text(dir.file("keys"), " txx");
  for (int round = 0; round < 20; ++round) {
    std::string command = "cd '" + dir.path + "' && (";
    for (int k = 0; k < 4; ++k)
      command += "./vork <keys >out" + std::to_string(k) + " 2>err" + std::to_string(k) + " & ";
    command += "wait)";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (int k = 0; k < 4; ++k) {
      const std::string out = read_text(dir.file("out" + std::to_string(k)));
      EXPECT_NE(out.find("User directory: " + configured), std::string::npos) << "round " << round;
    }
    EXPECT_EQ(read_text(dir.file("vork.ini")), ini) << "round " << round;
  }
  EXPECT_FALSE(fs::exists(dir.file("USER")));
}

}  // namespace
