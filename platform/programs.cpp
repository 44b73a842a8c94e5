// Starting outside programs with posix_spawn.
#include "platform/programs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "store/progress.h"

extern char** environ;

namespace {

// How long a program sent SIGTERM may take to end before it is killed.
constexpr int grace_polls = 200;  // of 10 ms each: two seconds
constexpr long poll_nanoseconds = 10 * 1000 * 1000;
// How often a waited-for program is looked at: from a millisecond (a quick
// dot costs no wait) doubling up to 20 ms, often enough that Esc and its
// end are answered at once, rare enough to cost nothing.
constexpr long first_wait_poll_nanoseconds = 1000 * 1000;
constexpr long wait_poll_nanoseconds = 20 * 1000 * 1000;

// The process (and group) run_program waits for, or 0; read by the signal
// handler, so written only as one word.
volatile sig_atomic_t running_program = 0;

// Kills the group of a waited-for program and reaps its leader.
// Async-signal-safe: kill and waitpid only.
void end_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* here = ::getcwd(nullptr, 0);
  if (here == nullptr) return path;
  std::string full = std::string(here) + "/" + path;
  std::free(here);
  return full;
}

bool is_executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

pid_t spawn(const std::string& path, const std::vector<std::string>& arguments,
            const std::string& directory, bool own_group, int& start_error) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  // The console's signal handlers are not the program's.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (own_group) {
    posix_spawnattr_setpgroup(&attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attributes, flags);

  pid_t pid = -1;
  start_error = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return start_error == 0 ? pid : -1;
}

}  // namespace

std::string find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || program.empty() || program.find('/') != std::string::npos) return "";
  std::string list = path;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = list.find(':', start);
    std::string directory = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty entry is the current directory, as for the shell.
    std::string candidate = (directory.empty() ? "." : directory) + "/" + program;
    if (is_executable_file(candidate)) return absolute(candidate);
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

int run_program(const std::string& path, const std::vector<std::string>& arguments,
                const std::string& directory, int& start_error, int* wait_status) {
  // The terminating signals are held from the start to the record, so that
  // no handler runs with a program started and not yet known to it.
  sigset_t held, before;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, sig);
  ::sigprocmask(SIG_BLOCK, &held, &before);
  pid_t pid = spawn(path, arguments, directory, true, start_error);
  if (pid > 0) running_program = pid;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) return -1;

  progress_operation operation("dot");
  long pause = first_wait_poll_nanoseconds;
  timespec started{};
  ::clock_gettime(CLOCK_MONOTONIC, &started);
  int status = 0;
  try {
    for (;;) {
      const pid_t got = ::waitpid(pid, &status, WNOHANG);
      if (got == pid) {
        running_program = 0;  // reaped: its number may be given anew
        break;
      }
      if (got < 0 && errno != EINTR) {
        status = -1;
        break;
      }
      const timespec poll{0, pause};
      ::nanosleep(&poll, nullptr);
      pause = std::min(2 * pause, wait_poll_nanoseconds);
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      report_progress("running for %s s", static_cast<uint64_t>(now.tv_sec - started.tv_sec));
    }
  } catch (...) {
    // Stopped by the user (or out of memory in the listener): the program
    // and whatever it started end before the stop goes on.
    ::sigprocmask(SIG_BLOCK, &held, &before);
    end_group(pid);
    running_program = 0;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  running_program = 0;
  if (wait_status != nullptr) *wait_status = status;
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void end_running_program_from_signal() {
  const pid_t pid = running_program;
  if (pid <= 0) return;
  end_group(pid);
  running_program = 0;
}

pid_t start_program(const std::string& path, const std::vector<std::string>& arguments,
                    int& start_error) {
  return spawn(path, arguments, "", false, start_error);
}

void end_program(pid_t pid) {
  if (pid <= 0) return;
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != 0) return;  // ended already, now reaped
  ::kill(pid, SIGTERM);
  const timespec poll{0, poll_nanoseconds};
  for (int i = 0; i < grace_polls; ++i) {
    if (::waitpid(pid, &status, WNOHANG) != 0) return;
    ::nanosleep(&poll, nullptr);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}
