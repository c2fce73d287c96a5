// Input preparation and the line index built once per parse.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kirv {

struct PreparedInput {
  std::string_view text;
  bool truncated = false;
};

// Drops a byte order mark and cuts the text to at most max_bytes, on a
// character boundary.
PreparedInput prepare_input(std::string_view text, std::size_t max_bytes);

// Start offsets of the lines of a text split at line feeds, found in one
// pass; a line's view excludes its line feed and one trailing carriage
// return. Text from the max_lines-th line feed on is cut off.
class LineIndex {
 public:
  LineIndex() = default;
  LineIndex(std::string_view text, std::size_t max_lines);

  std::size_t size() const { return starts_.size() - 1; }
  bool truncated() const { return truncated_; }

  std::string_view line(std::size_t i) const {
    std::string_view l = text_.substr(starts_[i], starts_[i + 1] - 1 - starts_[i]);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return l;
  }

 private:
  std::string_view text_;
  std::vector<std::uint32_t> starts_;  // plus a sentinel one past the end
  bool truncated_ = false;
};

}  // namespace kirv
