// The lock file of the once marker: "key value" lines that keep generated
// values across resolutions.
#include "engine/lock_file.hpp"

#include <string>

#include "kirv/io.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

// Each line of text without its line feed and one trailing carriage return.
template <class Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    visit(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

bool is_entry_of(std::string_view line, std::string_view key) {
  return line.size() > key.size() && line.starts_with(key) && line[key.size()] == ' ';
}

}  // namespace

namespace engine {

std::optional<std::string> read_lock_value(const std::string& lock_path, std::string_view key) {
  auto contents = read_file_bytes(lock_path);
  if (!contents) return std::nullopt;
  std::optional<std::string> found;
  for_each_line(contents.value(), [&](std::string_view line) {
    if (found || !is_entry_of(line, key)) return;
    found = std::string(unicode::trim_start(line.substr(key.size())));
  });
  return found;
}

void write_lock_value(const std::string& lock_path, std::string_view key, std::string_view value) {
  auto contents = read_file_bytes(lock_path);
  std::string out;
  bool replaced = false;
  for_each_line(contents ? std::string_view(contents.value()) : std::string_view(), [&](std::string_view line) {
    if (!replaced && is_entry_of(line, key)) {
      out.append(key).append(" ").append(value);
      replaced = true;
    } else {
      out.append(line);
    }
    out += '\n';
  });
  if (!replaced) out.append(key).append(" ").append(value).append("\n");
  // A concurrent reader sees the old or the new file, never a part of either.
  (void)replace_file_atomically(lock_path, out);
}

}  // namespace engine
}  // namespace kirv
