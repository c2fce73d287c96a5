/*
 * Holds the out-of-line line rules: which markers turn a key's empty value into a list, the
 * look-ahead to the next non-blank line, and the indentation stripping of "|+" block lines.
 */
#include "parser/line_rules.hpp"

#include <algorithm>

#include "util/unicode.hpp"

namespace kirv {

bool has_list_marker(const ParsedLine& line) {
  return std::any_of(line.markers.begin(), line.markers.end(),
                     [](std::string_view m) { return m == "random" || m == "unique" || m == "join" || m == "geo"; });
}

// Lines whose indentation covers every byte count as blank and are skipped, so the result's indent
// always belongs to real content.
std::optional<ContentLine> next_content_line(const LineIndex& lines, std::size_t i) {
  for (std::size_t j = i + 1; j < lines.size(); ++j) {
    std::string_view raw = lines.line(j);
    std::size_t indent = indentation(raw);
    if (indent < raw.size())
      return ContentLine{unicode::trim_end(raw.substr(indent)), static_cast<std::int32_t>(indent)};
  }
  return std::nullopt;
}

bool item_opens_object(const LineIndex& lines, std::size_t i, std::int32_t d) {
  auto next = next_content_line(lines, i);
  return next && next->indent > d && !is_list_item(next->text) && !comments::is_line_comment(next->text);
}

std::string_view keep_indentation_content(std::string_view raw, std::size_t base_indent) {
  std::string_view content = unicode::trim_end(raw);
  // Whole white-space characters only, so the text stays UTF-8.
  std::size_t removed = 0;
  while (removed < content.size()) {
    std::size_t ws = unicode::whitespace_at(content, removed);
    // Stops at the first byte that starts no white space, or before a white-space character that
    // would overshoot base_indent; e.g. base 3 and four spaces before "x" remove three and keep "
    // x".
    if (ws == 0 || removed + ws > base_indent) break;
    removed += ws;
  }
  return content.substr(removed);
}

}  // namespace kirv
