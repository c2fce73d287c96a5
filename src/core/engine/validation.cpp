// Declared constraints and types, checked on a resolved document. A broken
// rule never fails the resolution: it becomes the key's value, as a text that
// names the key and the rule.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kirv/engine.hpp"
#include "parser/type_hints.hpp"
#include "util/positional.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

constexpr std::string_view CONSTRAINT_ERROR_PREFIX = "CONSTRAINT_ERR:";
constexpr std::string_view TYPE_ERROR_PREFIX = "TYPE_ERR:";

Value constraint_error(std::string_view key, std::string_view rule) {
  std::string text(CONSTRAINT_ERROR_PREFIX);
  text += " '";
  text += key;
  text += "' ";
  text += rule;
  return Value(std::move(text));
}

// The whole-tree checks accept these names; anything else accepts all.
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

// A constraint block knows four of those names, and a secret is not a string
// to it.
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

// The first rule broken, as the value that replaces the key's.
std::optional<Value> first_violation(std::string_view key, const Value& value, const Constraints& c,
                                     PatternCache& patterns) {
  std::optional<std::string> rule = broken_constraint(value, c, '\'', &patterns);
  if (!rule) return std::nullopt;
  return constraint_error(key, *rule);
}

std::string_view kind_name(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::String:
      return "string";
    case Value::Kind::Int:
      return "int";
    case Value::Kind::Float:
      return "float";
    case Value::Kind::Bool:
      return "bool";
    case Value::Kind::Null:
      return "null";
    case Value::Kind::Array:
      return "array";
    case Value::Kind::Object:
      return "object";
    case Value::Kind::Secret:
      return "secret";
  }
  return {};
}

// Calls check(key, value) for every key of every object reachable
// through objects and through the objects inside arrays, then descends into
// the value as check left it. Iterative: included documents can stack trees
// deeper than a recursion should go. check may replace the value it is given
// but must not add keys, so the entries stay where they are.
template <class Check>
void for_each_field(Value& root, Check check) {
  std::vector<Object*> pending;
  if (Object* object = root.if_object()) pending.push_back(object);
  while (!pending.empty()) {
    Object& object = *pending.back();
    pending.pop_back();
    for (auto& [key, value] : object) {
      check(key, value);
      if (Object* nested = value.if_object()) {
        pending.push_back(nested);
      } else if (Array* list = value.if_array()) {
        for (Value& element : *list) {
          if (Object* nested_in_list = element.if_object()) pending.push_back(nested_in_list);
        }
      }
    }
  }
}

}  // namespace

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

void validate_constraints(Object& map, std::string_view key, const Constraints& c, PatternCache* patterns) {
  PatternCache for_this_call;
  PatternCache& cache = patterns ? *patterns : for_this_call;
  Value* value = map.find_value(key);
  if (value == nullptr) {
    if (c.required) map.set(key, constraint_error(key, "is required"));
    return;
  }
  if (std::optional<Value> violation = first_violation(key, *value, c, cache)) *value = std::move(*violation);
}

void validate_field_constraints(Value& value, const KeyMap<Constraints>& constraints, PatternCache* patterns) {
  PatternCache for_this_call;
  PatternCache& cache = patterns ? *patterns : for_this_call;
  for_each_field(value, [&constraints, &cache](const std::string& key, Value& field) {
    auto rule = constraints.find(key);
    if (rule == constraints.end() || is_validation_error(field)) return;
    if (std::optional<Value> violation = first_violation(key, field, rule->second, cache)) {
      field = std::move(*violation);
    }
  });
}

void validate_field_types(Value& value, const KeyMap<std::string>& types) {
  for_each_field(value, [&types](const std::string& key, Value& field) {
    auto declared = types.find(key);
    if (declared == types.end() || is_validation_error(field)) return;
    const std::string& type_name = declared->second;
    if (has_declared_type(field, type_name)) return;
    std::string text(TYPE_ERROR_PREFIX);
    text += " '" + key + "' expected " + type_name + " but got ";
    text += kind_name(field.kind());
    field = Value(std::move(text));
  });
}

bool is_validation_error(const Value& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.as_string();
  return text.starts_with(CONSTRAINT_ERROR_PREFIX) || text.starts_with(TYPE_ERROR_PREFIX);
}

}  // namespace kirv
