#include "util/ascii.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace kirv {
namespace {

// Every byte, as char (signed on this platform, so the upper half comes in
// negative), against the classes spelled out as ranges.
TEST(AsciiTest, EveryByteHasTheClassesOfItsRanges) {
  constexpr std::string_view HEX = "0123456789abcdef";
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool digit = b >= '0' && b <= '9';
    const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    const std::size_t hex = HEX.find(static_cast<char>(b >= 'A' && b <= 'F' ? b + ('a' - 'A') : b));
    EXPECT_EQ(ascii::is_digit(c), digit) << b;
    EXPECT_EQ(ascii::is_digit(b), digit) << b;
    EXPECT_EQ(ascii::is_word(c), digit || letter || b == '_') << b;
    EXPECT_EQ(ascii::hex_value(c), hex == std::string_view::npos ? -1 : static_cast<int>(hex)) << b;
  }
  EXPECT_FALSE(ascii::is_digit(-1));  // a reader's end of text
}

}  // namespace
}  // namespace kirv
