/*
 * Reads and writes whole files through POSIX calls and reports failures as the operating system's
 * text and code. read_file_bytes reads in chunks until the end of the file, and read_text_file
 * adds a UTF-8 check to it. write_text_file retries partial and interrupted writes.
 * replace_file_atomically writes to a temporary name beside the target and then renames it over
 * the target, removing the temporary when either step fails.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/file_descriptor.hpp"
#include "kirv/io.hpp"
#include "util/unicode.hpp"

namespace kirv {

std::string fmt_os_error(int error) {
  char buffer[256];
  // GNU strerror_r returns the text, which may not live in buffer.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  // For example, the text "No such file or directory (os error 2)".
  return std::string(text) + " (os error " + std::to_string(error) + ")";
}

Result<std::string> read_file_bytes(const std::string& path) {
  FileDescriptor file(open_named(path, O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return os_failure(errno);
  std::string contents;
  struct stat info{};
  // The size only reserves memory. The loop reads until read returns 0, so a file that changes
  // size is still read whole, and a failed fstat just skips the reservation.
  if (::fstat(file.get(), &info) == 0 && info.st_size > 0) contents.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[65536];
  while (true) {
    auto n = read_some(file.get(), chunk, sizeof chunk);
    if (!n) return n.error();
    if (n.value() == 0) break;
    contents.append(chunk, n.value());
  }
  return contents;
}

Result<std::string> read_text_file(const std::string& path) {
  auto contents = read_file_bytes(path);
  // A failed read passes through unchanged; only bytes that were read are checked.
  if (contents && !unicode::is_valid_utf8(contents.value())) return Failure{std::string(INVALID_UTF8_MESSAGE)};
  return contents;
}

Status write_text_file(const std::string& path, std::string_view contents) {
  // The mode 0666 is further reduced by the process umask.
  FileDescriptor file(open_named(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) return os_failure(errno);
  while (!contents.empty()) {
    // write may take fewer bytes than given, so the rest is sent again; EINTR retries the same
    // bytes.
    ssize_t n = ::write(file.get(), contents.data(), contents.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    contents.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

namespace {

// A name no other writer in this or another process uses at the same time.
std::string temporary_name(const std::string& path) {
  static std::atomic<unsigned long> counter{0};
  // The process id and a per-process counter make names such as "conf.tmp.4242.0"; the atomic
  // counter keeps threads apart.
  return path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1));
}

}  // namespace

Status replace_file_atomically(const std::string& path, std::string_view contents) {
  const std::string temporary = temporary_name(path);
  auto written = write_text_file(temporary, contents);
  if (!written) {
    ::unlink(temporary.c_str());
    return written;
  }
  // The temporary sits in the target's directory, so rename swaps the file in one step. errno is
  // saved first because unlink may change it.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return os_failure(error);
  }
  return {};
}

}  // namespace kirv
