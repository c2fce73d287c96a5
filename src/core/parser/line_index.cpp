/*
 * Trims raw input to its size limit and indexes where its lines start. prepare_input drops a
 * leading byte order mark and cuts the text on a character boundary. LineIndex then records each
 * line's offset in one memchr pass, stopping at max_lines.
 */
#include "parser/line_index.hpp"

#include <cstring>

#include "util/unicode.hpp"

namespace kirv {
namespace {

const char* find_newline(const char* from, const char* end) {
  return static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
}

}  // namespace

PreparedInput prepare_input(std::string_view text, std::size_t max_bytes) {
  PreparedInput input{text, false};
  if (text.starts_with(unicode::BYTE_ORDER_MARK)) input.text.remove_prefix(unicode::BYTE_ORDER_MARK.size());
  if (input.text.size() > max_bytes) {
    input.text = input.text.substr(0, unicode::floor_char_boundary(input.text, max_bytes));
    input.truncated = true;
  }
  return input;
}

LineIndex::LineIndex(std::string_view text, std::size_t max_lines) : text_(text) {
  starts_.reserve(text.size() / 16 + 2);
  starts_.push_back(0);
  const char* begin = text.data();
  const char* end = begin + text.size();
  for (const char* p = find_newline(begin, end); p != nullptr; p = find_newline(p + 1, end)) {
    // The max_lines-th line feed ends the kept text: the text is cut just before it, so the last
    // kept line ends where the sentinel points.
    if (starts_.size() == max_lines) {
      text_ = text.substr(0, static_cast<std::size_t>(p - begin));
      truncated_ = true;
      break;
    }
    starts_.push_back(static_cast<std::uint32_t>(p - begin + 1));
  }
  starts_.push_back(static_cast<std::uint32_t>(text_.size() + 1));
}

}  // namespace kirv
