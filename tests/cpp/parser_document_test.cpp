// Document assembly details that Python cannot see: metadata, directives,
// flags and the input limits.
#include <gtest/gtest.h>

#include "kirv/kirv.hpp"
#include "kirv/parser.hpp"

namespace kirv {
namespace {

// Parses in `ParseMode::Document`, where directive lines such as `!active` and `#!mode:` take
// effect.
ParseResult parse(std::string_view text) { return parse_with(text, ParseMode::Document); }

// Metadata is a two-level map: first the dotted path of enclosing keys (`db.pool`, or empty at the
// root), then the key. The function returns null when either level is absent.
const Meta* find_meta(const ParseResult& r, std::string_view path, std::string_view key) {
  const KeyMap<Meta>* level = r.metadata.find_value(path);
  return level == nullptr ? nullptr : level->find_value(key);
}

TEST(Metadata, PathsFollowEnclosingKeysAndListKeys) {
  ParseResult r = parse(
      "!active\n"
      "port:env PORT\n"
      "db\n"
      "  host:env:default HOST\n"
      "  pool\n"
      "    size(int)[min:1] 4\n"
      "servers\n"
      "  - name web\n"
      "    port:env WEB_PORT\n"
      "plain 1\n");
  // The `!active` line must come first, because only lines after it record metadata.
  ASSERT_TRUE(r.active);
  const Meta* port = find_meta(r, "", "port");
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->markers, (std::vector<std::string>{"env"}));
  const Meta* host = find_meta(r, "db", "host");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->markers, (std::vector<std::string>{"env", "default"}));
  const Meta* size = find_meta(r, "db.pool", "size");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->type_hint, "int");
  ASSERT_TRUE(size->constraints);
  EXPECT_EQ(size->constraints->min, 1.0);
  // A key under a list item is recorded under the list's path, where the
  // engine walks the item's object, not beside the list's siblings.
  const Meta* web_port = find_meta(r, "servers", "port");
  ASSERT_NE(web_port, nullptr);
  EXPECT_EQ(web_port->markers, (std::vector<std::string>{"env"}));
  EXPECT_EQ(web_port->value_text, "WEB_PORT");
  // `value_text` keeps the raw value, so the env name `PORT` is what is stored.
  EXPECT_EQ(find_meta(r, "", "port")->value_text, "PORT");
  EXPECT_EQ(find_meta(r, "", "plain"), nullptr);
  EXPECT_EQ(find_meta(r, "", "name"), nullptr);  // item lines record nothing
}

