// The KIRV text of a decoded document: its directive lines, then its values.
#include "kirv/binary.hpp"
#include "kirv/text.hpp"
#include "parser/directives.hpp"

namespace kirv {
namespace {

// The directive lines of the flags, in their fixed order, and a blank line
// when there is any.
std::string directive_lines(const ParseResult& document) {
  std::string text;
  for (const FlagDirective& directive : FLAG_DIRECTIVES) {
    if (!(document.*directive.flag)) continue;
    text += directive.line;
    text += '\n';
  }
  if (!text.empty()) text += '\n';
  return text;
}

}  // namespace

std::string decompiled_text(const ParseResult& document) {
  std::string text = directive_lines(document);
  text += serialize(document.root);
  return text;
}

std::string decompiled_text(const ParseResult& document, bool strict, LossReport& losses) {
  TextWrite written = serialize_checked(document.root, strict);
  losses.merge(written.losses);
  std::string text = directive_lines(document);
  text += written.text;
  return text;
}

}  // namespace kirv
