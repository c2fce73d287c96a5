// The type names that hints and constraint blocks give, and the hints that
// draw from the per-thread generator instead of reading the value text.
#pragma once

#include <string_view>

#include "kirv/value.hpp"

namespace kirv {

// What each user makes of a name is its own rule; any other name is None.
enum class TypeName { None, Int, Bool, Float, String, Array, Object };

inline TypeName type_named(std::string_view name) noexcept {
  if (name == "int") return TypeName::Int;
  if (name == "bool") return TypeName::Bool;
  if (name == "float") return TypeName::Float;
  if (name == "string") return TypeName::String;
  if (name == "array") return TypeName::Array;
  if (name == "object") return TypeName::Object;
  return TypeName::None;
}

// The random hints; readers that must give the same value on every reading
// refuse them.
enum class RandomHint { None, Int, Bool, Float };

inline RandomHint random_hint(std::string_view hint) noexcept {
  if (hint == "random" || hint == "random:int") return RandomHint::Int;
  if (hint == "random:bool") return RandomHint::Bool;
  if (hint == "random:float") return RandomHint::Float;
  return RandomHint::None;
}

inline bool is_random_hint(std::string_view hint) noexcept { return random_hint(hint) != RandomHint::None; }

// Whether value is of the declared type: "float" takes integers too,
// "string" secrets too; a name of no type accepts every value.
bool has_declared_type(const Value& value, std::string_view type_name);

}  // namespace kirv
