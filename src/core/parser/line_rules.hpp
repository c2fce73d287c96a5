// The rules by which document assembly classifies lines and looks ahead,
// shared with the formatter, which must read the nesting exactly as the
// parser does.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "kirv/parser.hpp"
#include "parser/line_index.hpp"

namespace kirv {

// Prefix tests on trimmed, non-empty lines, kept to plain byte compares:
// they run for every line.
inline bool is_list_item(std::string_view t) { return t.size() > 1 && t[0] == '-' && t[1] == ' '; }
inline bool is_slash_comment(std::string_view t) { return t.size() > 1 && t[0] == '/' && t[1] == '/'; }
inline bool is_block_comment_toggle(std::string_view t) {
  return t.size() == 3 && t[0] == '#' && t[1] == '#' && t[2] == '#';
}
inline bool is_mode_line(std::string_view t) { return t[0] == '#' && t.starts_with("#!mode:"); }

// A key line whose markers make its empty value a list.
bool has_list_marker(const ParsedLine& line);

struct ContentLine {
  std::string_view text;  // without its indentation; only its start is trimmed
  std::int32_t indent;
};

// The first non-blank line after line i.
std::optional<ContentLine> next_content_line(const LineIndex& lines, std::size_t i);

// Whether the list item on line i, indented by d, opens an object: the next
// non-blank line is deeper and no item, comment or slash comment.
bool item_opens_object(const LineIndex& lines, std::size_t i, std::int32_t d);

// A "|+" block line without its trailing white space and without the whole
// white-space characters that fit in the block's base indentation.
std::string_view keep_indentation_content(std::string_view raw, std::size_t base_indent);

}  // namespace kirv
