/*
 * Converts between raw bytes and hexadecimal text. Decoding trims surrounding White_Space, accepts
 * digits of either case, and fails on an odd length or any non-hex byte. Encoding writes two
 * lower-case digits per byte, high nibble first, so 0xAB gives "ab".
 */
#include "kirv/hex.hpp"

#include "util/ascii.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

}  // namespace

Result<std::string> decode_hex(std::string_view text) {
  text = unicode::trim(text);
  if (text.size() % 2 != 0) return Failure{std::string(HEX_ODD_LENGTH_MESSAGE)};
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = ascii::hex_value(text[i]);
    int lo = ascii::hex_value(text[i + 1]);
    if (hi < 0 || lo < 0) return Failure{std::string(HEX_INVALID_DIGIT_MESSAGE)};
    // Each pair is one byte, first digit high: "4A" gives 4 << 4 | 10 = 74.
    bytes.push_back(static_cast<char>(hi << 4 | lo));
  }
  return bytes;
}

std::string encode_hex(std::string_view bytes) {
  std::string text(2 * bytes.size(), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    text[2 * i] = HEX_DIGITS[b >> 4];
    text[2 * i + 1] = HEX_DIGITS[b & 0xF];
  }
  return text;
}

}  // namespace kirv
