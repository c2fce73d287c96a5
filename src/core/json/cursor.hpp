// The reading position shared by the pieces of the JSON reader, and the
// failure reasons it reports.
//
// Failure positions follow the convention callers of widespread JSON readers
// already know: a failure found at a byte the reader has only looked at
// ("peeked") is reported after that byte, one found after consuming input is
// reported after the consumed bytes. Either way the position is a byte
// offset, turned into line and column at the end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/plain_run.hpp"
#include "util/unicode.hpp"

namespace kirv::json {

inline constexpr std::string_view EOF_IN_LIST = "EOF while parsing a list";
inline constexpr std::string_view EOF_IN_OBJECT = "EOF while parsing an object";
inline constexpr std::string_view EOF_IN_STRING = "EOF while parsing a string";
inline constexpr std::string_view EOF_IN_VALUE = "EOF while parsing a value";
inline constexpr std::string_view EXPECTED_COLON = "expected `:`";
inline constexpr std::string_view EXPECTED_LIST_COMMA_OR_END = "expected `,` or `]`";
inline constexpr std::string_view EXPECTED_OBJECT_COMMA_OR_END = "expected `,` or `}`";
inline constexpr std::string_view EXPECTED_IDENT = "expected ident";
inline constexpr std::string_view EXPECTED_VALUE = "expected value";
inline constexpr std::string_view INVALID_ESCAPE = "invalid escape";
inline constexpr std::string_view INVALID_NUMBER = "invalid number";
inline constexpr std::string_view NUMBER_OUT_OF_RANGE = "number out of range";
inline constexpr std::string_view INVALID_CODE_POINT = "invalid unicode code point";
inline constexpr std::string_view CONTROL_CHARACTER_IN_STRING =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view KEY_MUST_BE_STRING = "key must be a string";
inline constexpr std::string_view LONE_LEADING_SURROGATE = "lone leading surrogate in hex escape";
inline constexpr std::string_view TRAILING_COMMA = "trailing comma";
inline constexpr std::string_view TRAILING_CHARACTERS = "trailing characters";
inline constexpr std::string_view UNEXPECTED_END_OF_HEX_ESCAPE = "unexpected end of hex escape";
inline constexpr std::string_view RECURSION_LIMIT_EXCEEDED = "recursion limit exceeded";

struct Cursor {
  std::string_view text;
  std::size_t index = 0;  // bytes consumed
  std::string_view failure_reason;
  std::size_t failure_offset = 0;  // bytes before the failure point

  bool at_end() const noexcept { return index >= text.size(); }

  // The next byte without consuming it, or -1 at the end.
  int peek() const noexcept { return at_end() ? -1 : static_cast<unsigned char>(text[index]); }

  // JSON whitespace only: space, tab, line feed, carriage return.
  int skip_whitespace() noexcept {
    while (!at_end()) {
      char c = text[index];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++index;
    }
    return peek();
  }

  // A failure after the consumed bytes. Returns false for the caller to
  // return.
  bool fail(std::string_view reason) noexcept {
    failure_reason = reason;
    failure_offset = index;
    return false;
  }

  // A failure at the byte looked at next: reported just after it.
  bool fail_at_next(std::string_view reason) noexcept {
    failure_reason = reason;
    failure_offset = std::min(text.size(), index + 1);
    return false;
  }
};

// The bit no ASCII byte sets, in each byte of a word.
inline constexpr std::uint64_t ASCII_HIGH_BITS = 0x8080808080808080ULL;

// scan_string past the first run of plain bytes, which ended at i (not at
// a closing quotation mark) and set raw_bits.
bool scan_escaped_string(Cursor& cursor, std::string& decoded, std::string_view& body, std::size_t i,
                         std::uint64_t raw_bits);

// Reads the body of a string literal, the cursor just past its opening
// quotation mark, and leaves the cursor past the closing one. Text that is
// not UTF-8 fails. A body without escapes is a view of the cursor's text and
// decoded is left as it was; otherwise its decoded text is appended to
// decoded and body views it there (until decoded next grows).
inline bool scan_string(Cursor& cursor, std::string& decoded, std::string_view& body) {
  const std::string_view text = cursor.text;
  const std::size_t start = cursor.index;
  std::uint64_t raw_bits = 0;  // every bit set in a byte taken as it is
  const std::size_t i = plain_run_end(text, start, raw_bits);
  // Most literals hold no escape: the body is the bytes up to the closing
  // quotation mark, and ASCII ones need no check.
  if (i < text.size() && text[i] == '"') [[likely]] {
    cursor.index = i + 1;
    body = text.substr(start, i - start);
    return (raw_bits & ASCII_HIGH_BITS) == 0 || unicode::is_valid_utf8(body) || cursor.fail(INVALID_CODE_POINT);
  }
  return scan_escaped_string(cursor, decoded, body, i, raw_bits);
}

// The same, the body always copied into out (cleared first).
bool scan_string(Cursor& cursor, std::string& out);

// A number literal's value: an integer when it is written without fraction
// or exponent and fits 64 signed bits, otherwise the nearest float.
struct Number {
  bool integer = false;
  bool integer_literal = false;  // written without fraction or exponent, whether it fits or not
  std::int64_t int_value = 0;
  double float_value = 0;
};

// Reads a number literal, the cursor at its '-' or first digit. Magnitudes
// beyond binary64 fail.
bool scan_number(Cursor& cursor, Number& out);

}  // namespace kirv::json
