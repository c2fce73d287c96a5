// Unaligned loads that read a short text in at most two words, overlapping
// in its middle, instead of byte by byte: for the per-key and per-value work
// of building dicts.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kirv::py {

// Loads that put the first byte lowest on every host, so that a short text
// read in two overlapping halves can be put together again.
inline std::uint64_t load64(const char* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

inline std::uint64_t load32(const char* p) noexcept {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
  return w;
}

// The first and the last eight bytes of a text; a text shorter than that is
// both, its bytes in a zero-padded word. With the length they hold every
// byte of a text of up to sixteen bytes.
struct EndWords {
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
};

inline EndWords end_words(std::string_view text) noexcept {
  const char* p = text.data();
  const std::size_t n = text.size();
  if (n >= 8) return {load64(p), load64(p + n - 8)};
  std::uint64_t word = 0;
  if (n >= 4) {
    word = load32(p) | load32(p + n - 4) << (8 * (n - 4));
  } else if (n > 0) {
    // The first, the middle and the last byte cover one to three.
    auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i); };
    word = byte(0) | byte(n / 2) | byte(n - 1);
  }
  return {word, word};
}

}  // namespace kirv::py
