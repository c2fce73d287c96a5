/*
 * Tests the varint encoding and the bounds-checked BodyReader. write_varint writes through an
 * OutputBuffer over a string, and BodyReader reads from a view of bytes. Each read returns false
 * on failure and leaves the reason in failure(). The cases pin the byte layout, the zigzag mapping
 * of signed values, the ten-byte ceiling for 64 bits, and the messages for short or oversized
 * input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "binary/body_reader.hpp"
#include "binary/varint.hpp"

namespace kirv::binary {
namespace {

// The OutputBuffer lives in an inner scope, so whatever it does when it is destroyed has happened
// before out is returned.
std::string varint_bytes(std::uint64_t value) {
  std::string out;
  {
    OutputBuffer buffer(out);
    write_varint(buffer, value);
  }
  return out;
}

TEST(Varint, EncodesSevenBitsPerByteLowFirst) {
  struct {
    std::uint64_t value;
    std::string bytes;
  } cases[] = {
      {0, std::string(1, '\0')},
      {127, "\x7f"},
      {128, "\x80\x01"},
      {300, "\xac\x02"},
      {std::numeric_limits<std::uint64_t>::max(), std::string(9, '\xff') + "\x01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(varint_bytes(c.value), c.bytes) << c.value;
    // Reading an encoding back must consume every byte, so remaining() ends at zero.
    BodyReader reader(c.bytes);
    std::uint64_t read = 0;
    ASSERT_TRUE(reader.varint(read));
    EXPECT_EQ(read, c.value);
    EXPECT_EQ(reader.remaining(), 0u);
  }
}

TEST(Varint, Zigzag) {
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  struct {
    std::int64_t n;
    std::uint64_t u;
  } cases[] = {{0, 0},
               {-1, 1},
               {1, 2},
               {-2, 3},
               {max, std::numeric_limits<std::uint64_t>::max() - 1},
               {min, std::numeric_limits<std::uint64_t>::max()}};
  for (const auto& c : cases) {
    // Zigzag interleaves signs so that 0, -1, 1 and -2 map to 0, 1, 2 and 3, and the int64
    // extremes take the two largest unsigned values.
    EXPECT_EQ(zigzag(c.n), c.u) << c.n;
    EXPECT_EQ(unzigzag(c.u), c.n) << c.u;
  }
}

TEST(BodyReader, TenthVarintByteCarriesBit63Only) {
  // The reader views its bytes, so they must outlive it.
  const std::string high_bytes = std::string(9, '\x80') + "\x7f";
  // After nine continuation bytes the tenth byte contributes only its lowest bit. The input with
  // that bit set gives 1<<63, and the one with it clear gives 0, so the tenth byte's higher bits
  // are dropped rather than rejected.
  const std::string zero_bytes = std::string(9, '\x80') + "\x7e";
  std::uint64_t read = 0;
  BodyReader high(high_bytes);
  ASSERT_TRUE(high.varint(read));
  EXPECT_EQ(read, std::uint64_t{1} << 63);
  BodyReader zero(zero_bytes);
  ASSERT_TRUE(zero.varint(read));
  EXPECT_EQ(read, 0u);
}

TEST(BodyReader, VarintFaults) {
  struct {
    std::string bytes;
    std::string_view message;
  } cases[] = {
      {"", "unexpected end of data in varint"},
      {"\x80", "unexpected end of data in varint"},
      {std::string(9, '\xff'), "unexpected end of data in varint"},
      {std::string(10, '\xff'), "varint overflow"},
      {std::string(9, '\x80') + "\x80\x00", "varint overflow"},
  };
  // Running out of input after continuation bytes is an end-of-data error, even after nine bytes,
  // while ten bytes whose tenth still continues report overflow.
  for (const auto& c : cases) {
    BodyReader reader(c.bytes);
    std::uint64_t read = 0;
    EXPECT_FALSE(reader.varint(read));
    // failure() holds the message of the latest failed read. The size is streamed because the
    // bytes themselves are not printable.
    EXPECT_EQ(reader.failure(), c.message) << c.bytes.size();
  }
}

TEST(BodyReader, BoundsCheckedReads) {
  BodyReader reader(std::string("\x01\x02\x03", 3));
  std::string_view bytes;
  EXPECT_FALSE(reader.bytes(4, bytes, "short"));
  EXPECT_EQ(reader.failure(), "short");
  // The largest uint64 length is refused with its own message. Failed reads leave the position
  // unmoved, which is why reading all three bytes later still succeeds.
  EXPECT_FALSE(reader.bytes(std::numeric_limits<std::uint64_t>::max(), bytes, "overflow"));
  EXPECT_EQ(reader.failure(), "overflow");
  double d;
  // A float64 needs eight bytes and only three remain.
  EXPECT_FALSE(reader.float64(d, "float"));
  ASSERT_TRUE(reader.bytes(3, bytes, "unused"));
  std::uint8_t b;
  // Once all three bytes are taken, even a single further byte is refused.
  EXPECT_FALSE(reader.byte(b, "end"));
  EXPECT_EQ(reader.failure(), "end");
}

}  // namespace
}  // namespace kirv::binary
