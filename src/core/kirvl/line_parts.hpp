// Reading the parts of KIRVL lines: the prologue, field lists, and the
// inline values of record lines, typed or untyped.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kirv/kirvl.hpp"
#include "kirv/parser.hpp"

namespace kirv {

// The version of a trimmed "!kirvl <version>" line.
KirvlResult<std::uint32_t> parse_prologue(std::string_view trimmed_line, std::uint64_t line);

// Reads a trimmed "!fields ..." line. The document-wide count of field
// lists is the caller's to check.
KirvlResult<FieldList> parse_field_list(std::string_view trimmed_line, std::uint64_t line);

InlineType inline_type_of(std::string_view type_name);

// The typed reading of an unquoted inline part, empty when it fails.
// Untyped reads like cast_inline_scalar.
std::optional<Value> cast_typed_checked(std::string_view text, InlineType type);
// The same readings as scalars, written into out, which is left alone when
// the reading fails; a text scalar views `text`. Filling a scalar in place
// spares a copy of one just made, a stall per field on a hot path.
bool cast_typed_scalar_into(std::string_view text, InlineType type, Scalar& out);

// The untyped reading: a part that begins and ends with the same quote
// character is the text verbatim, quotes included; anything else is
// inferred like a KIRV scalar.
Scalar cast_inline_scalar(std::string_view text);

inline bool is_wsp(char c) { return c == ' ' || c == '\t'; }

// Space and tab, and nothing else, removed from the end. Inline: record
// lines call it for every part.
inline std::string_view trim_end_wsp(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && is_wsp(text[end - 1])) --end;
  return text.substr(0, end);
}

// Space and tab, and nothing else, removed from both ends.
inline std::string_view trim_wsp(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && is_wsp(text[start])) ++start;
  return trim_end_wsp(text.substr(start));
}

}  // namespace kirv
