// Conversion of an automaton into a picture by Graphviz dot.
#include "platform/picture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/programs.h"
#include "store/atomic_file.h"

namespace {

// The workspace's own Graphviz, tried before PATH.
constexpr char workspace_dot[] = "GRAPHVIZ/dot";

std::string base_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool write_description(atomic_file& file, const picture_job& job) {
  int fd = ::dup(file.fd);
  std::FILE* out = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (out == nullptr) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  bool ok = write_dot_file(out, job.automaton_name, *job.states, job.kind, job.when);
  ok = std::fflush(out) == 0 && ok;
  return std::fclose(out) == 0 && ok;
}

}  // namespace

const char* picture_extension(diagram_kind kind) {
  return kind == diagram_kind::atg ? ".GIF" : ".JPG";
}

std::string find_dot() {
  if (::access(workspace_dot, X_OK) == 0) {
    struct stat st;
    if (::stat(workspace_dot, &st) == 0 && S_ISREG(st.st_mode)) {
      char* here = ::getcwd(nullptr, 0);
      if (here != nullptr) {
        std::string path = std::string(here) + "/" + workspace_dot;
        std::free(here);
        return path;
      }
    }
  }
  return find_on_path("dot");
}

namespace {

// A temporary that is abandoned unless it was committed, whichever way the
// conversion ends (a stop thrown out of the wait for dot included).
struct temporary_guard {
  atomic_file file;
  ~temporary_guard() {
    if (!file.temp.empty()) atomic_abandon(file);
  }
};

}  // namespace

picture_outcome convert_to_picture(const picture_job& job, int& start_error, int* dot_status) {
  start_error = 0;
  if (dot_status != nullptr) *dot_status = 0;
  const std::string dot = find_dot();
  if (dot.empty()) return picture_outcome::no_graphviz;

  temporary_guard description, picture;
  if (!atomic_open(description.file, job.directory + job.picture_name + ".txt"))
    return picture_outcome::not_written;
  if (!write_description(description.file, job)) return picture_outcome::not_written;
  if (!atomic_open(picture.file, job.directory + job.picture_name + picture_extension(job.kind)))
    return picture_outcome::not_written;

  // Names given as "./NAME" so that none can be taken for an option.
  const std::string format = job.kind == diagram_kind::atg ? "-Tgif" : "-Tjpg";
  int wait_status = 0;
  const int status = run_program(
      dot, {format, "-o", "./" + base_name(picture.file.temp), "./" + base_name(description.file.temp)},
      job.directory, start_error, &wait_status);
  atomic_abandon(description.file);
  if (start_error != 0) return picture_outcome::not_started;
  if (dot_status != nullptr) *dot_status = wait_status;
  struct stat st;
  if (status != 0 || ::stat(picture.file.temp.c_str(), &st) != 0 || st.st_size == 0)
    return picture_outcome::no_picture;
  return atomic_commit(picture.file) == commit_status::done ? picture_outcome::done
                                                            : picture_outcome::no_picture;
}
