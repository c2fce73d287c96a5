// How a key line's written value meets its chain.
#pragma once

#include <optional>
#include <string_view>

#include "engine/chain.hpp"

namespace kirv::engine {

// The parser casts a typed key's value before any marker runs, so a hint
// that cannot read the written text leaves the chain nothing to work on
// (port(int):env PORT would hand env the number 0). Such a chain starts
// from the value as it would be read without the hint; the final type
// check then judges what the chain produced.
void restore_typed_text(const KeyContext& k);

// The value as text: a text as it is, and a number the parser read from
// the written value as that written text ("1.10", not 1.1); none for
// anything else.
std::optional<std::string_view> value_as_written_text(const KeyContext& k);

// The key's value is null, the empty text, or the empty object that a key line written with
// neither value nor children holds.
bool is_unset(const KeyContext& k);

}  // namespace kirv::engine
