#pragma once

#include <string_view>

#include "kirv/value.hpp"

namespace kirv {

// Applies a trimmed line that begins with '!' or "#!mode:" to the result's
// flags and directive lists. False when the line is no directive, so that
// the caller reads it as an ordinary line.
bool apply_directive(std::string_view line, ParseResult& result);

}  // namespace kirv
