// Number literals: the RFC 8259 grammar, integers kept exact when they fit
// 64 signed bits, everything else rounded to the nearest binary64.
#include <charconv>
#include <cstdint>
#include <limits>

#include "json/cursor.hpp"
#include "util/ascii.hpp"

namespace kirv::json {
namespace {

constexpr std::uint64_t MAX_MAGNITUDE = std::numeric_limits<std::uint64_t>::max();
// Every integer of this many decimal digits fits 64 unsigned bits.
constexpr std::size_t SAFE_DIGITS = std::numeric_limits<std::uint64_t>::digits10;
constexpr std::uint64_t MAX_POSITIVE_INT = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
constexpr std::uint64_t MAX_NEGATIVE_INT_MAGNITUDE = MAX_POSITIVE_INT + 1;
// Exponents are read into 32 signed bits; a longer one needs no value: the
// number is infinite (an error) or zero.
constexpr std::int32_t MAX_EXPONENT = std::numeric_limits<std::int32_t>::max();

struct Literal {
  std::size_t digits_start = 0;  // after the sign
  std::size_t integer_digits = 0;
  std::size_t leading_fraction_zeros = 0;  // zeros before the first nonzero digit
  bool negative = false;
  bool integer_is_zero = false;
  bool has_fraction_or_exponent = false;
  bool nonzero = false;  // some digit of integer or fraction is not 0
  bool fits_u64 = true;  // the integer digits fit `magnitude`
  std::uint64_t magnitude = 0;
  std::int64_t exponent = 0;  // the written exponent, signed
};

// Decimal exponent of the leading significant digit, used only to tell an
// overflow from an underflow when conversion leaves the binary64 range.
std::int64_t leading_digit_exponent(const Literal& n) {
  const std::int64_t lead = n.integer_is_zero ? -1 - static_cast<std::int64_t>(n.leading_fraction_zeros)
                                              : static_cast<std::int64_t>(n.integer_digits) - 1;
  return lead + n.exponent;
}

double signed_zero(bool negative) { return negative ? -0.0 : 0.0; }

bool scan_integer_part(Cursor& cursor, Literal& n) {
  if (cursor.at_end()) return cursor.fail(EOF_IN_VALUE);
  const char first = cursor.text[cursor.index++];
  if (!ascii::is_digit(first)) return cursor.fail(INVALID_NUMBER);
  n.integer_digits = 1;
  n.magnitude = static_cast<std::uint64_t>(first - '0');
  n.integer_is_zero = first == '0';
  if (n.integer_is_zero) return !ascii::is_digit(cursor.peek()) || cursor.fail_at_next(INVALID_NUMBER);
  n.nonzero = true;
  while (ascii::is_digit(cursor.peek())) {
    auto digit = static_cast<std::uint64_t>(cursor.text[cursor.index++] - '0');
    ++n.integer_digits;
    // Up to SAFE_DIGITS digits fit without the division's check.
    if (n.integer_digits <= SAFE_DIGITS || (n.fits_u64 && n.magnitude <= (MAX_MAGNITUDE - digit) / 10)) {
      n.magnitude = n.magnitude * 10 + digit;
    } else {
      n.fits_u64 = false;
    }
  }
  return true;
}

bool scan_fraction(Cursor& cursor, Literal& n) {
  ++cursor.index;  // '.'
  const std::size_t start = cursor.index;
  while (ascii::is_digit(cursor.peek())) {
    if (cursor.text[cursor.index] != '0') {
      n.nonzero = true;
    } else if (!n.nonzero) {
      ++n.leading_fraction_zeros;
    }
    ++cursor.index;
  }
  if (cursor.index == start) return cursor.fail_at_next(cursor.at_end() ? EOF_IN_VALUE : INVALID_NUMBER);
  return true;
}

// Returns false on failure; sets `zero` when the exponent is too long to
// matter and the value is a (signed) zero.
bool scan_exponent(Cursor& cursor, Literal& n, bool& zero) {
  ++cursor.index;  // 'e' or 'E'
  bool positive = true;
  if (cursor.peek() == '+') {
    ++cursor.index;
  } else if (cursor.peek() == '-') {
    positive = false;
    ++cursor.index;
  }
  if (cursor.at_end()) return cursor.fail(EOF_IN_VALUE);
  const char first = cursor.text[cursor.index++];
  if (!ascii::is_digit(first)) return cursor.fail(INVALID_NUMBER);
  std::int32_t exponent = first - '0';
  while (ascii::is_digit(cursor.peek())) {
    const int digit = cursor.text[cursor.index++] - '0';
    if (exponent > (MAX_EXPONENT - digit) / 10) {
      if (n.nonzero && positive) return cursor.fail(NUMBER_OUT_OF_RANGE);
      while (ascii::is_digit(cursor.peek())) ++cursor.index;
      zero = true;
      return true;
    }
    exponent = exponent * 10 + digit;
  }
  n.exponent = positive ? exponent : -static_cast<std::int64_t>(exponent);
  return true;
}

// An integer literal that fits the signed 64-bit range; -0 is the integer 0,
// as it is for Python's json.
bool integer_value(const Literal& n, Number& out) {
  if (n.has_fraction_or_exponent || !n.fits_u64) return false;
  if (!n.negative || n.magnitude == 0) {
    if (n.magnitude > MAX_POSITIVE_INT) return false;
    out.int_value = static_cast<std::int64_t>(n.magnitude);
  } else {
    if (n.magnitude > MAX_NEGATIVE_INT_MAGNITUDE) return false;
    out.int_value = n.magnitude == MAX_NEGATIVE_INT_MAGNITUDE ? std::numeric_limits<std::int64_t>::min()
                                                              : -static_cast<std::int64_t>(n.magnitude);
  }
  out.integer = true;
  out.integer_literal = true;
  return true;
}

}  // namespace

bool scan_number(Cursor& cursor, Number& out) {
  Literal n;
  n.negative = cursor.peek() == '-';
  if (n.negative) ++cursor.index;
  n.digits_start = cursor.index;
  if (!scan_integer_part(cursor, n)) return false;
  bool zero = false;
  if (cursor.peek() == '.') {
    n.has_fraction_or_exponent = true;
    if (!scan_fraction(cursor, n)) return false;
  }
  if (cursor.peek() == 'e' || cursor.peek() == 'E') {
    n.has_fraction_or_exponent = true;
    if (!scan_exponent(cursor, n, zero)) return false;
  }
  if (integer_value(n, out)) return true;
  out.integer = false;
  out.integer_literal = !n.has_fraction_or_exponent;
  if (zero || !n.nonzero) {
    out.float_value = signed_zero(n.negative);
    return true;
  }
  const char* first = cursor.text.data() + n.digits_start;
  const char* last = cursor.text.data() + cursor.index;
  double magnitude = 0;
  auto [end, ec] = std::from_chars(first, last, magnitude);
  (void)end;  // the grammar above is a subset of from_chars'
  if (ec == std::errc::result_out_of_range) {
    // Only magnitudes beyond the largest binary64 are errors; those below
    // the smallest subnormal round to zero.
    if (leading_digit_exponent(n) >= 0) return cursor.fail(NUMBER_OUT_OF_RANGE);
    magnitude = 0;
  }
  out.float_value = n.negative ? -magnitude : magnitude;
  return true;
}

}  // namespace kirv::json
