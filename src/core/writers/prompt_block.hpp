// The fenced block that quotes KIRV text in a prompt: a heading line with
// the label, then the content between a "```kirv" fence and a "```" fence,
// with nothing after the closing fence. Shared by to_prompt_block and the
// prompt marker.
#pragma once

#include <string>
#include <string_view>

namespace kirv {

inline void open_prompt_block(std::string& out, std::string_view label) {
  out += label;
  out += " (KIRV):\n```kirv\n";
}

// The content written since the opening ends with a line feed, or is empty.
inline void close_prompt_block(std::string& out) { out += "```"; }

}  // namespace kirv
