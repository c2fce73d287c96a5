// Eight bytes at a time: the word tests behind the scanning loops that look
// for a few byte values in runs of text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kirv::swar {

inline constexpr std::uint64_t ONES = 0x0101010101010101ULL;
inline constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;

// The eight bytes at p, the first one in the lowest bits on every host.
inline std::uint64_t load(const char* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// The high bit of each byte of w below n (n at most 0x80). Borrows run only
// toward later bytes: the first flagged byte is always a true one, later
// flags may be false.
constexpr std::uint64_t bytes_below(std::uint64_t w, std::uint64_t n) noexcept { return (w - ONES * n) & ~w & HIGHS; }

constexpr std::uint64_t zero_bytes(std::uint64_t w) noexcept { return bytes_below(w, 1); }

// Flags the bytes of w equal to c, with the same caveat.
constexpr std::uint64_t bytes_equal(std::uint64_t w, unsigned char c) noexcept { return zero_bytes(w ^ (ONES * c)); }

// Index of the first byte whose bit is set in flags (flags nonzero).
inline unsigned first_byte(std::uint64_t flags) noexcept { return static_cast<unsigned>(std::countr_zero(flags)) / 8; }

}  // namespace kirv::swar
