// Hexadecimal text to bytes, for hosts that pass binary data as text.
#pragma once

#include <string>
#include <string_view>

#include "kirv/result.hpp"

namespace kirv {

inline constexpr std::string_view HEX_ODD_LENGTH_MESSAGE = "hex string must have even length";
inline constexpr std::string_view HEX_INVALID_DIGIT_MESSAGE = "invalid hex digit";

// Trims surrounding white space, then reads pairs of hex digits (either
// case, most significant first).
Result<std::string> decode_hex(std::string_view text);

// Two lower-case hex digits per byte, no prefix or separators.
std::string encode_hex(std::string_view bytes);

}  // namespace kirv
