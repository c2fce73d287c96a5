// The type hints that draw from the per-thread generator instead of reading
// the value text. Readers that must give the same value on every reading
// refuse them.
#pragma once

#include <string_view>

namespace kirv {

enum class RandomHint { None, Int, Bool, Float };

inline RandomHint random_hint(std::string_view hint) noexcept {
  if (hint == "random" || hint == "random:int") return RandomHint::Int;
  if (hint == "random:bool") return RandomHint::Bool;
  if (hint == "random:float") return RandomHint::Float;
  return RandomHint::None;
}

inline bool is_random_hint(std::string_view hint) noexcept { return random_hint(hint) != RandomHint::None; }

}  // namespace kirv
