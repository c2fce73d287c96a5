// The binary form at document level: text in, file out and back, and the
// magic test.
#include <algorithm>

#include "kirv/binary.hpp"
#include "kirv/engine.hpp"
#include "kirv/hex.hpp"
#include "kirv/parser.hpp"
#include "kirv/text.hpp"
#include "parser/directives.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

// is_kirvb_hex looks at no more than this many hex digits.
constexpr std::size_t HEX_PREFIX_DIGITS = 16;
// Trimmed texts this short are never taken for a file.
constexpr std::size_t MAX_NON_FILE_HEX_DIGITS = 9;

constexpr std::string_view USES_DROPPED = "!use lines dropped: the binary form keeps no packages";
constexpr std::string_view INCLUDES_DROPPED = "!include lines dropped: the binary form keeps them only beside markers";
constexpr std::string_view META_DROPPED = "markers, type hints and constraints dropped: the text holds values only";
constexpr std::string_view INCLUDES_NOT_WRITTEN = "!include lines dropped: the text holds values only";

// What compile leaves out of an unresolved document.
void note_compile_losses(const ParseResult& document, LossReport& losses) {
  if (!document.uses.empty()) losses.note(Loss{{}, 0, std::string(USES_DROPPED)});
  if (!document.includes.empty() && document.metadata.empty()) losses.note(Loss{{}, 0, std::string(INCLUDES_DROPPED)});
}

// What decompiled_text leaves out of a decoded document: one place per key
// with metadata, the first named by its path.
void note_decompile_losses(const ParseResult& document, LossReport& losses) {
  for (const auto& [parent, level] : document.metadata) {
    for (const auto& entry : level) {
      if (!losses.wants_details()) {
        losses.count_another();
        continue;
      }
      losses.note(Loss{parent.empty() ? entry.first : parent + "." + entry.first, 0, std::string(META_DROPPED)});
    }
  }
  if (!document.includes.empty()) losses.note(Loss{{}, 0, std::string(INCLUDES_NOT_WRITTEN)});
}

}  // namespace

bool is_kirvb(std::string_view bytes) { return bytes.starts_with(KIRVB_MAGIC); }

Result<bool> is_kirvb_hex(std::string_view text) {
  text = unicode::trim(text);
  if (text.size() <= MAX_NON_FILE_HEX_DIGITS) return false;
  auto prefix = decode_hex(text.substr(0, HEX_PREFIX_DIGITS));
  if (!prefix) return prefix.failure();
  return is_kirvb(prefix.value());
}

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
  text += serialize(document.root, 0);
  return text;
}

std::string decompiled_text(const ParseResult& document, bool strict, LossReport& losses) {
  TextWrite written = serialize_checked(document.root, strict);
  losses.merge(written.losses);
  std::string text = directive_lines(document);
  text += written.text;
  return text;
}

std::string Kirv::compile(std::string_view text, bool resolved, LossReport* losses) {
  ParseResult document = parse_with(text, true, true);
  // A static document is never resolved, whatever `resolved` says.
  if (resolved && document.active) {
    resolve(document, Options{});
  } else {
    note_compile_losses(document, document.losses);
  }
  if (losses) *losses = document.losses;
  return kirv::compile(document, resolved);
}

Result<std::string> Kirv::decompile(std::string_view bytes, LossReport* losses, bool strict) {
  auto document = decode_kirvb(bytes);
  if (!document) return document.failure();
  if (!losses) return decompiled_text(document.value());
  note_decompile_losses(document.value(), *losses);
  return decompiled_text(document.value(), strict, *losses);
}

}  // namespace kirv
