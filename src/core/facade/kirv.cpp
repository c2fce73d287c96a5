// The facade over parser, engine, binary form and tools: the one folder that
// may depend on all of them.
#include "kirv/kirv.hpp"

#include "kirv/binary.hpp"
#include "kirv/diff.hpp"
#include "kirv/engine.hpp"
#include "kirv/parser.hpp"

namespace kirv {
namespace {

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

Object Kirv::parse(std::string_view text) { return std::move(parse_with(text, ParseMode::Document).root.as_object()); }

std::string Kirv::compile(std::string_view text, bool resolved, LossReport* losses) {
  ParseResult document = parse_with(text, ParseMode::Document);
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
  if (!document) return document.error();
  if (!losses) return decompiled_text(document.value());
  note_decompile_losses(document.value(), *losses);
  return decompiled_text(document.value(), strict, *losses);
}

DiffResult Kirv::diff(Object first, Object second) { return diff_documents(std::move(first), std::move(second)); }

}  // namespace kirv
