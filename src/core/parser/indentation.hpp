// The indentation of a line as document assembly measures it: the bytes of
// its leading white space.
#pragma once

#include <cstddef>
#include <string_view>

#include "util/swar.hpp"
#include "util/unicode.hpp"

namespace kirv {

// Equal to unicode::leading_whitespace(raw). Indentation is nearly always
// spaces, counted here eight at a time; the general scanner takes over at
// the first other byte.
inline std::size_t indentation(std::string_view raw) noexcept {
  std::size_t n = 0;
  for (; n + 8 <= raw.size(); n += 8) {
    const std::uint64_t others = swar::load(raw.data() + n) ^ (swar::ONES * ' ');
    if (others != 0) {
      n += swar::first_byte(others);
      return n + unicode::leading_whitespace(raw.substr(n));
    }
  }
  while (n < raw.size() && raw[n] == ' ') ++n;
  return n + unicode::leading_whitespace(raw.substr(n));
}

}  // namespace kirv
