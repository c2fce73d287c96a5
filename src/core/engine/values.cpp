// Lookup by dotted path and the conversions between texts, values and
// numbers that every marker shares, so that they all agree on them.
#include "engine/values.hpp"

#include <cstdint>

#include "util/numbers.hpp"
#include "util/positional.hpp"
#include "util/quotes.hpp"

namespace kirv {
namespace {

// Whole values below 2^63 are written as integers, so 3.0 gives "3"; the cast only runs inside
// that range, where it cannot overflow. Anything else, fractions and NaN included, takes the
// positional form.
void append_number(std::string& out, double x) {
  if (numbers::is_whole_below_2_63(x)) {
    numbers::append_i64(out, static_cast<std::int64_t>(x));
  } else {
    append_positional(out, x);
  }
}

}  // namespace

const Value* walk_path(const Value& value, std::string_view path) {
  const Value* current = &value;
  std::size_t start = 0;
  // Each pass looks up one piece in the current object. Empty pieces are kept, so "a..b" looks up
  // "a", then "", then "b". Reaching a non-object before the path ends gives null.
  while (true) {
    if (current->kind() != Value::Kind::Object) return nullptr;
    std::size_t dot = path.find('.', start);
    // The length runs up to the next dot, or to the end of the path for the last piece: "db.port"
    // gives "db", then "port".
    std::string_view piece = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    current = current->as_object().find_value(piece);
    if (current == nullptr || dot == std::string_view::npos) return current;
    start = dot + 1;
  }
}

const Value* deep_find(const Value& value, std::string_view path) {
  if (value.kind() != Value::Kind::Object) return nullptr;
  // A key spelling the whole path, dots and all, wins over the walk; a path
  // without dots has no walk beyond that one lookup.
  const Value* whole = value.as_object().find_value(path);
  // A path without dots would walk to the same single lookup, so the result of the whole-key
  // lookup stands, even when it is null.
  if (whole != nullptr || path.find('.') == std::string_view::npos) return whole;
  return walk_path(value, path);
}

std::optional<Value> deep_get(const Value& value, std::string_view path) {
  const Value* found = deep_find(value, path);
  if (found == nullptr) return std::nullopt;
  return *found;
}

// Quoted text is checked first, so a quoted true stays text. Integers are tried before floats, so
// "42" becomes an Int and "+5" the Int 5, while "4.2" becomes a Float.
Value cast_primitive(std::string_view text) {
  if (is_quoted(text)) return Value(unquoted(text));
  if (text == "true") return Value(true);
  if (text == "false") return Value(false);
  if (text == "null") return Value(Null{});
  if (auto integer = numbers::parse_i64(text, numbers::PlusSign::Allowed)) return Value(*integer);
  if (auto real = numbers::parse_f64(text)) return Value(*real);
  return Value(text);
}

void append_value_string(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::String:
      out += value.as_string();
      return;
    case Value::Kind::Int:
      numbers::append_i64(out, value.as_int());
      return;
    case Value::Kind::Float:
      append_number(out, value.as_float());
      return;
    case Value::Kind::Bool:
      out += value.as_bool() ? "true" : "false";
      return;
    case Value::Kind::Null:
      out += "null";
      return;
    // Containers add nothing, which gives the empty text.
    case Value::Kind::Array:
    case Value::Kind::Object:
      return;
    case Value::Kind::Secret:
      out += "[SECRET]";
      return;
  }
}

std::string value_to_string(const Value& value) {
  std::string out;
  append_value_string(out, value);
  return out;
}

std::string format_number(double x) {
  std::string out;
  append_number(out, x);
  return out;
}

// For example, 2.0 becomes Int 2, while 2.5 and values of 2^63 or more in magnitude stay Float.
Value normalize_number(double x) {
  if (numbers::is_whole_below_2_63(x)) return Value(static_cast<std::int64_t>(x));
  return Value(x);
}

}  // namespace kirv