TEST(Metadata, RecordsArgsAndOnlyInActiveMode) {
  // Whitespace-separated words after a marker become `args`: `w:random 1 2` gives `1`, `2`, and
  // `b:inherit base` gives `base`.
  ParseResult active = parse("!active\nw:random 1 2\nb:inherit base\n");
  ASSERT_NE(find_meta(active, "", "w"), nullptr);
  EXPECT_EQ(find_meta(active, "", "w")->args, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(find_meta(active, "", "b")->args, (std::vector<std::string>{"base"}));
  // Without an active line, markers record no metadata at all.
  EXPECT_TRUE(parse("port:env PORT\n").metadata.empty());
  // Active mode counts from its line onwards.
  ParseResult late = parse("a:env A\n!active\nb:env B\n#!mode: static\nc:env C\n");
  EXPECT_EQ(find_meta(late, "", "a"), nullptr);
  EXPECT_NE(find_meta(late, "", "b"), nullptr);
  EXPECT_EQ(find_meta(late, "", "c"), nullptr);
  EXPECT_FALSE(late.active);
}

TEST(Directives, FlagsAndModeLines) {
  ParseResult r = parse("!lock\n!tool\n!schema\n!llm\n#!mode: active\n");
  EXPECT_TRUE(r.locked && r.tool && r.schema && r.llm && r.active);
  // An empty mode is not active, and text after `:active` does not stop it. `Active` with a
  // capital does not match and also clears the earlier `!active`.
  EXPECT_FALSE(parse("#!mode:\n").active);
  EXPECT_TRUE(parse("#!mode:active:extra\n").active);
  EXPECT_FALSE(parse("!active\n#!mode:Active\n").active);
  // A directive followed by more text is an ordinary key with that value, so `!active extra` sets
  // no flag.
  ParseResult ordinary = parse("!note hello\n!active extra\n");
  EXPECT_FALSE(ordinary.active);
  EXPECT_EQ(*ordinary.root.as_object().find_value("!note"), Value("hello"));
  EXPECT_EQ(*ordinary.root.as_object().find_value("!active"), Value("extra"));
}

TEST(Directives, UseLines) {
  // The alias defaults to the last `/` segment (`@scope/pkg` → `pkg`). Text after `as` is trimmed
  // and may contain inner spaces. `plain` lacks the `@` and is not recorded, so three uses remain
  // from four lines.
  ParseResult r = parse("!use @scope/pkg\n!use @tools as t \n!use plain\n!use @a/b/c as  my tools\n");
  ASSERT_EQ(r.uses.size(), 3u);
  EXPECT_EQ(r.uses[0].package, "@scope/pkg");
  EXPECT_EQ(r.uses[0].alias, "pkg");
  EXPECT_EQ(r.uses[1].package, "@tools");
  EXPECT_EQ(r.uses[1].alias, "t");
  EXPECT_EQ(r.uses[2].package, "@a/b/c");
  EXPECT_EQ(r.uses[2].alias, "my tools");
}

TEST(Directives, IncludeLines) {
  // Each include's alias is derived from the path's file name as the expectations show
  // (`shared/base.kirv` → `base`, `Other.KIRV` → `Other`). Text after the path replaces the alias,
  // trimmed.
  ParseResult r =
      parse("!include shared/base.kirv\n!include ../x/Other.KIRV\n!include a\\b\\c.Kirv\n!include f.kirv  my alias \n");
  ASSERT_EQ(r.includes.size(), 4u);
  EXPECT_EQ(r.includes[0].path, "shared/base.kirv");
  EXPECT_EQ(r.includes[0].alias, "base");
  EXPECT_EQ(r.includes[1].alias, "Other");
  EXPECT_EQ(r.includes[2].alias, "c.Kirv");
  EXPECT_EQ(r.includes[3].path, "f.kirv");
  EXPECT_EQ(r.includes[3].alias, "my alias");
}

TEST(Directives, IncludesAreCapped) {
  std::string text;
  // Ten more includes than the cap are given. The first `MAX_INCLUDES` are kept in order, so the
  // last kept is `f` followed by the number `MAX_INCLUDES - 1`.
  for (std::size_t i = 0; i < MAX_INCLUDES + 10; ++i) text += "!include f" + std::to_string(i) + "\n";
  ParseResult r = parse(text);
  ASSERT_EQ(r.includes.size(), MAX_INCLUDES);
  EXPECT_EQ(r.includes.back().path, "f" + std::to_string(MAX_INCLUDES - 1));
}

TEST(Directives, IgnoredWithoutAllowDirectives) {
  // In `ParseMode::Fragment`, `!active` and `!note 1` neither set flags nor become keys, and the
  // `random` hint is not drawn. The root therefore holds only `k` = 5.
  ParseResult r = parse_with("!active\n# x\n!note 1\nk(random) 5\n", ParseMode::Fragment);
  EXPECT_FALSE(r.active);
  EXPECT_EQ(r.root.as_object().size(), 1u);
  EXPECT_EQ(*r.root.as_object().find_value("k"), Value(5));
}

TEST(Limits, InputIsCutToSixteenMebibytesOnACharacterBoundary) {
  // The text is 2 + (`MAX_INPUT_BYTES` - 3) + 2 = `MAX_INPUT_BYTES` + 1 bytes, so é straddles the
  // limit. The cut backs off to the character's start and drops both of its bytes.
  std::string text = "k ";
  text.append(MAX_INPUT_BYTES - 3, 'a');
  text += "\xC3\xA9";  // é occupies the last byte within the limit and the first beyond it
  ParseResult r = parse(text);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.root.as_object().find_value("k")->as_string(), std::string(MAX_INPUT_BYTES - 3, 'a'));
}

