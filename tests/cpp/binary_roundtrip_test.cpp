/*
 * Round-trips parsed documents through the kirvb binary form. decoded() encodes a ParseResult with
 * compile, parses the bytes back with decode_kirvb, and records a test failure if decoding fails.
 * The tests check that every value variant comes back equal, including a negative zero and a NaN's
 * exact bits. They also check that directives, includes and per-key metadata survive, and that
 * resolved documents and documents without metadata lose the metadata and include sections. The
 * text rebuilt from the binary is checked last.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kirv/binary.hpp"
#include "kirv/kirv.hpp"
#include "kirv/parser.hpp"
#include "kirv/text.hpp"
#include "test_values.hpp"

namespace kirv {
namespace {

using test_support::make_object;

// resolved is passed straight to compile. When it is true, the decoded result carries no metadata
// or includes, as the test below shows.
ParseResult decoded(const ParseResult& document, bool resolved = false) {
  auto result = decode_kirvb(compile(document, resolved));
  EXPECT_TRUE(result) << result.error().message;
  return std::move(result.value());
}

TEST(BinaryRoundTrip, ValuesOfEveryVariant) {
  ParseResult document;
  document.root = make_object({
      {"s", "text"},
      {"i", std::numeric_limits<std::int64_t>::min()},
      {"f", -0.0},
      {"b", true},
      {"n", Null{}},
      {"a", Array{1, "x", Array{}, Object{}}},
      {"o", make_object({{"k", "text"}})},
      {"secret", Secret{"hunter2"}},
  });
  // The sign of -0.0 is checked separately with signbit, because comparing the float with 0.0 by
  // value would not show it.
  ParseResult back = decoded(document);
  EXPECT_EQ(back.root, document.root);
  EXPECT_TRUE(std::signbit(back.root.as_object().find_value("f")->as_float()));
  // A Secret keeps its text through the round trip.
  EXPECT_EQ(back.root.as_object().find_value("secret")->as_secret().text, "hunter2");
}

TEST(BinaryRoundTrip, NanPayloadSurvives) {
  // Bits are compared instead of values because a NaN never compares equal, not even to itself.
  const double nan = std::bit_cast<double>(std::uint64_t{0x7ff8'dead'beef'0001});
  ParseResult document;
  document.root = make_object({{"x", nan}});
  ParseResult back = decoded(document);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(back.root.as_object().find_value("x")->as_float()),
            std::bit_cast<std::uint64_t>(nan));
}

TEST(BinaryRoundTrip, MetadataIncludesAndFlags) {
  // The text sets all five flags. It adds two includes, the second without an alias, plus
  // constraints and markers on port and args on the nested key pick.
  ParseResult document = parse_with(
      "!active\n!lock\n!tool\n!schema\n!llm\n!include shared/a.kirv lim\n!include b.KIRV\n"
      "port(int)[min:1, max:9.5, required, readonly, type:int, pattern:^[0-9]+$, enum:1|2]:env:default PORT\n"
      "db\n  pick:random 1 2 3\n",
      ParseMode::Document);
  ParseResult back = decoded(document);
  EXPECT_TRUE(back.active && back.locked && back.tool && back.schema && back.llm);
  EXPECT_FALSE(back.truncated);
  EXPECT_TRUE(back.uses.empty());
  ASSERT_EQ(back.includes.size(), 2u);
  EXPECT_EQ(back.includes[0].path, "shared/a.kirv");
  EXPECT_EQ(back.includes[0].alias, "lim");
  // The include written without an alias gets its file name's stem as the alias, even though the
  // extension is upper case.
  EXPECT_EQ(back.includes[1].alias, "b");
  ASSERT_EQ(back.metadata.size(), document.metadata.size());
  for (const auto& [parent, keys] : document.metadata) {
    const KeyMap<Meta>* back_keys = back.metadata.find_value(parent);
    ASSERT_NE(back_keys, nullptr) << parent;
    for (const auto& [key, meta] : keys) {
      ASSERT_NE(back_keys->find_value(key), nullptr) << key;
      const Meta& got = *back_keys->find_value(key);
      EXPECT_EQ(got.markers, meta.markers) << key;
      EXPECT_EQ(got.args, meta.args) << key;
      EXPECT_EQ(got.type_hint, meta.type_hint) << key;
      // value_text comes back empty even when the rest of the key's metadata is kept, so it is not
      // carried in the binary.
      EXPECT_TRUE(got.value_text.empty());
      ASSERT_EQ(got.constraints.has_value(), meta.constraints.has_value()) << key;
      // Keys without constraints have nothing further to compare.
      if (!meta.constraints) continue;
      EXPECT_EQ(got.constraints->min, meta.constraints->min);
      EXPECT_EQ(got.constraints->max, meta.constraints->max);
      EXPECT_EQ(got.constraints->type_name, meta.constraints->type_name);
      EXPECT_EQ(got.constraints->pattern, meta.constraints->pattern);
      EXPECT_EQ(got.constraints->enum_values, meta.constraints->enum_values);
      EXPECT_EQ(got.constraints->required, meta.constraints->required);
      EXPECT_EQ(got.constraints->readonly, meta.constraints->readonly);
    }
  }
  // pick is filed under its parent key db, so metadata is grouped by parent.
  const KeyMap<Meta>* db = back.metadata.find_value("db");
  ASSERT_NE(db, nullptr);
  ASSERT_NE(db->find_value("pick"), nullptr);
  EXPECT_EQ(db->find_value("pick")->args, (std::vector<std::string>{"1", "2", "3"}));
}

TEST(BinaryRoundTrip, ResolvedOrMetadataFreeDocumentsDropTheSections) {
  ParseResult document = parse_with("!active\n!include x.kirv\nport:env PORT\n", ParseMode::Document);
  // With resolved set, metadata and includes are omitted even though the document has both.
  ParseResult resolved = decoded(document, true);
  EXPECT_TRUE(resolved.metadata.empty());
  EXPECT_TRUE(resolved.includes.empty());
  // This document has an include but no key metadata, and its include is dropped as well.
  ParseResult plain = decoded(parse_with("!include x.kirv\na 1\n", ParseMode::Document));
  EXPECT_TRUE(plain.includes.empty());
}

TEST(BinaryRoundTrip, DecompiledTextIsDirectivesThenTheSerializedRoot) {
  ParseResult document = parse_with("!llm\n!lock\nb 1\na\n  c x\n", ParseMode::Document);
  // The rebuilt text is the directive lines, a blank line, and then serialize of the root.
  EXPECT_EQ(decompiled_text(decoded(document)), "!llm\n!lock\n\n" + serialize(document.root));
  // The rebuilt text puts a before b, so the key order written in the source is not kept.
  auto text = Kirv::decompile(Kirv::compile("b 1\na\n  c x\n", false));
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(), "a\n  c x\nb 1\n");
}

}  // namespace
}  // namespace kirv
