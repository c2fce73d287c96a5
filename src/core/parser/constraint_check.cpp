// Whether a value keeps the rules of a constraint block, and what a declared
// type name accepts; the engine and KIRVL validation both ask.
#include <algorithm>

#include "kirv/parser.hpp"
#include "parser/type_hints.hpp"
#include "util/positional.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

// A constraint block knows four of the type names, and a secret is not a
// string to it.
bool has_constraint_type(const Value& value, std::string_view type_name) {
  switch (type_named(type_name)) {
    case TypeName::String:
      return value.kind() == Value::Kind::String;
    case TypeName::Array:
    case TypeName::Object:
      return true;
    default:
      return has_declared_type(value, type_name);
  }
}

// Floats show their shortest digits without a forced fraction, integers
// their own digits.
std::string enum_text(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::String:
      return value.as_string();
    case Value::Kind::Int:
      return std::to_string(value.as_int());
    case Value::Kind::Float: {
      std::string text;
      append_positional(text, value.as_float());
      return text;
    }
    case Value::Kind::Bool:
      return value.as_bool() ? "true" : "false";
    default:
      return {};
  }
}

std::optional<double> measure(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Int:
      return static_cast<double>(value.as_int());
    case Value::Kind::Float:
      return value.as_float();
    case Value::Kind::String:
      return static_cast<double>(value.as_string().size());
    default:
      return std::nullopt;
  }
}

// The bounds rule broken by a measured value, if any.
std::optional<std::string> broken_bounds(const Value& value, const Constraints& c) {
  if (!c.min && !c.max) return std::nullopt;
  const std::optional<double> n = measure(value);
  if (!n) return std::nullopt;
  const auto bound_rule = [&](std::string_view relation, double bound) {
    std::string rule = "value ";
    append_positional(rule, *n);
    rule += relation;
    append_positional(rule, bound);
    return rule;
  };
  // NaN compares false both ways, so it passes.
  if (c.min && *n < *c.min) return bound_rule(" is below min ", *c.min);
  if (c.max && *n > *c.max) return bound_rule(" exceeds max ", *c.max);
  return std::nullopt;
}

}  // namespace

bool has_declared_type(const Value& value, std::string_view type_name) {
  const Value::Kind kind = value.kind();
  switch (type_named(type_name)) {
    case TypeName::Int:
      return kind == Value::Kind::Int;
    case TypeName::Bool:
      return kind == Value::Kind::Bool;
    case TypeName::Float:
      return kind == Value::Kind::Int || kind == Value::Kind::Float;
    case TypeName::Array:
      return kind == Value::Kind::Array;
    case TypeName::String:
      return kind == Value::Kind::String || kind == Value::Kind::Secret;
    case TypeName::Object:
      return kind == Value::Kind::Object;
    case TypeName::None:
      break;
  }
  return true;
}

std::optional<std::string> broken_constraint(const Value& value, const Constraints& c, char type_quote,
                                             PatternCache* patterns) {
  const bool empty = value.kind() == Value::Kind::Null || (value.is_string() && value.as_string().empty());
  if (c.required && empty) return "is required";
  if (c.type_name && !has_constraint_type(value, *c.type_name)) {
    return "expected type " + (type_quote + *c.type_name) + type_quote;
  }
  if (c.enum_values) {
    const std::string text = enum_text(value);
    if (std::find(c.enum_values->begin(), c.enum_values->end(), text) == c.enum_values->end()) {
      // Every failing value repeats the list, so a long one is cut: a
      // document of many failing keys would otherwise repeat it in full.
      std::string rule = "must be one of [";
      for (std::size_t i = 0; i < c.enum_values->size(); ++i) {
        if (i > 0) rule += '|';
        rule += (*c.enum_values)[i];
        if (rule.size() > MAX_ENUM_LIST_BYTES) {
          rule.resize(unicode::floor_char_boundary(rule, MAX_ENUM_LIST_BYTES));
          rule += "\u2026";
          break;
        }
      }
      rule += ']';
      return rule;
    }
  }
  if (std::optional<std::string> bounds = broken_bounds(value, c)) return bounds;
  if (c.pattern && value.is_string()) {
    PatternCache for_this_call;
    const std::optional<bool> matched = (patterns ? *patterns : for_this_call).matches(value.as_string(), *c.pattern);
    if (!matched) {
      return "is not checked against pattern /" + *c.pattern + "/: compiling patterns took the " +
             std::to_string(MAX_PATTERN_COMPILE_TIME.count()) + " ms allowed";
    }
    if (!*matched) return "does not match pattern /" + *c.pattern + "/";
  }
  return std::nullopt;
}

}  // namespace kirv
