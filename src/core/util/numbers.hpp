// Strict number readers shared by the parsers, the decimal form of a signed
// 64-bit integer, and the range of binary64 numbers that convert to one.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kirv::numbers {

// 2^63: the first magnitude a signed 64-bit integer cannot hold. Exactly
// representable, so comparisons with it are exact.
inline constexpr double TWO_TO_63 = 9223372036854775808.0;

// A whole number of magnitude below 2^63, which converts to a signed 64-bit
// integer exactly. NaN fails the first test and the infinities the second.
inline bool is_whole_below_2_63(double x) noexcept { return std::trunc(x) == x && std::fabs(x) < TWO_TO_63; }

// The standard binary64 grammar: an optional sign, then digits with an
// optional fraction and exponent ("1.", ".5", "2e-3"), or inf, infinity or
// nan in any letter case. Out-of-range magnitudes give an infinity or zero.
std::optional<double> parse_f64(std::string_view text);

// Whether an integer text may start with '+': type hints accept it, while an
// untyped "+5" stays text.
enum class PlusSign : std::uint8_t { Refused, Allowed };

// An optional sign and decimal digits; empty when malformed or outside the
// signed 64-bit range.
std::optional<std::int64_t> parse_i64(std::string_view text, PlusSign plus);

// An optional '+' and decimal digits; empty when malformed or beyond 64
// unsigned bits.
std::optional<std::uint64_t> parse_u64(std::string_view text);

// Appends value's decimal digits, '-' first when negative.
inline void append_i64(std::string& out, std::int64_t value) {
  char digits[24];  // any int64 with its sign
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace kirv::numbers
