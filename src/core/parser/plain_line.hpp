// The commonest key line, `key value`, read without the general line
// splitter: document assembly takes it straight to the value's cast.
#pragma once

#include <optional>
#include <string_view>

namespace kirv {

struct PlainLine {
  std::string_view key;
  std::string_view value;  // after comment removal, never empty
};

// For a line without its indentation: a key of ASCII letters, digits and
// "_.-" that no marker, type hint or constraint block follows, one space,
// then a value that starts with a visible ASCII byte and opens no block
// string. Exactly what parse_line gives for such a line; nothing for any
// other, which the general path reads.
std::optional<PlainLine> read_plain_line(std::string_view line);

}  // namespace kirv
