// The bytes that end a key on a key line; a field name in a field
// declaration ends at the same bytes.
#pragma once

#include <array>

namespace kirv {

// A table: keys are scanned byte by byte.
inline constexpr std::array<bool, 256> KEY_END = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : {' ', '\t', '(', ':', '['}) table[c] = true;
  return table;
}();

inline bool ends_key(char c) noexcept { return KEY_END[static_cast<unsigned char>(c)]; }

}  // namespace kirv
