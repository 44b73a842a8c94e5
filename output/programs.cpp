// Starting outside programs with posix_spawn.
#include "output/programs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Finds, starts, waits for and ends child processes. Both run_program and start_program go through
// spawn, which sets up the child's descriptors, directory and signals; the first waits for the
// child, the second hands its process id to the caller. That id must later go to end_program,
// since nothing else here reaps the child. Failures to start are reported as an errno value in
// start_error.
extern char** environ;

namespace {

// How long a program sent SIGTERM may take to end before it is killed.
constexpr int grace_polls = 200;  // of 10 ms each: two seconds
constexpr long poll_nanoseconds = 10 * 1000 * 1000;

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* here = ::getcwd(nullptr, 0);
  // If the working directory cannot be read, the path is returned as it came, still relative.
  if (here == nullptr) return path;
  std::string full = std::string(here) + "/" + path;
  std::free(here);
  return full;
}

bool is_executable_file(const std::string& path) {
  struct stat st;
  // The test for a regular file is needed because a directory with search permission also passes
  // access with X_OK.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

pid_t spawn(const std::string& path, const std::vector<std::string>& arguments,
            const std::string& directory, int& start_error) {
  // The pointers refer to the caller's strings, which posix_spawn does not modify. The null entry
  // added last marks the end of the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child changes directory before it executes, so a relative path would be looked up from the
  // new directory.
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  // The console's signal handlers are not the program's.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Without these flags the signal sets stored above would be ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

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
                const std::string& directory, int& start_error) {
  pid_t pid = spawn(path, arguments, directory, start_error);
  if (pid < 0) return -1;
  int status = 0;
  // A signal handled by this process can interrupt the wait, so EINTR means waiting again.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t start_program(const std::string& path, const std::vector<std::string>& arguments,
                    int& start_error) {
  return spawn(path, arguments, "", start_error);
}

void end_program(pid_t pid) {
  // For kill, 0 and negative ids address whole groups of processes, so they must not get past this
  // point.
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
