// The format marker: numbers laid out by printf-like patterns.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/chain.hpp"
#include "engine/markers.hpp"
#include "engine/values.hpp"
#include "util/ascii.hpp"
#include "util/numbers.hpp"

namespace kirv {
namespace {

// Room for any binary64 in fixed notation with the most decimals allowed.
constexpr std::size_t FIXED_BUFFER_BYTES = 310 + 1 + MAX_FORMAT_DECIMALS + 8;

std::string non_finite(double x) {
  // NaN is tested first because it compares false with 0, so it would otherwise print as "inf".
  if (std::isnan(x)) return "NaN";
  return x < 0 ? "-inf" : "inf";
}

// Splits to_chars' scientific text at its exponent, which it writes with a
// sign and at least two digits.
struct Scientific {
  std::string_view mantissa;
  bool negative_exponent;
  std::string_view exponent_digits;  // without leading zeros
};

Scientific split_scientific(std::string_view text) {
  // The text is split at the last 'e'. For "1.5e-07" this gives mantissa "1.5", negative set and
  // digits "7". For "1e+00" the digits stay "0", because the loop always keeps one digit.
  std::size_t e = text.rfind('e');
  std::string_view exponent = text.substr(e + 1);
  bool negative = !exponent.empty() && exponent[0] == '-';
  if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.remove_prefix(1);
  while (exponent.size() > 1 && exponent[0] == '0') exponent.remove_prefix(1);
  return {text.substr(0, e), negative, exponent};
}

std::string shortest_scientific(double x) {
  // Both zeros, including -0.0, compare equal to 0, so negative zero is written as "0e+0" without
  // a sign.
  if (x == 0) return "0e+0";
  if (!std::isfinite(x)) return non_finite(x);
  char buffer[48];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
  (void)ec;  // 48 bytes hold any shortest scientific binary64
  // The exponent is shortened and keeps its sign: 12345 gives "1.2345e+04" from to_chars, which
  // becomes "1.2345e+4".
  Scientific parts = split_scientific(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
  std::string_view mantissa = parts.mantissa;
  if (mantissa.ends_with(".0")) mantissa.remove_suffix(2);
  std::string out(mantissa);
  out += parts.negative_exponent ? "e-" : "e+";
  out += parts.exponent_digits;
  return out;
}

// Fixed output is returned exactly as to_chars writes it. Scientific output keeps a sign only on
// negative exponents, so 1234.5 with 2 decimals gives "1.23e3" and 0.00123 gives "1.23e-3". This
// differs from shortest_scientific, which always writes "e+".
std::string with_decimals(double x, std::size_t decimals, bool scientific) {
  if (!std::isfinite(x)) return non_finite(x);
  char buffer[FIXED_BUFFER_BYTES];
  auto format = scientific ? std::chars_format::scientific : std::chars_format::fixed;
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, format, static_cast<int>(decimals));
  (void)ec;  // the buffer holds the longest fixed text allowed
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (!scientific) return std::string(text);
  Scientific parts = split_scientific(text);
  std::string out(parts.mantissa);
  out += parts.negative_exponent ? "e-" : "e";
  out += parts.exponent_digits;
  return out;
}

std::string padded(std::string text, char fill, std::uint64_t width) {
  // The width is capped at MAX_FORMAT_WIDTH so a huge number in the pattern cannot force a huge
  // string. Text already at least that long is never cut.
  const auto target = static_cast<std::size_t>(std::min<std::uint64_t>(width, MAX_FORMAT_WIDTH));
  if (text.size() < target) text.insert(0, target - text.size(), fill);
  return text;
}

std::string format_int(std::string_view pattern, std::int64_t n) {
  std::string decimal = std::to_string(n);
  // A 'd' or 'i' anywhere in the pattern selects integer output. Only the exact forms "%Nd" and
  // "%0Nd" pad, and anything else, including the default "%s", gives plain decimal.
  if (pattern.find_first_of("di") != std::string_view::npos) {
    if (pattern.size() > 2 && pattern.front() == '%' && (pattern.back() == 'd' || pattern.back() == 'i')) {
      std::string_view width = pattern.substr(1, pattern.size() - 2);
      // "%05d" with 42 gives "00042", and "%5d" gives "   42". "%0d" has a one-character width, so
      // it falls to the space branch with width 0 and leaves the text unchanged.
      if (width.size() >= 2 && width[0] == '0') {
        if (auto zeros = numbers::parse_u64(width.substr(1))) return padded(std::move(decimal), '0', *zeros);
      } else if (auto spaces = numbers::parse_u64(width)) {
        return padded(std::move(decimal), ' ', *spaces);
      }
    }
    return decimal;
  }
  // Patterns with 'f' or 'e' but no 'd' or 'i' format the integer as a double, so "%.2f" with 3
  // gives "3.00".
  if (pattern.find_first_of("fe") != std::string_view::npos) {
    return format_float_pattern(pattern, static_cast<double>(n));
  }
  return decimal;
}

// A digit count, "+" allowed, capped at MAX_FORMAT_DECIMALS however many
// digits it has.
std::optional<std::size_t> decimal_count(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::size_t count = 0;
  for (char c : text) {
    if (!ascii::is_digit(c)) return std::nullopt;
    // Clamping after every digit keeps the count at or below MAX_FORMAT_DECIMALS, so a long run of
    // digits cannot overflow.
    count = std::min<std::size_t>(count * 10 + static_cast<std::size_t>(c - '0'), MAX_FORMAT_DECIMALS);
  }
  return count;
}

}  // namespace

std::string format_float_pattern(std::string_view pattern, double x) {
  // Only the exact pattern "%e" gives the shortest form. "%.3e" and "%.3f" use three decimals, and
  // a '+' before the digits is accepted.
  if (pattern == "%e") return shortest_scientific(x);
  // Patterns too short to hold a digit, such as "%.f", and any other pattern fall through to
  // format_number.
  if (pattern.size() >= 4 && pattern.starts_with("%.") && (pattern.back() == 'f' || pattern.back() == 'e')) {
    if (auto decimals = decimal_count(pattern.substr(2, pattern.size() - 3))) {
      return with_decimals(x, *decimals, pattern.back() == 'e');
    }
  }
  return format_number(x);
}

namespace engine {

void apply_format(const KeyContext& k) {
  const Value& current = k.slot;
  // Text values are never reformatted, so running this marker on a value already formatted once
  // leaves it as it is.
  if (current.is_string()) return;
  std::string_view pattern = marker_argument(k.meta, "format").value_or("%s");
  switch (current.kind()) {
    case Value::Kind::Int:
      k.store(format_int(pattern, current.as_int()));
      return;
    case Value::Kind::Float:
      // A float is formatted with the pattern only when the pattern contains 'f' or 'e'.
      // Integer-style patterns such as "%05d" do not pad floats.
      k.store(pattern.find_first_of("fe") != std::string_view::npos ? format_float_pattern(pattern, current.as_float())
                                                                    : format_number(current.as_float()));
      return;
    default:
      k.store(value_to_string(current));
  }
}

}  // namespace engine
}  // namespace kirv
