/*
 * Checks the deflate helpers. append_deflated writes a complete stream into a string.
 * inflate_bounded unpacks a stream using an expected-size hint and a hard output limit, and
 * returns either the data or a failure message. Every stream comes from the deflated helper, so
 * each test is a round trip through both functions. The cases cover wrong size hints, output
 * exactly at and one byte past the limit, bytes after the stream, broken input, and appending to a
 * non-empty string.
 */
#include <gtest/gtest.h>

#include <string>

#include "binary/deflate.hpp"

namespace kirv::binary {
namespace {

// One MiB keeps the at-limit and over-limit inputs quick to build, and its value, 1048576, appears
// in the expected limit message.
constexpr std::size_t SMALL_LIMIT = 1 << 20;

// Wraps append_deflated so a test can get a fresh stream from data in one expression.
std::string deflated(std::string_view data) {
  std::string out;
  append_deflated(out, data);
  return out;
}

TEST(InflateBounded, RoundTripsWhateverTheExpectedSize) {
  const std::string data = std::string(100'000, 'a') + "tail";
  const std::string stream = deflated(data);
  // Expected sizes below, at and above the real one: the buffer grows by
  // doubling or is larger than needed, and the real length comes back.
  for (std::size_t expected : {std::size_t{0}, std::size_t{7}, data.size(), data.size() + 1, SMALL_LIMIT}) {
    auto out = inflate_bounded(stream, expected, SMALL_LIMIT);
    ASSERT_TRUE(out) << expected;
    EXPECT_EQ(out.value().view(), data) << expected;
  }
}

TEST(InflateBounded, OutputAtTheLimitPassesOneByteMoreFails) {
  for (std::size_t expected : {std::size_t{0}, SMALL_LIMIT}) {
    EXPECT_EQ(inflate_bounded(deflated(std::string(SMALL_LIMIT, '\0')), expected, SMALL_LIMIT).value().size,
              SMALL_LIMIT);
    // One byte past the limit fails even when the expected size equals the limit, so the hint
    // never raises the cap.
    auto bomb = inflate_bounded(deflated(std::string(SMALL_LIMIT + 1, '\0')), expected, SMALL_LIMIT);
    ASSERT_FALSE(bomb);
    EXPECT_EQ(bomb.error().message, "output exceeds the limit of 1048576 bytes");
  }
}

TEST(InflateBounded, IgnoresBytesAfterTheStream) {
  // The hint 7 is the payload length, and the bytes after the stream's end are neither reported
  // nor added to the output.
  auto out = inflate_bounded(deflated("payload") + "trailing garbage", 7, SMALL_LIMIT);
  ASSERT_TRUE(out);
  EXPECT_EQ(out.value().view(), "payload");
}

TEST(InflateBounded, BrokenStreamsGiveTheCodecReason) {
  const std::string stream = deflated(std::string(5000, 'x') + "y");
  for (std::string_view broken :
       {std::string_view(), std::string_view("\xff"), std::string_view(stream).substr(0, 3)}) {
    auto out = inflate_bounded(broken, 10, SMALL_LIMIT);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message, "invalid, corrupt or truncated deflate stream");
  }
}

TEST(AppendDeflated, AppendsAfterExistingBytes) {
  std::string out = "head";
  append_deflated(out, "body");
  ASSERT_EQ(out.substr(0, 4), "head");
  // Only the bytes after the four-byte head are inflated, which shows append_deflated added a
  // complete stream and left the prefix alone.
  EXPECT_EQ(inflate_bounded(std::string_view(out).substr(4), 4, SMALL_LIMIT).value().view(), "body");
}

}  // namespace
}  // namespace kirv::binary
