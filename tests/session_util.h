// Whole sessions through the vork binary, headless: a copy of the binary in
// a scratch directory (vork.ini lies beside it), keys on standard input.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "tests/test_util.h"

// AddressSanitizer reserves terabytes of address space for its shadow
// memory, so no limit a test could set leaves it room to start.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool address_sanitizer = true;
#else
inline constexpr bool address_sanitizer = false;
#endif
#else
inline constexpr bool address_sanitizer = false;
#endif

struct session {
  int status = -1;
  std::string out;  // every screen, each followed by a form-feed line
  std::string err;
};

// Runs a copy of the binary in `dir` with `keys` on standard input; `path`,
// when given, is the PATH the binary runs with; `limits` (shell commands such
// as "ulimit -f 0") apply to that run alone.
inline session run_session(const std::string& dir, const std::string& keys,
                           const std::string& path = "", const std::string& limits = "") {
  namespace fs = std::filesystem;
  fs::copy_file(VORK_BINARY, dir + "/vork", fs::copy_options::overwrite_existing);
  write_text(dir + "/keys", keys);
  std::string command = "cd '" + dir + "' && " + (limits.empty() ? "" : "(" + limits + "; ") +
                        (path.empty() ? "" : "PATH='" + path + "' ") + "./vork <keys >out 2>err" +
                        (limits.empty() ? "" : ")");
  int raw = std::system(command.c_str());
  return session{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(dir + "/out"),
                 read_text(dir + "/err")};
}

inline int occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// A user directory USER in `dir`, with the named sample templates.
inline std::string user_with_samples(const temp_dir& dir,
                                     std::initializer_list<const char*> samples) {
  namespace fs = std::filesystem;
  std::string user = dir.file("USER");
  fs::create_directory(user);
  for (const char* name : samples)
    fs::copy_file(std::string(VORK_SOURCE_DIR) + "/examples/" + name, user + "/" + name);
  return user;
}

// A copy of the binary in `dir` (vork.ini lies beside it) run with `args`.
inline session run_cli(const std::string& dir, const std::string& args, const std::string& limits = "",
                       const std::string& input = "") {
  namespace fs = std::filesystem;
  fs::copy_file(VORK_BINARY, dir + "/vork", fs::copy_options::overwrite_existing);
  write_text(dir + "/in", input);
  const std::string command = "cd '" + dir + "' && (" + limits + (limits.empty() ? "" : "; ") +
                              "./vork " + args + " <in >out 2>err)";
  const int raw = std::system(command.c_str());
  return session{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(dir + "/out"), read_text(dir + "/err")};
}

// The introduction's timed session up to its timed plant: from the splash
// into the ATG menu, the activity graphs filed, their Comp, its timed graph
// under the same name with every timer of an idle state marked, then the TTG
// menu and the buffer filed.
inline const std::string timed_plant_keys =
    " a"
    "fd2\r\r"                      // file the activity graphs
    "4tmach1\rtmach2\rtplant\r\r"  // Comp
    "3tplant\r\rn\r\r"             // Timed graph, same name, every timer marked
    "t"
    "fd2\r\r";                     // file the buffer

