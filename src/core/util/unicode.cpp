/*
 * UTF-8 helpers: finding non-ASCII White_Space forward from or backward to a position, stepping
 * back to a character boundary, validating, repairing and encoding. scan_sequence is the one
 * validator. valid_sequence_at, first_utf8_error and to_valid_utf8 each read its length and
 * validity, so all three agree on which bytes are well-formed.
 */
#include "util/unicode.hpp"

#include <cstdint>
#include <cstring>

namespace kirv::unicode {
namespace {

// Read as unsigned so that comparisons with 0x80 and above behave the same whether char is signed
// or not.
inline unsigned char byte(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

// Second and third bytes of the three-byte White_Space characters, keyed by
// the lead byte: E1 9A 80; E2 80 80..8A, A8, A9, AF; E2 81 9F; E3 80 80.
bool is_three_byte_whitespace(unsigned char b0, unsigned char b1, unsigned char b2) {
  switch (b0) {
    case 0xE1:
      return b1 == 0x9A && b2 == 0x80;
    case 0xE2:
      if (b1 == 0x80) return b2 <= 0x8A ? b2 >= 0x80 : (b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF);
      return b1 == 0x81 && b2 == 0x9F;
    case 0xE3:
      return b1 == 0x80 && b2 == 0x80;
    default:
      return false;
  }
}

}  // namespace

std::size_t non_ascii_whitespace_at(std::string_view text, std::size_t pos) noexcept {
  unsigned char c = byte(text, pos);
  if (c == 0xC2) {
    // A C2 as the last byte has no second byte and matches nothing.
    if (pos + 1 < text.size() && (byte(text, pos + 1) == 0x85 || byte(text, pos + 1) == 0xA0)) return 2;
    return 0;
  }
  // The bound check keeps all three bytes inside the text; a lead too near the end matches
  // nothing.
  if (pos + 2 < text.size() && is_three_byte_whitespace(c, byte(text, pos + 1), byte(text, pos + 2))) return 3;
  return 0;
}

std::size_t non_ascii_whitespace_before(std::string_view text, std::size_t end) noexcept {
  // end is at least 1: whitespace_before returns for end == 0 before calling here.
  unsigned char c = byte(text, end - 1);
  if ((c == 0x85 || c == 0xA0) && end >= 2 && byte(text, end - 2) == 0xC2) return 2;
  // The three bytes ending at end are tested with the same table as the forward search.
  if (end >= 3 && is_three_byte_whitespace(byte(text, end - 3), byte(text, end - 2), c)) return 3;
  return 0;
}

std::size_t find_whitespace(std::string_view text) noexcept {
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    // Tested at every byte, not only at character starts; continuation bytes never match, because
    // each test is keyed on a lead byte.
    if (whitespace_at(text, pos) != 0) return pos;
  }
  return std::string_view::npos;
}

std::size_t floor_char_boundary(std::string_view text, std::size_t limit) noexcept {
  if (limit >= text.size()) return text.size();
  while (limit > 0 && (byte(text, limit) & 0xC0) == 0x80) --limit;
  return limit;
}

namespace {

// How much of the sequence at text[i] is well-formed: all of it (valid), or
// the bytes before the first one that breaks it, 0 when the text ends
// inside a sequence that was well-formed so far.
struct SequenceScan {
  std::size_t length;
  bool valid;
};

SequenceScan scan_sequence(std::string_view text, std::size_t i) noexcept {
  unsigned char c = byte(text, i);
  if (c < 0x80) return {1, true};
  std::size_t len;
  // The first continuation byte gets a narrower range for some leads, which rules out overlong
  // forms and values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    // 80..BF are stray continuations, C0 and C1 could only encode overlong forms, and F5 and above
    // lie beyond U+10FFFF.
    return {1, false};
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= text.size()) return {0, false};
    unsigned char b = byte(text, i + k);
    bool fits = k == 1 ? (b >= lo && b <= hi) : (b & 0xC0) == 0x80;
    // k counts the lead and every good continuation before the breaking byte.
    if (!fits) return {k, false};
  }
  return {len, true};
}

}  // namespace

std::size_t valid_sequence_at(std::string_view text, std::size_t i) noexcept {
  SequenceScan scan = scan_sequence(text, i);
  // Any invalid scan reports 0, so callers step over one byte and scan again.
  return scan.valid ? scan.length : 0;
}

std::optional<Utf8Error> first_utf8_error(std::string_view text) noexcept {
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
  for (std::size_t i = 0; i < text.size();) {
    // Most text is ASCII: skip it eight bytes at a time.
    std::uint64_t word;
    // The word test needs eight whole bytes. The tail, and any word holding a non-ASCII byte, fall
    // through to the byte path.
    if (i + sizeof word <= text.size()) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & HIGH_BITS) == 0) {
        i += sizeof word;
        continue;
      }
    }
    // Any ASCII bytes before the first non-ASCII one in a word are passed one at a time.
    if (byte(text, i) < 0x80) {
      ++i;
      continue;
    }
    SequenceScan scan = scan_sequence(text, i);
    // i is the valid prefix: every byte before it was checked.
    if (!scan.valid) return Utf8Error{i, scan.length};
    i += scan.length;
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view text) noexcept { return !first_utf8_error(text); }

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = valid_sequence_at(text, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      // Only the first bad byte is replaced and scanning resumes right after it. E2 followed by 28
      // gives U+FFFD, then 28 copied as it is.
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  // The branch follows the number of significant bits (7, 11, 16 or 21). U+00E9 gives C3 A9: 0xE9
  // >> 6 = 3 and 0xE9 & 0x3F = 0x29.
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace kirv::unicode
