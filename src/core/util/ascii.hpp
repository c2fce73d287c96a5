// Classes of ASCII bytes, one table for every reader: decimal digits, word
// bytes (letters, digits, '_') and hexadecimal digits with their values.
// Bytes from 0x80 up belong to no class, so a test on one byte of UTF-8 text
// never matches inside a multi-byte character.
#pragma once

#include <array>
#include <cstdint>

namespace kirv::ascii {

namespace detail {

enum : std::uint8_t { WORD = 1, HEX = 2 };

// Each byte's classes in the low bits and, for a hexadecimal digit, its value
// in the high nibble.
inline constexpr std::array<std::uint8_t, 256> CLASS = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = WORD | HEX | (c - '0') << 4;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = WORD;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = WORD;
  for (int c = 'a'; c <= 'f'; ++c) table[c] |= HEX | (c - 'a' + 10) << 4;
  for (int c = 'A'; c <= 'F'; ++c) table[c] |= HEX | (c - 'A' + 10) << 4;
  table['_'] = WORD;
  return table;
}();

constexpr std::uint8_t class_of(char c) noexcept { return CLASS[static_cast<unsigned char>(c)]; }

}  // namespace detail

// Takes int so that a reader's lookahead, where -1 stands for the end of the
// text, needs no cast; one subtraction and one comparison, cheaper than a load.
constexpr bool is_digit(int c) noexcept { return static_cast<unsigned>(c - '0') < 10u; }

// Letters, digits and '_': the bytes of a name in an expression.
constexpr bool is_word(char c) noexcept { return detail::class_of(c) & detail::WORD; }

// The value of a hexadecimal digit of either case, -1 for any other byte.
constexpr int hex_value(char c) noexcept {
  const std::uint8_t cls = detail::class_of(c);
  return cls & detail::HEX ? cls >> 4 : -1;
}

}  // namespace kirv::ascii
