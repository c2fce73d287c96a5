// String literals: escapes, surrogate pairs and the checks on raw bytes.
#include <cstdint>

#include "json/cursor.hpp"
#include "util/ascii.hpp"
#include "util/plain_run.hpp"
#include "util/unicode.hpp"

namespace kirv::json {
namespace {

constexpr std::size_t HEX_ESCAPE_DIGITS = 4;
constexpr std::uint32_t LEADING_SURROGATE_FIRST = 0xD800;
constexpr std::uint32_t LEADING_SURROGATE_LAST = 0xDBFF;
constexpr std::uint32_t TRAILING_SURROGATE_FIRST = 0xDC00;
constexpr std::uint32_t TRAILING_SURROGATE_LAST = 0xDFFF;
constexpr std::uint32_t FIRST_SUPPLEMENTARY = 0x10000;

bool is_leading_surrogate(std::uint32_t unit) {
  return unit >= LEADING_SURROGATE_FIRST && unit <= LEADING_SURROGATE_LAST;
}

bool is_trailing_surrogate(std::uint32_t unit) {
  return unit >= TRAILING_SURROGATE_FIRST && unit <= TRAILING_SURROGATE_LAST;
}

// The four digits after "\u". All four are consumed before they are judged,
// so a bad digit is reported after the group.
bool scan_hex_unit(Cursor& cursor, std::uint32_t& unit) {
  if (cursor.text.size() - cursor.index < HEX_ESCAPE_DIGITS) {
    cursor.index = cursor.text.size();
    return cursor.fail(EOF_IN_STRING);
  }
  unit = 0;
  bool valid = true;
  for (std::size_t k = 0; k < HEX_ESCAPE_DIGITS; ++k) {
    int digit = ascii::hex_value(cursor.text[cursor.index + k]);
    valid = valid && digit >= 0;
    unit = (unit << 4) | static_cast<std::uint32_t>(digit & 0xF);
  }
  cursor.index += HEX_ESCAPE_DIGITS;
  return valid || cursor.fail(INVALID_ESCAPE);
}

// Expects the next byte to be `wanted` and consumes it either way.
bool expect_pair_byte(Cursor& cursor, char wanted) {
  if (cursor.at_end()) return cursor.fail(EOF_IN_STRING);
  return cursor.text[cursor.index++] == wanted || cursor.fail(UNEXPECTED_END_OF_HEX_ESCAPE);
}

// After "\u": a code point of the Basic Multilingual Plane, or a UTF-16
// surrogate pair written as two escapes. Lone surrogates cannot be UTF-8.
bool scan_unicode_escape(Cursor& cursor, std::string& out) {
  std::uint32_t unit = 0;
  if (!scan_hex_unit(cursor, unit)) return false;
  if (is_trailing_surrogate(unit)) return cursor.fail(LONE_LEADING_SURROGATE);
  if (!is_leading_surrogate(unit)) {
    unicode::append_utf8(out, unit);
    return true;
  }
  if (!expect_pair_byte(cursor, '\\') || !expect_pair_byte(cursor, 'u')) return false;
  std::uint32_t low = 0;
  if (!scan_hex_unit(cursor, low)) return false;
  if (!is_trailing_surrogate(low)) return cursor.fail(LONE_LEADING_SURROGATE);
  unicode::append_utf8(
      out, FIRST_SUPPLEMENTARY + ((unit - LEADING_SURROGATE_FIRST) << 10) + (low - TRAILING_SURROGATE_FIRST));
  return true;
}

// After a backslash.
bool scan_escape(Cursor& cursor, std::string& out) {
  if (cursor.at_end()) return cursor.fail(EOF_IN_STRING);
  switch (cursor.text[cursor.index++]) {
    case '"':
      out += '"';
      return true;
    case '\\':
      out += '\\';
      return true;
    case '/':
      out += '/';
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'u':
      return scan_unicode_escape(cursor, out);
    default:
      return cursor.fail(INVALID_ESCAPE);
  }
}

}  // namespace

bool scan_escaped_string(Cursor& cursor, std::string& decoded, std::string_view& body, std::size_t i,
                         std::uint64_t raw_bits) {
  const std::string_view text = cursor.text;
  const std::size_t first = decoded.size();
  std::size_t run = cursor.index;  // first byte not yet copied to decoded
  while (true) {
    cursor.index = i;
    if (i == text.size()) return cursor.fail(EOF_IN_STRING);
    decoded.append(text.data() + run, i - run);
    ++cursor.index;
    switch (text[i]) {
      case '"':
        // Escapes only ever add whole UTF-8 sequences, so checking the
        // decoded text checks the raw bytes.
        body = std::string_view(decoded).substr(first);
        return (raw_bits & ASCII_HIGH_BITS) == 0 || unicode::is_valid_utf8(body) || cursor.fail(INVALID_CODE_POINT);
      case '\\':
        if (!scan_escape(cursor, decoded)) return false;
        run = cursor.index;
        break;
      default:
        return cursor.fail(CONTROL_CHARACTER_IN_STRING);
    }
    i = plain_run_end(text, cursor.index, raw_bits);
  }
}

bool scan_string(Cursor& cursor, std::string& out) {
  out.clear();
  std::string_view body;
  if (!scan_string(cursor, out, body)) return false;
  // Every escape adds a byte: out still empty means body is a view of the
  // text.
  if (out.empty()) out.append(body);
  return true;
}

}  // namespace kirv::json
