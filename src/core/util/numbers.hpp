// Strict number readers shared by the parsers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kirv::numbers {

// The standard binary64 grammar: an optional sign, then digits with an
// optional fraction and exponent ("1.", ".5", "2e-3"), or inf, infinity or
// nan in any letter case. Out-of-range magnitudes give an infinity or zero.
std::optional<double> parse_f64(std::string_view text);

// An optional sign (the leading '+' only when allow_plus) and decimal digits;
// empty when malformed or outside the signed 64-bit range.
std::optional<std::int64_t> parse_i64(std::string_view text, bool allow_plus);

// An optional '+' and decimal digits; empty when malformed or beyond 64
// unsigned bits.
std::optional<std::uint64_t> parse_u64(std::string_view text);

}  // namespace kirv::numbers
