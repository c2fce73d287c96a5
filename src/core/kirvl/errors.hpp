// Shorthands for making hard errors inside the reader.
#pragma once

#include <string>

#include "kirv/kirvl.hpp"

namespace kirv {

inline KirvlHardError hard_error(KirvlErrorKind kind, std::uint64_t line, std::string message) {
  return KirvlHardError{kind, line, std::move(message)};
}

}  // namespace kirv
