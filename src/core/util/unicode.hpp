// Byte-level helpers for UTF-8 text: Unicode White_Space trimming, character
// boundaries and validation. Nothing here allocates.
#pragma once

#include <cstddef>
#include <string_view>

namespace kirv::unicode {

// Length in bytes of the White_Space character starting at text[pos], or 0.
std::size_t whitespace_at(std::string_view text, std::size_t pos) noexcept;

// Length in bytes of the White_Space character ending at text[end - 1], or 0.
std::size_t whitespace_before(std::string_view text, std::size_t end) noexcept;

// Bytes of leading White_Space.
std::size_t leading_whitespace(std::string_view text) noexcept;

std::string_view trim_start(std::string_view text) noexcept;
std::string_view trim_end(std::string_view text) noexcept;
inline std::string_view trim(std::string_view text) noexcept { return trim_end(trim_start(text)); }

// Position of the first White_Space character, or npos.
std::size_t find_whitespace(std::string_view text) noexcept;

// Largest n <= limit such that text[0, n) ends on a character boundary.
std::size_t floor_char_boundary(std::string_view text, std::size_t limit) noexcept;

bool is_valid_utf8(std::string_view text) noexcept;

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

}  // namespace kirv::unicode
