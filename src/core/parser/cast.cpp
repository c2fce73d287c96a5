// Turning value texts into scalars: inference for untyped values and the
// explicit type hints.
#include <array>
#include <charconv>
#include <cstdint>

#include "kirv/parser.hpp"
#include "parser/type_hints.hpp"
#include "util/ascii.hpp"
#include "util/numbers.hpp"
#include "util/quotes.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

// Numbers as documents write them: an optional '-', a digit, then digits
// and at most one inner '.'. Anything else is text.
enum class NumberShape { None, Integer, Decimal };

// Fewer digits than this always fit a signed 64-bit integer.
constexpr std::size_t ALWAYS_FITTING_DIGITS = 19;

// Decimals whose digits, read as one integer, stay within this bound are
// held exactly by a double, and so are the powers of ten up to
// MAX_EXACT_POWER_OF_TEN: one correctly rounded division then gives the
// nearest double without the general reader.
constexpr std::uint64_t MAX_EXACT_DIGITS_VALUE = std::uint64_t{1} << 53;
constexpr std::size_t MAX_EXACT_POWER_OF_TEN = 22;
constexpr std::array<double, MAX_EXACT_POWER_OF_TEN + 1> EXACT_POWERS_OF_TEN = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The shape of a text and, read in the same pass, its digits as one
// integer (without the point) while there are fewer than
// ALWAYS_FITTING_DIGITS of them.
struct NumberScan {
  NumberShape shape = NumberShape::None;
  bool negative = false;
  std::size_t digits = 0;           // all digits, leading zeros included
  std::size_t fraction_digits = 0;  // digits after the point
  std::uint64_t value = 0;          // meaningful while digits < ALWAYS_FITTING_DIGITS
};

// Reads digits from i while there are any, adding them to value; gives
// the position after them. Past ALWAYS_FITTING_DIGITS digits the value
// wraps, but then it is not used.
std::size_t read_digits(std::string_view text, std::size_t i, std::uint64_t& value) {
  for (; i < text.size(); ++i) {
    const auto digit = static_cast<unsigned>(text[i] - '0');
    if (digit > 9) break;
    value = value * 10 + digit;
  }
  return i;
}

NumberScan scan_number(std::string_view text) {
  NumberScan scan;
  scan.negative = !text.empty() && text[0] == '-';
  const std::size_t start = scan.negative ? 1 : 0;
  if (start >= text.size() || !ascii::is_digit(text[start])) return scan;
  std::uint64_t value = 0;
  const std::size_t whole_end = read_digits(text, start, value);
  if (whole_end == text.size()) {
    scan.shape = NumberShape::Integer;
    scan.digits = whole_end - start;
  } else if (text[whole_end] == '.' && whole_end + 1 < text.size()) {
    if (read_digits(text, whole_end + 1, value) != text.size()) return scan;
    scan.shape = NumberShape::Decimal;
    scan.fraction_digits = text.size() - whole_end - 1;
    scan.digits = whole_end - start + scan.fraction_digits;
  } else {
    return scan;
  }
  if (scan.digits < ALWAYS_FITTING_DIGITS) scan.value = value;
  return scan;
}

NumberShape number_shape(std::string_view text) { return scan_number(text).shape; }

std::optional<Scalar> cast_integer(std::string_view text, const NumberScan& scan) {
  if (scan.digits < ALWAYS_FITTING_DIGITS) {
    const auto magnitude = static_cast<std::int64_t>(scan.value);
    return Scalar(scan.negative ? -magnitude : magnitude);
  }
  if (auto i = numbers::parse_i64(text, numbers::PlusSign::Refused)) return Scalar(*i);
  return std::nullopt;
}

Scalar cast_decimal(std::string_view text, const NumberScan& scan) {
  if (scan.digits < ALWAYS_FITTING_DIGITS && scan.value <= MAX_EXACT_DIGITS_VALUE &&
      scan.fraction_digits <= MAX_EXACT_POWER_OF_TEN) {
    const double magnitude = static_cast<double>(scan.value) / EXACT_POWERS_OF_TEN[scan.fraction_digits];
    return Scalar(scan.negative ? -magnitude : magnitude);
  }
  // The shape is checked, so the fast reader needs no second validation;
  // only magnitudes beyond binary64 take the full reader, which rounds them
  // to infinity or zero.
  double value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc()) return Scalar(value);
  return Scalar(numbers::parse_f64(text).value_or(0.0));
}

std::optional<Scalar> cast_number(std::string_view text) {
  const NumberScan scan = scan_number(text);
  switch (scan.shape) {
    case NumberShape::None:
      return std::nullopt;
    case NumberShape::Integer:
      return cast_integer(text, scan);
    case NumberShape::Decimal:
      break;
  }
  return cast_decimal(text, scan);
}

}  // namespace

Value to_value(const Scalar& scalar) {
  return std::visit([](const auto& v) { return Value(v); }, scalar);
}

Scalar cast_scalar(std::string_view text) {
  if (is_quoted(text)) return unquoted(text);
  if (text == "true") return true;
  if (text == "false") return false;
  if (text == "null") return Null{};
  if (auto number = cast_number(text)) return *number;
  return text;
}

CastKind cast_kind(std::string_view text) {
  if (is_quoted(text)) return CastKind::QuotedText;
  if (text == "true" || text == "false") return CastKind::Bool;
  if (text == "null") return CastKind::Null;
  switch (number_shape(text)) {
    case NumberShape::None:
      return CastKind::Text;
    case NumberShape::Decimal:
      return CastKind::Float;
    case NumberShape::Integer: {
      const std::size_t digits = text.size() - (text[0] == '-' ? 1 : 0);
      if (digits < ALWAYS_FITTING_DIGITS) return CastKind::Int;
      return numbers::parse_i64(text, numbers::PlusSign::Refused) ? CastKind::Int : CastKind::Text;
    }
  }
  return CastKind::Text;
}

Scalar cast_typed_scalar(std::string_view text, std::string_view type_hint, RandomHints random) {
  switch (type_named(type_hint)) {
    case TypeName::Int:
      return numbers::parse_i64(text, numbers::PlusSign::Allowed).value_or(0);
    case TypeName::Bool:
      return unicode::trim(text) == "true";
    case TypeName::Float:
      return numbers::parse_f64(text).value_or(0.0);
    case TypeName::String:
      return text;
    case TypeName::Array:
    case TypeName::Object:
    case TypeName::None:
      break;
  }
  if (random == RandomHints::Draw) {
    switch (random_hint(type_hint)) {
      case RandomHint::Int:
        return static_cast<std::int64_t>(next_random() % 2147483647ULL);
      case RandomHint::Bool:
        return (next_random() & 1) == 0;
      case RandomHint::Float:
        return static_cast<double>(next_random() % 10000) / 10000.0;
      case RandomHint::None:
        break;
    }
  }
  return cast_scalar(text);
}

}  // namespace kirv
