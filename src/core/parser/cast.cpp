// Turning value texts into scalars: inference for untyped values and the
// explicit type hints.
#include <charconv>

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

NumberShape number_shape(std::string_view text) {
  std::size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
  if (start >= text.size() || !ascii::is_digit(text[start])) return NumberShape::None;
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = start + 1; i < text.size(); ++i) {
    if (text[i] == '.') {
      if (dot != std::string_view::npos) return NumberShape::None;
      dot = i;
    } else if (!ascii::is_digit(text[i])) {
      return NumberShape::None;
    }
  }
  if (dot == std::string_view::npos) return NumberShape::Integer;
  return dot + 1 == text.size() ? NumberShape::None : NumberShape::Decimal;
}

std::optional<Scalar> cast_number(std::string_view text) {
  switch (number_shape(text)) {
    case NumberShape::None:
      return std::nullopt;
    case NumberShape::Integer:
      if (auto i = numbers::parse_i64(text, numbers::PlusSign::Refused)) return Scalar(*i);
      return std::nullopt;
    case NumberShape::Decimal:
      break;
  }
  // The shape is checked, so the fast reader needs no second validation;
  // only magnitudes beyond binary64 take the full reader, which rounds them
  // to infinity or zero.
  double value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc()) return Scalar(value);
  return Scalar(numbers::parse_f64(text).value_or(0.0));
}

// Fewer digits than this always fit a signed 64-bit integer.
constexpr std::size_t ALWAYS_FITTING_DIGITS = 19;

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
