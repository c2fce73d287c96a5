// Shortest round-trip decimal digits of a finite binary64 value, the common
// ground of every number layout the library produces.
#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace kirv {

struct DecimalDigits {
  char digits[24];  // significant digits, no leading or trailing zeros
  int count;        // n
  int exponent;     // E: the value is digits x 10^E
  bool negative;
};

// The library's shortest form, read off its scientific layout. value must
// be finite and non-zero.
inline DecimalDigits shortest_digits_by_library(double value) {
  char buffer[40];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  (void)ec;  // 40 bytes always hold a shortest scientific binary64
  DecimalDigits d{};
  const char* p = buffer;
  d.negative = *p == '-';
  if (d.negative) ++p;
  const char* e = p;
  while (*e != 'e') ++e;
  for (const char* q = p; q < e; ++q) {
    if (*q != '.') d.digits[d.count++] = *q;
  }
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  const char* exponent_text = e + 1;
  if (*exponent_text == '+') ++exponent_text;
  int sci_exponent = 0;
  std::from_chars(exponent_text, end, sci_exponent);
  // scientific: d.ddd x 10^sci  ==  dddd x 10^(sci - (n - 1))
  d.exponent = sci_exponent - (d.count - 1);
  return d;
}

namespace float_digits_detail {

// Powers of ten that binary64 holds exactly.
inline constexpr double EXACT_POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr int MAX_EXACT_POWER = 22;
// Scaled values stay below 2^51: the scaled product is then off by less
// than half of one from the true one, so its nearest integer is the only
// one a short decimal of the value can scale to.
inline constexpr int SCALED_BITS = 51;
// Forms of at most 15 significant digits are the only ones of their length
// within half a unit in the last place of a binary64, so the one found is
// the library's.
inline constexpr std::int64_t MAX_SHORT_SIGNIFICAND = 1'000'000'000'000'000;

}  // namespace float_digits_detail

// Most numbers in data are short decimals (12.5, 0.001, 3.14159): for them
// the shortest form is found by scaling by a power of ten and checking that
// the nearest integer divides back to the value exactly (both operands
// exact, so the division rounds as a correct decimal reader does). Others
// take the library's search. value must be finite and non-zero.
inline DecimalDigits shortest_digits(double value) {
  using namespace float_digits_detail;
  const double magnitude = std::fabs(value);
  // magnitude < 2^binary_exponent, read off the stored exponent; every
  // subnormal is below 2^-1022.
  const auto biased = static_cast<int>(std::bit_cast<std::uint64_t>(magnitude) >> 52);
  const int binary_exponent = biased == 0 ? -1022 : biased - 1022;
  // floor(n log10 2) for the n in range, so that 10^k <= 2^(51 - e).
  const int room = SCALED_BITS - binary_exponent;
  if (room < 0) return shortest_digits_by_library(value);
  int k = (room * 78913) >> 18;
  if (k > MAX_EXACT_POWER) k = MAX_EXACT_POWER;
  const double power = EXACT_POWERS_OF_TEN[k];
  const auto significand = static_cast<std::int64_t>(magnitude * power + 0.5);
  if (significand == 0 || significand >= MAX_SHORT_SIGNIFICAND ||
      static_cast<double>(significand) / power != magnitude) {
    return shortest_digits_by_library(value);
  }
  // A significand below 10^15 ends in at most 14 zeros: 8 + 4 + 2 + 1
  // strips any count of them in four steps.
  std::int64_t digits = significand;
  int exponent = -k;
  for (int zeros : {8, 4, 2, 1}) {
    const auto unit = static_cast<std::int64_t>(EXACT_POWERS_OF_TEN[zeros]);
    if (digits % unit == 0) {
      digits /= unit;
      exponent += zeros;
    }
  }
  DecimalDigits d{};
  d.negative = std::signbit(value);
  d.count = static_cast<int>(std::to_chars(d.digits, d.digits + sizeof d.digits, digits).ptr - d.digits);
  d.exponent = exponent;
  return d;
}

}  // namespace kirv
