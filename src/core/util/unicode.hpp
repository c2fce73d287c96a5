// Byte-level helpers for UTF-8 text: Unicode White_Space trimming, character
// boundaries and validation. Only to_valid_utf8 allocates.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kirv::unicode {

// The UTF-8 byte order mark, which readers drop from the start of their input.
inline constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

std::size_t non_ascii_whitespace_at(std::string_view text, std::size_t pos) noexcept;
std::size_t non_ascii_whitespace_before(std::string_view text, std::size_t end) noexcept;

inline bool is_ascii_whitespace(unsigned char c) noexcept { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Length in bytes of the White_Space character starting at text[pos], or 0.
inline std::size_t whitespace_at(std::string_view text, std::size_t pos) noexcept {
  auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) return is_ascii_whitespace(c) ? 1 : 0;
  return non_ascii_whitespace_at(text, pos);
}

// Length in bytes of the White_Space character ending at text[end - 1], or 0.
inline std::size_t whitespace_before(std::string_view text, std::size_t end) noexcept {
  if (end == 0) return 0;
  auto c = static_cast<unsigned char>(text[end - 1]);
  if (c < 0x80) return is_ascii_whitespace(c) ? 1 : 0;
  return non_ascii_whitespace_before(text, end);
}

// Bytes of leading White_Space.
inline std::size_t leading_whitespace(std::string_view text) noexcept {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t ws = whitespace_at(text, pos);
    if (ws == 0) break;
    pos += ws;
  }
  return pos;
}

inline std::string_view trim_start(std::string_view text) noexcept { return text.substr(leading_whitespace(text)); }

inline std::string_view trim_end(std::string_view text) noexcept {
  std::size_t end = text.size();
  while (std::size_t ws = whitespace_before(text, end)) end -= ws;
  return text.substr(0, end);
}

inline std::string_view trim(std::string_view text) noexcept { return trim_end(trim_start(text)); }

// Position of the first White_Space character, or npos.
std::size_t find_whitespace(std::string_view text) noexcept;

// Largest n <= limit such that text[0, n) ends on a character boundary.
std::size_t floor_char_boundary(std::string_view text, std::size_t limit) noexcept;

// Length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t valid_sequence_at(std::string_view text, std::size_t i) noexcept;

// Where text stops being well-formed UTF-8: the length of the valid prefix,
// and the bytes of the broken sequence that follows it (0 when the text ends
// inside a sequence that was well-formed so far).
struct Utf8Error {
  std::size_t valid_up_to;
  std::size_t error_length;
};

std::optional<Utf8Error> first_utf8_error(std::string_view text) noexcept;

bool is_valid_utf8(std::string_view text) noexcept;

// The text with every byte that starts no well-formed sequence replaced by
// U+FFFD.
std::string to_valid_utf8(std::string_view text);

// Appends the UTF-8 encoding of a Unicode scalar value.
void append_utf8(std::string& out, char32_t code_point);

// Calls visit(word) for each maximal run of non-White_Space characters.
template <class Visit>
void for_each_word(std::string_view text, Visit&& visit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t ws = whitespace_at(text, pos);
    if (ws != 0) {
      pos += ws;
      continue;
    }
    std::size_t start = pos;
    while (pos < text.size() && whitespace_at(text, pos) == 0) ++pos;
    visit(text.substr(start, pos - start));
  }
}

// Calls visit(piece) for each piece of text between separators, empty
// pieces included.
template <class Visit>
void for_each_piece(std::string_view text, char separator, Visit&& visit) {
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    visit(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

}  // namespace kirv::unicode
