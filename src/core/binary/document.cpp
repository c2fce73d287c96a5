// The binary form at document level: text in, file out and back, and the
// magic test.
#include <algorithm>

#include "kirv/binary.hpp"
#include "kirv/engine.hpp"
#include "kirv/hex.hpp"
#include "kirv/parser.hpp"
#include "kirv/text.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

// is_kirvb_hex looks at no more than this many hex digits.
constexpr std::size_t HEX_PREFIX_DIGITS = 16;
// Trimmed texts this short are never taken for a file.
constexpr std::size_t MAX_NON_FILE_HEX_DIGITS = 9;

}  // namespace

bool is_kirvb(std::string_view bytes) { return bytes.starts_with(KIRVB_MAGIC); }

Result<bool> is_kirvb_hex(std::string_view text) {
  text = unicode::trim(text);
  if (text.size() <= MAX_NON_FILE_HEX_DIGITS) return false;
  auto prefix = decode_hex(text.substr(0, HEX_PREFIX_DIGITS));
  if (!prefix) return prefix.failure();
  return is_kirvb(prefix.value());
}

std::string decompiled_text(const ParseResult& document) {
  // The directive lines, in their fixed order.
  std::string text;
  if (document.tool) text += "!tool\n";
  if (document.schema) text += "!schema\n";
  if (document.llm) text += "!llm\n";
  if (document.active) text += "!active\n";
  if (document.locked) text += "!lock\n";
  if (!text.empty()) text += '\n';
  text += serialize(document.root, 0);
  return text;
}

std::string Kirv::compile(std::string_view text, bool resolved) {
  ParseResult document = parse_with(text, true, true);
  // A static document is never resolved, whatever `resolved` says.
  if (resolved && document.active) resolve(document, Options{});
  return kirv::compile(document, resolved);
}

Result<std::string> Kirv::decompile(std::string_view bytes) {
  auto document = decode_kirvb(bytes);
  if (!document) return document.failure();
  return decompiled_text(document.value());
}

}  // namespace kirv
