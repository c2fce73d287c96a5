// Writing value trees as KIRV text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kirv/loss.hpp"
#include "kirv/value.hpp"

namespace kirv {

// Objects nested deeper than this are replaced by a marker line.
inline constexpr std::size_t MAX_SERIALIZE_DEPTH = 128;

// One-line text of any value.
std::string format_primitive(const Value& value);

// KIRV text of a value tree.
std::string serialize(const Value& value);

struct TextWrite {
  std::string text;
  LossReport losses;
};

// Default: the text of serialize(value), byte for byte, and every place
// where the parser will not give back what was written. Strict: a text the
// parser reads back as value exactly, and the places that have no form that
// does (when there are any, the text is not to be used).
TextWrite serialize_checked(const Value& value, bool strict);

// The label of a prompt block when the caller names none.
inline constexpr std::string_view DEFAULT_PROMPT_LABEL = "Memory";

// Wraps text in a labelled kirv code block for language-model prompts.
std::string to_prompt_block(std::string_view text, std::string_view label = DEFAULT_PROMPT_LABEL);

}  // namespace kirv
