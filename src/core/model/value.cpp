/*
 * Compares values structurally: the kinds must match, so Int 1 never equals Float 1.0, and arrays
 * and objects compare their members recursively.
 */
#include "kirv/value.hpp"

namespace kirv {

bool operator==(const Object& a, const Object& b) {
  // Equal sizes plus every key of a being found in b with an equal value means both hold the same
  // keys, so key order does not matter.
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const Value* other = b.find_value(key);
    if (other == nullptr || !(*other == value)) return false;
  }
  return true;
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::String:
      return a.as_string() == b.as_string();
    case Value::Kind::Int:
      return a.as_int() == b.as_int();
    case Value::Kind::Float:
      return a.as_float() == b.as_float();  // IEEE: NaN != NaN, 0.0 == -0.0
    case Value::Kind::Bool:
      return a.as_bool() == b.as_bool();
    case Value::Kind::Null:
      return true;
    case Value::Kind::Array:
      return a.as_array() == b.as_array();
    case Value::Kind::Object:
      return a.as_object() == b.as_object();
    // Secrets compare by their text alone.
    case Value::Kind::Secret:
      return a.as_secret().text == b.as_secret().text;
  }
  return false;
}

}  // namespace kirv
