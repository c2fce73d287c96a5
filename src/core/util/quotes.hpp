// Value text wrapped in a pair of the same quote marks: the form that keeps
// a value a string whatever its content looks like.
#pragma once

#include <string_view>

namespace kirv {

inline bool is_quoted(std::string_view text) noexcept {
  return text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front();
}

// The text between the quotes of a quoted text.
inline std::string_view unquoted(std::string_view quoted) noexcept { return quoted.substr(1, quoted.size() - 2); }

}  // namespace kirv
