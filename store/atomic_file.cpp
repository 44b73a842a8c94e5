// Files replaced whole: temporary file, flush, rename.
#include "store/atomic_file.h"
#include "store/messages.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace {

constexpr char temp_marker[] = ".vork-tmp.";

// The temporary files open now, kept where a signal handler can reach them
// without allocating: a picture has two at once (the description dot reads
// and the picture it writes). One thread: the slots change only with the
// terminating signals held.
constexpr int temporary_slots = 4;
char open_temporaries[temporary_slots][4096] = {};

void remember(const std::string& temp) {
  for (char* slot : open_temporaries) {
    if (slot[0] != '\0') continue;
    if (temp.size() < sizeof open_temporaries[0]) std::memcpy(slot, temp.c_str(), temp.size() + 1);
    return;
  }
}

void forget(const std::string& temp) {
  for (char* slot : open_temporaries)
    if (temp == slot) slot[0] = '\0';
}

mode_t creation_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The process id written into a temporary name, or 0 when the name is not one.
long temporary_owner(const std::string& name) {
  std::size_t at = name.rfind(temp_marker);
  if (at == std::string::npos) return 0;
  const char* digits = name.c_str() + at + sizeof temp_marker - 1;
  char* end = nullptr;
  long pid = std::strtol(digits, &end, 10);
  if (end == digits || *end != '.' || std::strlen(end + 1) != 6) return 0;
  return pid;
}

// The signals whose handler removes the open temporary. They are held back
// while a temporary is created and registered, and while it is forgotten, so
// that the handler never runs between the file's creation and its record.
class termination_signals_held {
 public:
  termination_signals_held() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, sig);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~termination_signals_held() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  termination_signals_held(const termination_signals_held&) = delete;
  termination_signals_held& operator=(const termination_signals_held&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

bool atomic_open(atomic_file& file, const std::string& path) {
  file.path = path;
  file.temp = path + temp_marker + std::to_string(::getpid()) + ".XXXXXX";
  termination_signals_held held;
  file.fd = ::mkostemp(file.temp.data(), O_CLOEXEC);
  if (file.fd < 0) {
    note_file_error(errno);
    file.temp.clear();
    return false;
  }
  remember(file.temp);
  ::fchmod(file.fd, creation_mode());
  return true;
}

commit_status atomic_commit(atomic_file& file) {
  commit_status status = commit_status::done;
  if (::fsync(file.fd) != 0) status = commit_status::sync_failed;
  if (::close(file.fd) != 0 && status == commit_status::done) status = commit_status::close_failed;
  file.fd = -1;
  if (status == commit_status::done && ::rename(file.temp.c_str(), file.path.c_str()) != 0)
    status = commit_status::rename_failed;
  if (status != commit_status::done) note_file_error(errno);
  termination_signals_held held;
  if (status != commit_status::done) ::unlink(file.temp.c_str());
  forget(file.temp);
  file.temp.clear();
  return status;
}

void atomic_abandon(atomic_file& file) {
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
  termination_signals_held held;
  if (!file.temp.empty()) ::unlink(file.temp.c_str());
  forget(file.temp);
  file.temp.clear();
}

bool write_file_atomically(const std::string& path, const std::function<bool(std::FILE*)>& body) {
  atomic_file file;
  bool ok = atomic_open(file, path);
  if (ok) {
    int fd = ::dup(file.fd);
    std::FILE* out = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (out == nullptr && fd >= 0) ::close(fd);
    // An allocation failure thrown out of the body closes the stream and
    // leaves no temporary behind.
    struct abandon_on_throw {
      atomic_file& file;
      std::FILE* out;
      ~abandon_on_throw() {
        if (std::uncaught_exceptions() == 0) return;
        if (out != nullptr) std::fclose(out);
        atomic_abandon(file);
      }
    } guard{file, out};
    errno = 0;
    ok = out != nullptr && body(out);
    guard.out = nullptr;
    if (out != nullptr) ok = std::fflush(out) == 0 && !std::ferror(out) && ok;
    if (!ok) note_file_error(errno != 0 ? errno : EIO);
    if (out != nullptr) std::fclose(out);
    if (ok) {
      ok = atomic_commit(file) == commit_status::done;
    } else {
      atomic_abandon(file);
    }
  }
  if (!ok) file_message("Could not create file: %s\n", path.c_str());
  return ok;
}

bool is_temporary_name(const std::string& name) { return temporary_owner(name) > 0; }

void remove_stale_temporaries(const std::string& directory) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return;
  while (dirent* item = ::readdir(dir)) {
    long pid = temporary_owner(item->d_name);
    if (pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::string path = (directory.empty() ? "." : directory) + "/" + item->d_name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

void remove_open_temporary() {
  for (const char* slot : open_temporaries)
    if (slot[0] != '\0') ::unlink(slot);
}
