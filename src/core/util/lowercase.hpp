// Unicode lower-case mapping of UTF-8 text, for orderings that ignore case.
#pragma once

#include <string>
#include <string_view>

namespace kirv::unicode {

// Appends text mapped to lower case: ASCII directly, other characters
// through the C library's Unicode tables, with U+0130 taking its full
// two-character mapping. Bytes that start no well-formed sequence are
// copied as they are.
void append_lowercase(std::string& out, std::string_view text);

}  // namespace kirv::unicode
