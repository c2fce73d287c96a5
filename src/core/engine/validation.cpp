// Declared constraints and types, checked on a resolved document. A broken
// rule never fails the resolution: it becomes the key's value, as a text that
// names the key and the rule.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kirv/engine.hpp"
#include "kirv/parser.hpp"
#include "parser/type_hints.hpp"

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
    const Constraints* rule = constraints.find_value(key);
    if (rule == nullptr || is_validation_error(field)) return;
    if (std::optional<Value> violation = first_violation(key, field, *rule, cache)) {
      field = std::move(*violation);
    }
  });
}

void validate_field_types(Value& value, const KeyMap<std::string>& types) {
  for_each_field(value, [&types](const std::string& key, Value& field) {
    const std::string* declared = types.find_value(key);
    if (declared == nullptr || is_validation_error(field)) return;
    const std::string& type_name = *declared;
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
