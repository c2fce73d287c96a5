// Whether two texts read the same: the formatter's check on its own output.
#pragma once

#include "kirv/value.hpp"

namespace kirv {

// Objects compared by key whatever their order, floats by their bits.
bool same_value(const Value& a, const Value& b);

// Same root values (objects compared by key, floats by their bits, so NaN
// equals itself), same directives and flags, the same includes and uses in
// the same order, and the same metadata: everything the engine resolves from.
bool same_reading(const ParseResult& a, const ParseResult& b);

}  // namespace kirv
