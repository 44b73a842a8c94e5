// A dot that does not end: its wait shows as progress, Esc stops it, and a
// terminating signal ends it with VORK, leaving no process and no temporary.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/programs.h"
#include "shell/procedures.h"
#include "store/progress.h"
#include "tests/output_util.h"
#include "tests/session_util.h"
#include "tests/user_dir_fixture.h"

namespace fs = std::filesystem;

namespace {

// A dot that tells its process id and sleeps: `exec` keeps the id.
void write_sleeping_dot(const temp_dir& bin) {
  write_text(bin.file("dot"), "#!/bin/sh\necho $$ > '" + bin.file("pid") + "'\nexec /bin/sleep 30\n");
  fs::permissions(bin.file("dot"), fs::perms::owner_all);
}

// The process id the stub wrote, once it has written it (0 after 10 s).
pid_t stub_pid(const temp_dir& bin) {
  for (int i = 0; i < 1000; ++i) {
    const std::string text = read_text(bin.file("pid"));
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stoi(text));
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return 0;
}

bool gone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

// Names in `dir` made by the writers' temporary files.
std::vector<std::string> temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : dir_names(dir))
    if (name.find(".vork-tmp.") != std::string::npos) found.push_back(name);
  return found;
}

// Stops once the stub has told its process id.
std::vector<progress_point> points_seen;
std::string pid_file;
void stop_once_started(const progress_point& point) {
  points_seen.push_back(point);
  const std::string text = read_text(pid_file);
  if (!text.empty() && text.back() == '\n') throw computation_stopped();
}

}  // namespace

// The wait reports as dot's progress; a stop ends dot before it goes on.
TEST(DotWait, WaitReportsProgressAndAStopEndsTheProgram) {
  temp_dir bin("vork_bin_");
  write_sleeping_dot(bin);
  points_seen.clear();
  pid_file = bin.file("pid");
  progress_sink sink{stop_once_started};
  int error = 0;
  {
    const progress_scope progress(sink);
    EXPECT_THROW(run_program(bin.file("dot"), {}, bin.path, error), computation_stopped);
  }
  ASSERT_FALSE(points_seen.empty());
  EXPECT_STREQ(points_seen[0].operation, "dot");
  EXPECT_STREQ(points_seen[0].phase, "running for %s s");
  EXPECT_EQ(points_seen[0].count, 0u);
  const pid_t pid = stub_pid(bin);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(gone(pid));  // ended and reaped
}

struct DotStopTest : user_dir_test {};

// Esc at a terminal while dot runs offers the stop; y ends dot, removes the
// description and the picture's temporary, and keeps the old picture.
TEST_F(DotStopTest, EscStopsASleepingDotAndKeepsTheOldPicture) {
  ASSERT_GT(write_tds(make_tds(2, {{0, 1, 1}}, {1}), 0, user_dir + "P"), 0);
  write_text("P.JPG", "old picture");
  temp_dir bin("vork_bin_");
  write_sleeping_dot(bin);
  path_override path(bin.path);
  // Esc is looked for once dot has had the time to start.
  set_progress_timing(std::chrono::milliseconds(300), std::chrono::milliseconds(0));
  start_memory_console("P\r\r\x1by\r");
  memory_console_as_terminal(true);
  const auto started = std::chrono::steady_clock::now();
  convert_tds_procedure();
  set_progress_timing(std::chrono::milliseconds(1000), std::chrono::milliseconds(250));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(ever_shown("Stop the computation? (y/*n)"));
  EXPECT_TRUE(ever_shown("Computation stopped.\ndot was ended; the old picture P.JPG is kept.\n"));
  const pid_t pid = stub_pid(bin);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(gone(pid));
  EXPECT_EQ(read_text("P.JPG"), "old picture");
  EXPECT_EQ(dir_names(dir), (std::vector<std::string>{"P.JPG", "P.TDS"}));
}

// SIGINT, SIGTERM and SIGHUP during dot: VORK ends by the signal, dot with
// it, and neither the description nor the picture's temporary stays.
TEST(DotSignals, EachTerminatingSignalEndsDotAndLeavesNoTemporary) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    temp_dir dir("vork_session_");
    const std::string user = user_with_samples(dir, {});
    ASSERT_GT(write_tds(make_tds(2, {{0, 1, 1}}, {1}), 0, user + "/P"), 0);
    temp_dir bin("vork_bin_");
    write_sleeping_dot(bin);
    fs::copy_file(VORK_BINARY, dir.file("vork"));
    write_text(dir.file("keys"), " tcep\r\r\rxx");
    const std::string path = bin.path + ":/usr/bin:/bin";
    const pid_t vork = fork();
    ASSERT_GE(vork, 0);
    if (vork == 0) {
      if (chdir(dir.path.c_str()) != 0) _exit(100);
      const int in = open("keys", O_RDONLY), out = open("out", O_WRONLY | O_CREAT, 0600);
      if (in < 0 || out < 0) _exit(101);
      dup2(in, 0);
      dup2(out, 1);
      dup2(out, 2);
      setenv("PATH", path.c_str(), 1);
      execl("./vork", "./vork", static_cast<char*>(nullptr));
      _exit(102);
    }
    const pid_t dot = stub_pid(bin);
    ASSERT_GT(dot, 0) << read_text(dir.file("out"));
    EXPECT_EQ(temporaries(user).size(), 2u);  // the description and the picture
    ASSERT_EQ(kill(vork, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(vork, &status, 0), vork);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(gone(dot));
    EXPECT_EQ(temporaries(user), std::vector<std::string>{});
    EXPECT_EQ(dir_names(user), std::vector<std::string>{"P.TDS"});
  }
}
