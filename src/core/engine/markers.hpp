// What the transformation, format and state markers share with their
// tests: argument keywords, output bounds and the pieces of their work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kirv/value.hpp"

namespace kirv {

// The delimiter a split or join argument names ("dot", "tab", "space",
// "slash", "pipe", "dash", "semi"), else the argument itself.
std::string_view delimiter_from_keyword(std::string_view argument);

inline constexpr std::size_t MAX_FORMAT_WIDTH = 4096;
inline constexpr std::size_t MAX_FORMAT_DECIMALS = 1024;
// replace never produces a longer text.
inline constexpr std::size_t MAX_REPLACE_BYTES = 4 * 1024 * 1024;
// A joined list is cut at this many bytes: a long delimiter between many
// items would otherwise multiply the document's size.
inline constexpr std::size_t MAX_JOIN_BYTES = 4 * 1024 * 1024;

// A number laid out by a printf-like pattern: "%e", "%.Nf", "%.Ne", else the
// shortest positional text.
std::string format_float_pattern(std::string_view pattern, double x);

// Compares dotted numeric versions ("1.2" equals "1.2.0") with <, =, ==,
// >, >=, <= or !=; any other operator gives false.
bool compare_versions(std::string_view actual, std::string_view op, std::string_view required);

// An object as indented "key value" lines in key byte order, lists as
// "- item" lines.
std::string stringify_value(const Value& value, std::size_t indent);

// One of the values, chosen by the weights (missing ones share what is left
// of 100); a value of weight 0 or less is never chosen.
Value weighted_random(const Array& values, const std::vector<double>& weights);

// Records an access to bucket and answers whether it is within `limit`
// accesses per `window_seconds` (at least 1). Shared by every thread.
bool allow_spam_access(std::string_view bucket, std::uint64_t limit, std::uint64_t window_seconds);

}  // namespace kirv
