// Start-up configuration: vork.ini, the user directory and the clock mode.
#include "shell/startup.h"

#include "store/atomic_file.h"
#include "store/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "shell/config.h"
#include "shell/names.h"

std::string config_path;

// The CLOCK number as read: any nonzero value means on, and it is written
// back as it was until the menu toggles the mode (which leaves 0 or 1).
static int clock_value = 0;

static std::string configuration_text();

std::string program_directory() {
  std::string buffer(PATH_MAX, '\0');
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return "";
  buffer.resize(static_cast<std::size_t>(length));
  std::size_t slash = buffer.rfind('/');
  if (slash == std::string::npos) return "";
  return buffer.substr(0, slash);
}

std::string current_directory() {
  std::string buffer(PATH_MAX, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "";
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

static std::string joined(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string config_file_path(const std::string& cwd) {
  std::string directory = program_directory();
  if (directory.empty()) directory = cwd;
  return joined(directory, "vork.ini");
}

bool directory_usable(const std::string& path) {
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

void set_user_directory(const std::string& path) {
  user_dir_path = path;
  user_dir = (!path.empty() && path.back() == '/') ? path : path + "/";
  // What a killed run of this or another session left half-written.
  remove_stale_temporaries(user_dir_path);
}

// The CLOCK line is read even when the directory line is stale, so a user
// whose directory vanished keeps the clock mode.
static bool read_configuration(const std::string& ini_path, std::string& text) {
  text.clear();
  std::FILE* stream = open_regular_stream(ini_path);
  if (stream == nullptr) return false;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) text.append(buffer, got);
  std::fclose(stream);
  std::istringstream file(text);
  std::string path;
  if (!std::getline(file, path)) return false;
  if (!path.empty() && path.back() == '\r') path.pop_back();
  bool found = directory_usable(path);
  if (found) set_user_directory(path);
  std::string word;
  int mode = 0;
  if (file >> word >> mode && word == "CLOCK") {
    clock_value = mode;
    clock_mode = mode != 0;
  }
  return found;
}

// The file is rewritten only when it would change, and a fallback only over
// the very text this session found wanting (or where there was none): a
// session never writes back a default that another session's settings did
// not call for.
void load_configuration(const std::string& ini_path, const std::string& cwd) {
  std::string found;
  if (read_configuration(ini_path, found)) {
    if (found != configuration_text()) write_configuration(ini_path);
    return;
  }
  set_user_directory(joined(cwd, "USER"));
  // Read once more: another session's settings may have come in meanwhile.
  std::string again;
  if (read_configuration(ini_path, again) || again != found) return;
  if (again == configuration_text()) return;
  write_configuration(ini_path);
}

void read_configuration_only(const std::string& ini_path, const std::string& cwd) {
  std::string found;
  if (!read_configuration(ini_path, found)) set_user_directory(joined(cwd, "USER"));
}

// Replaced whole, never truncated in place: a session starting beside this
// one reads either the old settings or the new ones. A program directory
// that cannot be written keeps its file, silently.
static std::string configuration_text() {
  int value = (clock_value != 0) == clock_mode ? clock_value : clock_mode ? 1 : 0;
  return user_dir_path + "\nCLOCK " + std::to_string(value) + "\n";
}

bool write_configuration(const std::string& ini_path) {
  const std::string text = configuration_text();
  atomic_file file;
  if (!atomic_open(file, ini_path)) return false;
  if (::write(file.fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    atomic_abandon(file);
    return false;
  }
  return atomic_commit(file) == commit_status::done;
}

void toggle_clock_mode() {
  clock_mode = !clock_mode;
  clock_value = clock_mode ? 1 : 0;
}
