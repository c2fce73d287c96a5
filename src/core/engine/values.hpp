// Reading values for markers: lookup by dotted path, conversion of outside
// text to scalars, and the one-line text and number layouts markers store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kirv/value.hpp"

namespace kirv {

// The value at a dotted path: a key spelling the whole path first, then the
// path's pieces walked through objects (arrays are never entered). Null
// when nothing is there. The pointer is into `value` and valid while it is
// unchanged.
const Value* deep_find(const Value& value, std::string_view path);
// The value reached by walking the pieces of a dotted path (empty pieces
// kept) through objects, without deep_find's whole-key lookup.
const Value* walk_path(const Value& value, std::string_view path);
// A copy of what deep_find finds.
std::optional<Value> deep_get(const Value& value, std::string_view path);

// Text from outside the document (environment, defaults, pieces cut out of
// a text) to a scalar: quotes stripped, true/false/null, 64-bit integers
// with an optional sign, any binary64 spelling, else the text.
Value cast_primitive(std::string_view text);

// The one-line text of a value: objects and arrays give the empty text, a
// secret "[SECRET]".
std::string value_to_string(const Value& value);
void append_value_string(std::string& out, const Value& value);

// Integral values below 2^63 in magnitude as integers, else the shortest
// positional decimal that reads back ("NaN", "inf", "-inf" for those).
std::string format_number(double x);

// A computed number as an Int when it is integral and below 2^63 in
// magnitude, else a Float.
Value normalize_number(double x);

}  // namespace kirv
