/*
 * Wraps the trimmed text in the labeled fenced block; the line feed after the body meets
 * close_prompt_block's requirement, even for empty text.
 */
#include "writers/prompt_block.hpp"

#include "kirv/text.hpp"
#include "util/unicode.hpp"

namespace kirv {

std::string to_prompt_block(std::string_view text, std::string_view label) {
  std::string out;
  std::string_view body = unicode::trim(text);
  out.reserve(label.size() + body.size() + 32);
  open_prompt_block(out, label);
  out += body;
  out += '\n';
  close_prompt_block(out);
  return out;
}

}  // namespace kirv
