// Where a comment starts, one rule for KIRV text and KIRVL: the parser, the
// KIRVL reader and the writers that must keep a value from reading as one.
// Every test takes a line trimmed at both ends.
#pragma once

#include <string_view>

namespace kirv::comments {

// Opens or closes a comment block.
constexpr bool is_block_toggle(std::string_view t) noexcept { return t == "###"; }

// A comment line: "#..." or "//..."; a lone "/" is none.
constexpr bool is_line_comment(std::string_view t) noexcept { return t.starts_with('#') || t.starts_with("//"); }

}  // namespace kirv::comments
