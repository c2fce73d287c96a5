/*
 * Strict readers for numbers in text: each must consume the whole text under its own grammar.
 * parse_f64 takes the sign off itself and matches inf, infinity and nan without regard to case.
 * Any other text must pass a decimal-grammar check before std::from_chars reads it, with strtod
 * used for magnitudes out of range. The integer readers build the value digit by digit and return
 * empty on bad input or overflow.
 */
#include "util/numbers.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

#include "util/ascii.hpp"

namespace kirv::numbers {
namespace {

// Below 10^18, far from either end of the signed 64-bit range: an integer
// of this many digits needs no overflow check per digit.
constexpr std::size_t UNCHECKED_I64_DIGITS = 18;

// lower must already be lower case. Only ASCII capitals in text are folded, so "INF" matches "inf"
// while every other byte must match exactly.
bool equals_ignore_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Digits with an optional fraction (at least one digit in all) and an
// optional exponent, nothing else.
bool is_decimal_literal(std::string_view s) {
  std::size_t i = 0, digits = 0;
  while (i < s.size() && ascii::is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && ascii::is_digit(s[i])) ++i, ++digits;
  }
  // "1." and ".5" pass and "." fails; a fraction counts only with a digit on at least one side of
  // the point.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_start = i;
    while (i < s.size() && ascii::is_digit(s[i])) ++i;
    // An 'e' with no digits after it, as in "1e" or "2e+", is refused.
    if (i == exp_start) return false;
  }
  return i == s.size();
}

}  // namespace

std::optional<double> parse_f64(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  // The sign is taken off here because from_chars accepts no '+', and the inf/nan names are
  // compared without it.
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  double magnitude;
  if (equals_ignore_case(body, "inf") || equals_ignore_case(body, "infinity")) {
    magnitude = std::numeric_limits<double>::infinity();
  } else if (equals_ignore_case(body, "nan")) {
    magnitude = std::numeric_limits<double>::quiet_NaN();
  } else {
    // Only the plain decimal grammar reaches from_chars, whatever other forms from_chars itself
    // would take.
    if (!is_decimal_literal(body)) return std::nullopt;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), magnitude);
    if (ec == std::errc::result_out_of_range) {
      // from_chars leaves the result unset; strtod rounds to inf or zero.
      std::string copy(body);
      // strtod needs a terminated string, hence the copy.
      magnitude = std::strtod(copy.c_str(), nullptr);
    } else if (ec != std::errc() || end != body.data() + body.size()) {
      return std::nullopt;
    }
  }
  // Negating after the read keeps the sign of zero and infinity: "-0" gives -0.0.
  return negative ? -magnitude : magnitude;
}

std::optional<std::int64_t> parse_i64(std::string_view text, PlusSign plus) {
  std::string_view digits = text;
  bool negative = false;
  // '-' is always taken; '+' only when Allowed. With Refused, "+5" keeps its '+', which then fails
  // the digit test.
  if (!digits.empty() && (digits[0] == '-' || (plus == PlusSign::Allowed && digits[0] == '+'))) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  // 18 digits stay below 10^18, so this loop cannot overflow. Longer texts, including ones padded
  // with leading zeros, take the checked loop.
  if (digits.size() <= UNCHECKED_I64_DIGITS) {
    std::int64_t value = 0;
    for (char c : digits) {
      if (!ascii::is_digit(c)) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
  }
  // Accumulate negatively so that the minimum integer needs no special case.
  std::int64_t value = 0;
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  for (char c : digits) {
    if (!ascii::is_digit(c)) return std::nullopt;
    int d = c - '0';
    // Requires value * 10 - d >= min before computing it. For d = 8, (min + 8) / 10 is exactly
    // -922337203685477580, the least value allowed, which yields min itself.
    if (value < (min + d) / 10) return std::nullopt;
    value = value * 10 - d;
  }
  if (negative) return value;
  // Only "-9223372036854775808" reaches min, and its positive twin exceeds the maximum.
  if (value == min) return std::nullopt;
  return -value;
}

std::optional<std::uint64_t> parse_u64(std::string_view text) {
  // A '-' is not taken off and fails the digit test.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!ascii::is_digit(c)) return std::nullopt;
    auto d = static_cast<std::uint64_t>(c - '0');
    // Requires value * 10 + d <= max. At value 1844674407370955161, a last digit of 5 gives the
    // maximum, 18446744073709551615, while 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

}  // namespace kirv::numbers
