// Hostile and unusual files, shared user directories and killed runs: each
// is refused or handled, and no file of the user is lost or replaced.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shell/procedures.h"
#include "store/io_desff.h"
#include "tests/session_util.h"
#include "tests/user_dir_fixture.h"

namespace fs = std::filesystem;

namespace {

class HostileFiles : public user_dir_test {
 protected:
  void put_tds(const std::string& name, const tds& automaton, int32_t code = 0) const {
    ASSERT_GT(write_tds(automaton, code, user_dir + name), 0);
  }
};

tds two_choices() {
  tds t;
  t.states.resize(2);
  t.states[0].trans = {{1, 1}, {0, 3}};
  t.states[1].trans = {{0, 2}};
  t.states[1].status = marked_flag;
  return t;
}

std::string ats(const std::string& name) {
  return "# VORK ATS Template\n\n" + name +
         "\n\nState size (State set will be (0,1....,size-1)):\n2\n\nMarker states:\n0\n\n"
         "Vocal states:\n\nTransitions:\n0 1 1\n\nForcible events:\n";
}

// Control data renamed to .TDS: the computing procedures refuse it before
// anything is written, so an R.DAT of the user is never replaced.
TEST_F(HostileFiles, ControlDataUnderAnAutomatonNameIsRefused) {
  put_tds("D", two_choices(), -1);
  fs::rename(user_dir + "D.DAT", user_dir + "D.TDS");
  put_tds("R", two_choices(), -1);
  const std::string users_dat = read_text("R.DAT");
  struct procedure_case {
    const char* name;
    void (*run)();
    std::string keys;
  };
  const std::vector<procedure_case> cases = {
      {"Trim", trim_tds_procedure, "D\ryR\r\r"},
      {"Recode", recode_tds_procedure, "D\rR\r\r"},
      {"Sync", sync_procedure, "D\rD\rR\r\r"},
      {"Meet", meet_procedure, "D\rD\rR\r\r"},
      {"Supcon", supcon_procedure, "D\rD\rR\r\r"},
  };
  for (const procedure_case& c : cases) {
    SCOPED_TRACE(c.name);
    run(c.run, c.keys);
    EXPECT_TRUE(ever_shown("This is a DAT file."));
    EXPECT_EQ(read_text("R.DAT"), users_dat);
    EXPECT_FALSE(exists("R.TDS"));
    EXPECT_FALSE(exists("MAKEIT.TXT"));
  }
}

// Transition lists stored in descending order read as the sorted automaton,
// so the products are those of the automaton the file means.
TEST_F(HostileFiles, ListsStoredOutOfOrderGiveTheRightProduct) {
  put_tds("G", two_choices());
  put_tds("H", two_choices());
  std::vector<unsigned char> bytes = read_bytes(user_dir + "G.TDS");
  // After the marked state 1 and the list's end: state 0, its count, then
  // its two transition words at byte 71.
  std::swap_ranges(bytes.begin() + 71, bytes.begin() + 75, bytes.begin() + 75);
  write_bytes(user_dir + "G.TDS", bytes);
  run(sync_procedure, "G\rG\rS1\r\r");
  run(sync_procedure, "H\rH\rS2\r\r");
  run(meet_procedure, "G\rH\rM1\r\r");
  run(meet_procedure, "H\rH\rM2\r\r");
  EXPECT_EQ(read_bytes(user_dir + "S1.TDS"), read_bytes(user_dir + "S2.TDS"));
  EXPECT_EQ(read_bytes(user_dir + "M1.TDS"), read_bytes(user_dir + "M2.TDS"));
  EXPECT_EQ(read_text("MAKEIT.TXT").find("(0,0)"), std::string::npos);
}

// A few bytes declaring 2^26 states: refused at once with the reader's message.
TEST_F(HostileFiles, HugeStateCountIsRefusedAtOnce) {
  put_tds("G", two_choices());
  std::vector<unsigned char> bytes = read_bytes(user_dir + "G.TDS");
  bytes[49] = 0, bytes[50] = 0, bytes[51] = 0, bytes[52] = 4;  // 2^26
  write_bytes(user_dir + "G.TDS", bytes);
  const auto start = std::chrono::steady_clock::now();
  ::testing::internal::CaptureStderr();
  run(trim_tds_procedure, "G\ryT\r\r");
  ::testing::internal::GetCapturedStderr();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(exists("T.TDS"));
  EXPECT_FALSE(exists("MAKEIT.TXT"));
  EXPECT_EQ(read_bytes(user_dir + "G.TDS"), bytes);
}

// A FIFO and a link to a device under a template name: FD reports them as
// failures and files the rest, without blocking or spinning.
TEST_F(HostileFiles, SpecialFilesAsTemplatesAreFailures) {
  write_text("GOOD.ATS", ats("GOOD"));
  ASSERT_EQ(::mkfifo((user_dir + "X.ATS").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", user_dir + "Z.ATS");
  run(file_ats_procedure, "2\r\r");
  EXPECT_TRUE(ever_shown("Number of successful filings is: 1"));
  EXPECT_TRUE(ever_shown("X.ATS"));
  EXPECT_TRUE(ever_shown("Z.ATS"));
  EXPECT_TRUE(exists("GOOD.TDS"));
  EXPECT_FALSE(exists("X.TDS"));
  EXPECT_FALSE(exists("Z.TDS"));
}

// --- Through the binary ------------------------------------------------------

struct child {
  pid_t pid = -1;
};

// Starts a copy of the binary in `dir` (USER below it) with `keys` on its
// standard input; output and errors go to files.
child start_vork(const std::string& dir, const std::string& name, const std::string& keys) {
  write_text(dir + "/" + name + ".keys", keys);
  child c;
  // freopen flushes what the child inherited unwritten: flush it here once.
  std::fflush(nullptr);
  c.pid = ::fork();
  if (c.pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    std::string in = name + ".keys", out = name + ".out", err = name + ".err";
    if (!std::freopen(in.c_str(), "r", stdin) || !std::freopen(out.c_str(), "w", stdout) ||
        !std::freopen(err.c_str(), "w", stderr))
      ::_exit(127);
    ::execl("./vork", "vork", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return c;
}

int wait_status(const child& c) {
  int raw = 0;
  ::waitpid(c.pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

std::string prepared_dir(const temp_dir& dir) {
  fs::copy_file(VORK_BINARY, dir.file("vork"), fs::copy_options::overwrite_existing);
  fs::create_directory(dir.file("USER"));
  return dir.file("USER");
}

// A record as the log wraps it: lines broken before column 75, continued
// after the indent.
std::string wrapped(const std::string& text, std::size_t indent) {
  std::string out;
  std::size_t count = 0;
  for (char c : text) {
    ++count;
    if (c == '\n') {
      count = 0;
    } else if (count >= 75) {
      out += '\n' + std::string(indent, ' ');
      count = indent + 1;
    }
    out += c;
  }
  return out;
}


// Two sessions filing templates into one user directory at the same time:
// every record of both is in the log once, whole.
TEST(SharedUserDirectory, ConcurrentSessionsKeepEveryRecordWhole) {
  temp_dir dir;
  const std::string user = prepared_dir(dir);
  constexpr int templates = 200;
  for (int i = 0; i < templates; ++i) {
    std::string n = std::to_string(i);
    n.insert(n.begin(), 'T');  // GCC 12 warns falsely (-Wrestrict) on "T" + string
    write_text(user + "/" + n + ".ATS", ats(n));
    write_text(user + "/" + n + ".AAS",
               "# VORK AAS Template\n\n" + n +
                   "\n\nState size (State set will be (0,1....,size-1)):\n2\n\nMarker states:\n0"
                   "\n\nVocal states:\n\nTransitions:\n0 1 1\n\nEvent time bounds:\n1 0 1000\n\n"
                   "Forcible events:\n");
  }
  child a = start_vork(dir.path, "a", " tfd2\r\rxx");
  child b = start_vork(dir.path, "b", " afd2\r\rxx");
  EXPECT_EQ(wait_status(a), 0);
  EXPECT_EQ(wait_status(b), 0);
  const std::string log = read_text(user + "/MAKEIT.TXT");
  for (int i = 0; i < templates; ++i) {
    std::string n = std::to_string(i);
    n.insert(n.begin(), 'T');  // GCC 12 warns falsely (-Wrestrict) on "T" + string
    EXPECT_EQ(occurrences(log, n + " = Create(" + n + ",[mark 0],[tran [0,1,1]])  (2,1)\n\n"), 1)
        << n;
    const std::string acreate =
        n + " = ACreate(" + n + ",[mark 0],[time bounds [1,0,1000]],[tran [0,1,1]])  (2,1)\n\n";
    EXPECT_EQ(occurrences(log, wrapped(acreate, n.size() + 3)), 1) << n;
  }
  EXPECT_EQ(occurrences(log, "\n\n"), 2 * templates);
  for (const std::string& name : dir_names(user)) EXPECT_NE(name.rfind("tmp.", 0), 0u) << name;
}

// A temporary file in the user directory; with a prefix, one of that file
// only (the log's temporary record comes after the result is in place).
bool has_temporary(const std::string& user, const std::string& prefix = "") {
  for (const std::string& name : dir_names(user))
    if (name.find(".vork-tmp.") != std::string::npos && name.rfind(prefix, 0) == 0) return true;
  return false;
}

// A cycle of n states under one label: two of them synchronize into a
// product large enough to be caught while it is written.
tds ring(int32_t n, uint16_t label) {
  tds t;
  t.states.resize(static_cast<std::size_t>(n));
  for (int32_t s = 0; s < n; ++s) t.states[s].trans.push_back(des_tran{(s + 1) % n, label});
  return t;
}

// SIGTERM while a large result is being written: the old file stays as it
// was and no temporary file is left.
TEST(KilledRun, TerminatedWriteLeavesTheOldFileAndNoTemporary) {
  temp_dir dir;
  const std::string user = prepared_dir(dir);
  ASSERT_GT(write_tds(ring(1300, 1), 0, user + "/A"), 0);
  ASSERT_GT(write_tds(ring(1300, 3), 0, user + "/B"), 0);
  ASSERT_GT(write_tds(ring(3, 5), 0, user + "/BIG"), 0);
  const std::vector<unsigned char> old_file = read_bytes(user + "/BIG.TDS");
  bool caught = false;
  for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
    child c = start_vork(dir.path, "k", " t3a\rb\rbig\ry");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
      if (has_temporary(user, "BIG.TDS.")) {
        ::kill(c.pid, SIGTERM);
        caught = true;
        break;
      }
      int raw;
      if (::waitpid(c.pid, &raw, WNOHANG) == c.pid) {
        c.pid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (c.pid > 0) wait_status(c);
    if (!caught) {
      // Finished before it could be caught: put the old file back and retry.
      write_bytes(user + "/BIG.TDS", old_file);
      fs::remove(user + "/MAKEIT.TXT");
    }
  }
  ASSERT_TRUE(caught);
  EXPECT_FALSE(has_temporary(user));
  EXPECT_EQ(read_bytes(user + "/BIG.TDS"), old_file);
  EXPECT_FALSE(fs::exists(user + "/MAKEIT.TXT"));
}

// SIGTERM at points spread over a whole run that writes a large result:
// wherever it lands, no temporary is left behind, and the old file is either
// as it was or replaced whole by the new result.
TEST(KilledRun, TerminatedAtManyPointsLeavesNoTemporary) {
  temp_dir dir;
  const std::string user = prepared_dir(dir);
  ASSERT_GT(write_tds(ring(500, 1), 0, user + "/A"), 0);
  ASSERT_GT(write_tds(ring(500, 3), 0, user + "/B"), 0);
  ASSERT_GT(write_tds(ring(3, 5), 0, user + "/BIG"), 0);
  const std::vector<unsigned char> old_file = read_bytes(user + "/BIG.TDS");
  const std::string keys = " t3a\rb\rbig\ry";

  const auto started = std::chrono::steady_clock::now();
  wait_status(start_vork(dir.path, "k", keys));
  const auto whole_run = std::chrono::steady_clock::now() - started;
  const std::vector<unsigned char> new_file = read_bytes(user + "/BIG.TDS");
  ASSERT_NE(new_file, old_file);

  constexpr int points = 25;
  for (int k = 1; k <= points; ++k) {
    write_bytes(user + "/BIG.TDS", old_file);
    child c = start_vork(dir.path, "k", keys);
    std::this_thread::sleep_for(whole_run * k / points);
    ::kill(c.pid, SIGTERM);
    wait_status(c);
    EXPECT_FALSE(has_temporary(user)) << "point " << k;
    const std::vector<unsigned char> now = read_bytes(user + "/BIG.TDS");
    EXPECT_TRUE(now == old_file || now == new_file) << "point " << k;
  }
}

// A leftover of a process that no longer runs is removed at start-up; the
// directory listing never shows temporary files.
TEST(KilledRun, LeftoverTemporaryIsRemovedAtStartUp) {
  temp_dir dir;
  const std::string user = prepared_dir(dir);
  // A process id no process has: past the kernel's largest.
  const std::string leftover = user + "/BIG.TDS.vork-tmp.99999999.AbCdEf";
  write_text(leftover, "half a file");
  child c = start_vork(dir.path, "s", " xx");
  wait_status(c);
  EXPECT_FALSE(fs::exists(leftover));
}

// Output closed early: the run ends with status 1, not with SIGPIPE.
TEST(ClosedOutput, HeadlessRunEndsWithStatusOne) {
  temp_dir dir;
  prepared_dir(dir);
  std::string keys = " t";
  for (int i = 0; i < 3000; ++i) keys += "u\r";  // the listing and the menu in turn
  write_text(dir.file("keys"), keys);
  std::string command = "cd '" + dir.path + "' && bash -c './vork <keys 2>err | head -c 100 >/dev/null; exit ${PIPESTATUS[0]}'";
  int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(read_text(dir.file("err")), "vork: standard output cannot be written\n");
}

}  // namespace
