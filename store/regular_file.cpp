// Opening files for reading.
#include "store/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Opens without blocking, then checks the type with fstat on the descriptor, so the file tested is
// the one used even if the path is replaced meanwhile. O_NONBLOCK serves the open and is cleared
// before a descriptor is returned.
int open_regular_file(const std::string& path, uint64_t& size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  size = static_cast<uint64_t>(st.st_size);
  return fd;
}

int open_regular_to_append(const std::string& path, std::string& reason) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A FIFO without a reader refuses a non-blocking writer with ENXIO.
    reason = errno == ENXIO ? "not a regular file" : std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Fixed text, because when fstat succeeds on, say, a device, errno holds no reason.
    reason = "not a regular file";
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::FILE* open_regular_stream(const std::string& path) {
  uint64_t size = 0;
  int fd = open_regular_file(path, size);
  if (fd < 0) return nullptr;
  // On success the stream owns fd and fclose closes it; on failure fd must be closed here.
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) ::close(fd);
  return file;
}
