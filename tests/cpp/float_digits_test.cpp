// The shortest digits of the short-decimal path against the library's
// search, over random bit patterns, short decimals around every scale and
// the edges of the path's range.
#include "util/float_digits.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kirv {
namespace {

// Compares sign, decimal exponent and digit string of the fast result with the library's; a
// mismatch prints the library's answer as digits, "e" and exponent, so the expected value reads
// directly from the failure.
void expect_library_digits(double value) {
  const DecimalDigits fast = shortest_digits(value);
  const DecimalDigits library = shortest_digits_by_library(value);
  ASSERT_EQ(fast.negative, library.negative) << value;
  ASSERT_EQ(fast.exponent, library.exponent) << value;
  ASSERT_EQ(std::string_view(fast.digits, fast.count), std::string_view(library.digits, library.count))
      << std::string_view(library.digits, library.count) << "e" << library.exponent;
}

// Builds the decimal text and parses it with from_chars, giving the double nearest to it: (25, -3)
// becomes "25e-3", which parses to 0.025. If from_chars reports an error it leaves value at 0, and
// the callers skip zero.
double read_decimal(std::int64_t significand, int exponent) {
  const std::string text = std::to_string(significand) + "e" + std::to_string(exponent);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

TEST(FloatDigits, ShortDecimalsAtEveryScale) {
  // A fixed seed makes every run draw the same values.
  std::mt19937_64 random(20261213);
  for (int digits = 1; digits <= 17; ++digits) {
    // 10^digits is exact as a double up to 10^17, so the significand has at most `digits` digits.
    // For digits 3, limit is 1000 and significands run from 1 to 999.
    const auto limit = static_cast<std::int64_t>(std::pow(10.0, digits));
    std::uniform_int_distribution<std::int64_t> significand(1, limit - 1);
    for (int exponent = -40; exponent <= 25; ++exponent) {
      for (int i = 0; i < 60; ++i) {
        const double value = read_decimal(significand(random), exponent);
        if (value == 0 || std::isinf(value)) continue;
        expect_library_digits(value);
        expect_library_digits(-value);
        // The neighbours of a short decimal are long ones.
        expect_library_digits(std::nextafter(value, 0.0));
        expect_library_digits(std::nextafter(value, std::numeric_limits<double>::infinity()));
      }
    }
  }
}

TEST(FloatDigits, RandomBitPatterns) {
  // The raw 64 bits cover both signs, every exponent including subnormals, and NaN patterns, which
  // the loop drops with zero and the infinities.
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    const double value = std::bit_cast<double>(random());
    if (value == 0 || !std::isfinite(value)) continue;
    expect_library_digits(value);
  }
}

TEST(FloatDigits, EdgesOfTheRange) {
  // These are the smallest subnormal, the smallest normal, the largest finite double, 2^53 + 1
  // (which rounds to 2^53), and 1e22, the largest power of ten a double holds exactly, beside
  // 1e23, which it does not.
  std::vector<double> values{0.1 + 0.2,
                             1.0 / 3,
                             2.0 / 3,
                             5e-324,
                             2.2250738585072014e-308,
                             std::numeric_limits<double>::max(),
                             9007199254740993.0,
                             123456789012345.0,
                             999999999999999.0,
                             1e15,
                             1e16,
                             0.3,
                             1e-7,
                             1.5e-23,
                             1e-22,
                             1e22,
                             1e23};
  // Powers of two from 2^40 to 2^60, with near neighbours and a tenth. From 2^53 up, adding 1 or
  // 0.5 rounds to a neighbouring double or to the power itself.
  for (int bits = 40; bits <= 60; ++bits) {
    const double power = std::ldexp(1.0, bits);
    values.insert(values.end(), {power, power - 1, power + 1, power + 0.5, power - 0.25, power / 10});
  }
  // Each power of ten from pow, plus the doubles one step below and one step above it.
  for (int exponent = -30; exponent <= 30; ++exponent) {
    const double power = std::pow(10.0, exponent);
    values.insert(values.end(), {power, std::nextafter(power, 0.0), std::nextafter(power, 2 * power)});
  }
  for (double value : values) {
    expect_library_digits(value);
    expect_library_digits(-value);
  }
}

}  // namespace
}  // namespace kirv
