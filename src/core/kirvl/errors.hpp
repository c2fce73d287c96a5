// Shorthands for making hard errors inside the reader, and the cut of
// source text that messages quote.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kirv/kirvl.hpp"

namespace kirv {

// Source text quoted in messages is cut to this many bytes.
inline constexpr std::size_t KIRVL_ELIDE_BYTES = 48;

// text whole when it is at most KIRVL_ELIDE_BYTES long, else its first
// bytes up to a character boundary followed by "…".
std::string elide(std::string_view text);

inline KirvlHardError hard_error(KirvlErrorKind kind, std::uint64_t line, std::string message) {
  return KirvlHardError{kind, line, std::move(message)};
}

}  // namespace kirv
