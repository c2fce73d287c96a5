// The rules by which document assembly classifies lines and looks ahead,
// shared with the formatter, which must read the nesting exactly as the
// parser does.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "kirv/parser.hpp"
#include "parser/directives.hpp"
#include "parser/indentation.hpp"
#include "parser/line_index.hpp"
#include "util/comments.hpp"
#include "util/unicode.hpp"

namespace kirv {

// Prefix tests on trimmed, non-empty lines, kept to plain byte compares:
// they run for every line.
// The first bytes that make a trimmed line no key line.
inline bool starts_non_key_line(char c) {
  switch (c) {
    case '#':
    case '(':
    case '-':
    case '/':
    case ':':
    case '[':
      return true;
    default:
      return false;
  }
}
inline bool is_list_item(std::string_view t) { return t.size() > 1 && t[0] == '-' && t[1] == ' '; }
inline bool is_mode_line(std::string_view t) { return t[0] == '#' && t.starts_with(MODE_DIRECTIVE); }

// A key line whose markers make its empty value a list.
bool has_list_marker(const ParsedLine& line);

struct ContentLine {
  std::string_view text;  // trimmed at both ends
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

// Hands line i to the handler as document assembly reads it: a line of an
// open block string, a directive, a list item or a key line; blank lines,
// comments and block comments go nowhere. The handler provides
//   bool take_block_line(raw, t, d)  append to an open block deeper than d and
//                                    say so; otherwise close any open block
//   bool directive(t)                apply it; false when it is no directive
//   void list_item(i, t, d)
//   void close_list_at(d)            close an open list no deeper than d
//   void key_line(i, t, parsed, d)
// and, when it wants to know, void dropped_line(i) for a line that is none of
// these and no comment (a '!' line without directives, or no key line),
// where t is the trimmed line and d its indentation in bytes.
// Whether "!" lines are directives or, in KIRV text inside another format,
// lines to drop.
enum class DirectiveLines : std::uint8_t { Apply, Drop };

// What a walk carries from line to line.
struct LineWalk {
  bool in_block_comment = false;
  ParsedLine parsed;  // the last key line, its lists' room reused by the next
};

template <class Handler>
void walk_line(const LineIndex& lines, std::size_t i, DirectiveLines directives, LineWalk& walk, Handler& handler) {
  const bool allow_directives = directives == DirectiveLines::Apply;
  std::string_view raw = lines.line(i);
  const std::size_t indent = indentation(raw);
  std::string_view t = unicode::trim_end(raw.substr(indent));
  if (t.empty()) return;
  auto d = static_cast<std::int32_t>(indent);

  if (handler.take_block_line(raw, t, d)) return;
  if (comments::is_block_toggle(t)) {
    walk.in_block_comment = !walk.in_block_comment;
    return;
  }
  if (walk.in_block_comment) return;

  // A "#!mode:" line is a directive before it is a comment.
  if (allow_directives && (t[0] == '!' || is_mode_line(t))) {
    if (handler.directive(t)) return;
  } else if (comments::is_line_comment(t)) {
    return;
  } else if (!allow_directives && t[0] == '!') {
    if constexpr (requires { handler.dropped_line(i); }) handler.dropped_line(i);
    return;
  }
  if (is_list_item(t)) {
    handler.list_item(i, t, d);
    return;
  }
  handler.close_list_at(d);
  if (parse_line_into(t, walk.parsed)) {
    handler.key_line(i, t, walk.parsed, d);
  } else if constexpr (requires { handler.dropped_line(i); }) {
    handler.dropped_line(i);
  }
}

}  // namespace kirv
