// Every file the engine opens is named by the document it resolves, so the
// names are confined to the base directory and what they name is limited in
// size before it is read.
#include "engine/confinement.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "kirv/io.hpp"
#include "kirv/value.hpp"

namespace kirv {
namespace {

namespace fs = std::filesystem;

Failure security_failure(std::string_view reason, std::string_view path) {
  std::string message = "SECURITY: ";
  message += reason;
  message += ": '";
  message += path;
  message += '\'';
  return Failure{std::move(message)};
}

// A name holding a NUL names no file the system can reach.
std::optional<fs::path> canonical_if_exists(const fs::path& path) {
  if (path.native().find('\0') != std::string::npos) return std::nullopt;
  std::error_code error;
  fs::path result = fs::canonical(path, error);
  if (error) return std::nullopt;
  return result;
}

// Trailing and doubled separators yield empty elements that say nothing
// about where a path leads.
fs::path::const_iterator skip_empty(fs::path::const_iterator it, fs::path::const_iterator end) {
  while (it != end && it->empty()) ++it;
  return it;
}

// Whole components, so that "/srv/base" does not contain "/srv/base_old".
bool is_within(const fs::path& base, const fs::path& candidate) {
  auto b = base.begin();
  auto c = candidate.begin();
  while (true) {
    b = skip_empty(b, base.end());
    c = skip_empty(c, candidate.end());
    if (b == base.end()) return true;
    if (c == candidate.end() || *b != *c) return false;
    ++b;
    ++c;
  }
}

}  // namespace

Result<std::string> jail_path(std::string_view base, std::string_view path) {
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) {
    return security_failure("rooted paths are not allowed", path);
  }
  // An empty base has no components and would contain every path.
  const fs::path written_base(base.empty() ? DEFAULT_BASE_PATH : base);
  const fs::path base_dir = canonical_if_exists(written_base).value_or(written_base);
  const fs::path joined = base_dir / fs::path(path);
  if (std::optional<fs::path> resolved = canonical_if_exists(joined)) {
    if (is_within(base_dir, *resolved)) return resolved->string();
    return security_failure("path escapes base directory", path);
  }
  std::string joined_text = joined.string();
  if (joined_text.find("..") != std::string::npos) return security_failure("path traversal detected", path);
  if (is_within(base_dir, joined)) return joined_text;
  return security_failure("path escapes base directory", path);
}

Status check_file_size(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error || size <= MAX_ENGINE_FILE_BYTES) return {};
  return Failure{"SECURITY: file too large (" + std::to_string(size) + " bytes, max " +
                 std::to_string(MAX_ENGINE_FILE_BYTES) + ")"};
}

std::string fmt_io_err(const Failure& error, std::string_view path) {
  switch (error.os_error) {
    case ENOENT:
      return "file not found: " + std::string(path);
    case EACCES:
    case EPERM:
      return "permission denied: " + std::string(path);
    default:
      return error.message;
  }
}

}  // namespace kirv
