// Canonical JSON output of value trees.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kirv/value.hpp"

namespace kirv {

// Values nested deeper than this below the top value are written as null.
inline constexpr std::size_t MAX_JSON_WRITE_DEPTH = 128;

// Appends the canonical JSON text of value: no whitespace, object keys in
// byte order, one fixed number layout and escaping, so equal trees give
// identical bytes. Callers pass depth 0.
void write_json_depth(std::string& buffer, const Value& value, std::size_t depth);

// The canonical JSON text of value.
std::string to_json(const Value& value);

}  // namespace kirv
