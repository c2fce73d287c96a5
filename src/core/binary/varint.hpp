// The integer and float encodings of the .kirvb body: unsigned LEB128
// varints, zigzag-mapped signed integers, little-endian binary64.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "writers/output_buffer.hpp"

namespace kirv::binary {

// Enough for 64 bits at 7 bits per byte.
inline constexpr std::size_t MAX_VARINT_BYTES = 10;
inline constexpr std::size_t FLOAT_BYTES = 8;

// Maps 0, -1, 1, -2 to 0, 1, 2, 3 so small magnitudes of either sign get short varints; n >> 63 is
// all ones for a negative n, e.g. -1 gives 0x…FE ^ 0x…FF = 1.
inline std::uint64_t zigzag(std::int64_t n) {
  return (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
}

// 0 - (u & 1) is all ones when the low bit is set, flipping the rest back: 3 gives 1 ^ 0x…FF = -2.
inline std::int64_t unzigzag(std::uint64_t u) { return static_cast<std::int64_t>((u >> 1) ^ (0 - (u & 1))); }

inline void write_varint(OutputBuffer& out, std::uint64_t value) {
  char bytes[MAX_VARINT_BYTES];
  std::size_t n = 0;
  // Seven bits per byte, lowest group first, high bit set while more follow: 300 becomes 0xAC
  // 0x02.
  while (value >= 0x80) {
    bytes[n++] = static_cast<char>(value | 0x80);
    value >>= 7;
  }
  bytes[n++] = static_cast<char>(value);
  out.write(bytes, n);
}

inline void write_float(OutputBuffer& out, double value) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  // Swapped on big-endian hosts so the file holds little-endian bytes everywhere.
  if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
  char bytes[FLOAT_BYTES];
  std::memcpy(bytes, &bits, FLOAT_BYTES);
  out.write(bytes, FLOAT_BYTES);
}

// Reads exactly FLOAT_BYTES bytes starting at bytes.
inline double read_float(const unsigned char* bytes) {
  std::uint64_t bits;
  std::memcpy(&bits, bytes, FLOAT_BYTES);
  if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
  return std::bit_cast<double>(bits);
}

}  // namespace kirv::binary
