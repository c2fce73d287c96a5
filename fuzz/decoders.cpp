// The targets over the decoders of whole texts and bytes.
#include "check.hpp"
#include "checks.hpp"
#include "kirv/binary.hpp"
#include "kirv/json.hpp"
#include "kirv/parser.hpp"
#include "kirv/text.hpp"
#include "tools/same_reading.hpp"
#include "util/unicode.hpp"

namespace kirv::fuzz {
namespace {

// What the binary form keeps: no package uses, no value text beside the
// metadata (the engine reads the value from the tree), and includes only
// beside metadata.
ParseResult as_stored(ParseResult document) {
  document.uses.clear();
  if (document.metadata.empty()) document.includes.clear();
  for (auto& [path, level] : document.metadata) {
    for (auto& [key, meta] : level) meta.value_text.clear();
  }
  return document;
}

// The direct path from JSON to KIRV text skips the value tree and must write
// what the tree gives, with the same losses, or fail as the reader does.
void same_as_value_tree(std::string_view input, bool strict) {
  auto direct = json_to_kirv_text(input, strict);
  LossReport losses;
  auto value = read_json(input, losses);
  KIRV_FUZZ_CHECK(direct.has_value() == value.has_value());
  if (!value) {
    KIRV_FUZZ_CHECK(direct.error().message == value.error().message);
    return;
  }
  TextWrite written = serialize_checked(value.value(), strict);
  losses.merge(written.losses);
  KIRV_FUZZ_CHECK(direct->text == written.text);
  KIRV_FUZZ_CHECK(direct->losses.count() == losses.count());
  if (!losses.empty()) {
    KIRV_FUZZ_CHECK(direct->losses.first().path == losses.first().path);
    KIRV_FUZZ_CHECK(direct->losses.first().reason == losses.first().reason);
  }
}

}  // namespace

void text_parser(std::string_view input) {
  ParseResult document = parse_with(input, ParseMode::DocumentNoRandom);
  // The direct path skips the value tree and must write what the tree gives.
  // Random hints draw on both paths, so only documents without one compare.
  if (input.find("random") == std::string_view::npos) {
    KIRV_FUZZ_CHECK(kirv_text_to_json(input) == to_json(document.root));
  }
  serialize(document.root);
}

void json_reader(std::string_view input) {
  same_as_value_tree(input, false);
  same_as_value_tree(input, true);
  auto value = read_json(input);
  if (!value) return;
  const std::string canonical = to_json(value.value());
  auto again = read_json(canonical);
  KIRV_FUZZ_CHECK(again.has_value());
  KIRV_FUZZ_CHECK(to_json(again.value()) == canonical);
  serialize(value.value());
}

void kirvb_decoder(std::string_view input) {
  auto document = decode_kirvb(input);
  if (!document) return;
  decompiled_text(document.value());
  auto again = decode_kirvb(compile(document.value(), false));
  KIRV_FUZZ_CHECK(again.has_value());
  KIRV_FUZZ_CHECK(same_reading(again.value(), as_stored(std::move(document.value()))));
}

void differential(std::string_view input) {
  // The decoder refuses texts that are not UTF-8, which no caller of the
  // module can hand to the parser.
  if (!unicode::is_valid_utf8(input)) return;
  ParseResult document = parse_with(input, ParseMode::DocumentNoRandom);
  auto decoded = decode_kirvb(compile(document, false));
  KIRV_FUZZ_CHECK(decoded.has_value());
  KIRV_FUZZ_CHECK(same_reading(decoded.value(), as_stored(document)));
  // The text writer is lossy (a key "!active" with an empty value comes back
  // as the directive), so the decompiled text is only written, not compared.
  decompiled_text(decoded.value());

  const std::string json = to_json(document.root);
  auto from_json = read_json(json);
  KIRV_FUZZ_CHECK(from_json.has_value());
  KIRV_FUZZ_CHECK(to_json(from_json.value()) == json);
}

}  // namespace kirv::fuzz