TEST(Limits, ByteOrderMarkIsDroppedWithoutTruncation) {
  // The 3-byte byte order mark is removed before parsing and does not count as truncation.
  ParseResult r = parse("\xEF\xBB\xBFk 1\n");
  EXPECT_FALSE(r.truncated);
  EXPECT_EQ(*r.root.as_object().find_value("k"), Value(1));
}

TEST(Limits, LineCountIsCapped) {
  // After `MAX_LINES - 1` empty lines, `last 1` is line `MAX_LINES` and is kept. `beyond 2` is one
  // line past the cap and is dropped.
  std::string text(MAX_LINES - 1, '\n');
  text += "last 1\nbeyond 2\n";
  ParseResult r = parse(text);
  EXPECT_TRUE(r.truncated);
  EXPECT_NE(r.root.as_object().find_value("last"), nullptr);
  EXPECT_EQ(r.root.as_object().find_value("beyond"), nullptr);
  EXPECT_FALSE(parse(std::string(MAX_LINES - 1, '\n')).truncated);
}

TEST(Limits, BlockStringsStopAtOneMebibyte) {
  // 1100 lines of 1000 `x` plus a newline exceed the block cap, so the string is cut to exactly
  // `MAX_BLOCK_BYTES`.
  std::string text = "b |\n";
  std::string line(1000, 'x');
  for (int i = 0; i < 1100; ++i) text += "  " + line + "\n";
  ParseResult r = parse(text);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.root.as_object().find_value("b")->as_string().size(), MAX_BLOCK_BYTES);
}

TEST(Limits, ListsStopAtTheElementCap) {
  std::string text = "l\n";
  // Each ` - 1\n` item is 5 bytes, so reserving 6 per item avoids repeated regrowth of a very
  // large string.
  text.reserve(MAX_LIST_ELEMENTS * 6 + 100);
  for (std::size_t i = 0; i < MAX_LIST_ELEMENTS + 5; ++i) text += " - 1\n";
  ParseResult r = parse(text);
  EXPECT_EQ(r.root.as_object().find_value("l")->as_array().size(), MAX_LIST_ELEMENTS);
}

TEST(Limits, StackDepthIsCapped) {
  std::string text;
  // Line i is indented i spaces, so each key nests under the one before it. The walk below
  // descends 127 levels to reach the capped one.
  for (int i = 0; i < 130; ++i) text += std::string(i, ' ') + "k" + std::to_string(i) + "\n";
  ParseResult r = parse(text);
  const Object* level = &r.root.as_object();
  for (int i = 0; i < 127; ++i) {
    const Value* next = level->find_value("k" + std::to_string(i));
    ASSERT_NE(next, nullptr) << i;
    level = &next->as_object();
  }
  // Level 127 holds k127 (empty, opened nothing) beside k128 and k129.
  EXPECT_EQ(level->size(), 3u);
  EXPECT_TRUE(level->find_value("k127")->as_object().empty());
  EXPECT_NE(level->find_value("k129"), nullptr);
}

TEST(KirvParse, ReturnsRootMapWithoutResolving) {
  // `Kirv::parse` returns the root map with markers unresolved, so `port` holds the literal `PORT`
  // even under `!active`.
  Object root = Kirv::parse("!active\nport:env PORT\n");
  EXPECT_EQ(*root.find_value("port"), Value("PORT"));
}

// Resolution is skipped only for texts no reading can make active.
TEST(MayBeActive, OnlyWithoutAnActiveOrModeLine) {
  // The check is textual, so an indented `!active` and `!active` inside a value both count.
  // `!activ`, and `#!mode` without a colon, do not.
  const std::pair<std::string_view, bool> cases[] = {
      {"a 1\n", false},          {"!active\na 1\n", true},       {"a 1\n  !active\n", true},
      {"#!mode:active\n", true}, {"note about !active\n", true}, {"!activ\n#!mode\n", false},
  };
  for (const auto& [text, may] : cases) {
    EXPECT_EQ(may_be_active(text), may) << text;
    // Every text that parses as active is one the test lets through.
    if (parse_with(text, ParseMode::DocumentNoRandom).active) {
      EXPECT_TRUE(may_be_active(text)) << text;
    }
  }
}

}  // namespace
}  // namespace kirv
