// Where a run of bytes that JSON strings hold as they are ends: the JSON
// reader copies such runs between escapes, the JSON writer between the bytes
// it escapes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kirv {

// The bytes that end a run: quotation mark, backslash and control characters.
inline bool ends_plain_run(unsigned char c) noexcept { return c < 0x20 || c == '"' || c == '\\'; }

// Position of the first byte at or after i that ends a run, or the text's
// size; `seen` collects the bits of every byte passed over, so that a caller
// learns whether the run was all ASCII without another pass. Eight bytes at a
// time while none of them ends it: most strings hold no such byte at all.
inline std::size_t plain_run_end(std::string_view text, std::size_t i, std::uint64_t& seen) noexcept {
  constexpr std::uint64_t ONES = 0x0101010101010101ULL;
  constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
  // Nonzero exactly when some byte of w is zero (or, for below(), below n).
  auto has_zero = [](std::uint64_t w) { return (w - ONES) & ~w & HIGHS; };
  auto below = [](std::uint64_t w, std::uint64_t n) { return (w - ONES * n) & ~w & HIGHS; };
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    const std::uint64_t ends = below(w, 0x20) | has_zero(w ^ (ONES * '"')) | has_zero(w ^ (ONES * '\\'));
    if (ends == 0) {
      seen |= w;
      continue;
    }
    if constexpr (std::endian::native == std::endian::little) {
      // Borrows only run toward later bytes, so the first byte flagged is
      // one that ends the run: strings shorter than a word end here.
      const auto first = static_cast<unsigned>(__builtin_ctzll(ends)) / 8;
      seen |= w & ((std::uint64_t{1} << (8 * first)) - 1);
      return i + first;
    }
    break;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (ends_plain_run(c)) break;
    seen |= c;
  }
  return i;
}

}  // namespace kirv
