// An open file descriptor owned by one object and closed with it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "kirv/io.hpp"

namespace kirv {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

inline Failure os_failure(int error) { return Failure{fmt_os_error(error), error}; }

// The system calls end a name at its first NUL, so a name holding one would
// open another file than the one it names; it is refused as invalid.
inline int open_named(const std::string& path, int flags, mode_t mode = 0) {
  if (path.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  return ::open(path.c_str(), flags, mode);
}

// stat for a named file, refusing a name with a NUL for the same reason.
inline int stat_named(const std::string& path, struct stat* info) {
  if (path.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  return ::stat(path.c_str(), info);
}

// Reads up to size bytes, retrying reads interrupted by a signal: the count
// read (0 at the end of the file) or the operating system's failure.
inline Result<std::size_t> read_some(int fd, char* data, std::size_t size) {
  while (true) {
    ssize_t n = ::read(fd, data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return os_failure(errno);
  }
}

}  // namespace kirv
