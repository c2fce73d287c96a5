// Canonical JSON output of value trees, and reading JSON text into them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kirv/loss.hpp"
#include "kirv/result.hpp"
#include "kirv/value.hpp"

namespace kirv {

// Values nested deeper than this below the top value are written as null.
inline constexpr std::size_t MAX_JSON_WRITE_DEPTH = 128;

// Arrays and objects the reader accepts inside each other; one more level
// fails with "recursion limit exceeded".
inline constexpr std::size_t MAX_JSON_READ_NESTING = 127;

// Appends the canonical JSON text of value: no whitespace, object keys in
// byte order, one fixed number layout and escaping, so equal trees give
// identical bytes.
void write_json(std::string& buffer, const Value& value);

// The canonical JSON text of value.
std::string to_json(const Value& value);

// The canonical JSON text of the root of a KIRV document, byte for byte
// what write_json gives for parse_with(kirv_text, ParseMode::Document).root,
// without building the value tree: strings stay views of the text. The
// parser's losses go to *losses when given.
std::string kirv_text_to_json(std::string_view kirv_text, LossReport* losses = nullptr);

// Strict RFC 8259 JSON (no comments, no trailing commas, nothing but
// whitespace after the value). A failure's message is the reason followed by
// " at line L column C", where C counts the bytes of line L before the
// failure point.
Result<Value> read_json(std::string_view text);

// The same, noting in losses each integer literal past 64 bits (read as the
// nearest Float).
Result<Value> read_json(std::string_view text, LossReport& losses);

}  // namespace kirv
