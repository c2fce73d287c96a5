/*
 * Tests of single-line splitting. `parse_line` breaks a key line into key, optional `(type hint)`,
 * optional `[constraint block]`, colon-separated markers, numeric args and value.
 * `parse_line_into` refills a reused `ParsedLine` the same way, and `strip_comment` and
 * `is_reserved_js_key` are covered alongside. Expected parts are compared as `std::string_view`s
 * and `std::optional`s, so an absent part differs from an empty one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kirv/parser.hpp"

namespace kirv {
namespace {

using Views = std::vector<std::string_view>;

// Expected split of one line. `nullopt` means the part is absent, which differs from an empty
// value.
struct LineCase {
  std::string_view line;
  std::string_view key;
  std::optional<std::string_view> type_hint;
  std::optional<std::string_view> constraint_block;
  Views markers;
  Views args;
  std::string_view value;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.line; }

class ParseLineTest : public ::testing::TestWithParam<LineCase> {};

// Every field is checked, so a part leaking into a neighbour (for example a marker into the value)
// fails the test.
TEST_P(ParseLineTest, SplitsFields) {
  const LineCase& c = GetParam();
  auto parsed = parse_line(c.line);
  ASSERT_TRUE(parsed.has_value()) << c.line;
  EXPECT_EQ(parsed->key, c.key);
  EXPECT_EQ(parsed->type_hint, c.type_hint);
  EXPECT_EQ(parsed->constraint_block, c.constraint_block);
  EXPECT_EQ(parsed->markers, c.markers);
  EXPECT_EQ(parsed->args, c.args);
  EXPECT_EQ(parsed->value, c.value);
}

// An unclosed `(` leaves everything in the value. An unclosed `[` takes the rest of the line as
// the block with an empty value. Empty markers are kept (`key::x` → `""`, `x`). A space before `:`
// or `[` ends the key. `//` and `#` start a comment only after whitespace, and quotes do not
// protect `#`. Under `random`, numeric words become args and others are dropped. With no numeric
// word, the whole text stays the value unless `inherit` is also in the chain.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLineTest,
    ::testing::Values(
        LineCase{"port 8080", "port", std::nullopt, std::nullopt, {}, {}, "8080"},
        LineCase{"port\t  8080", "port", std::nullopt, std::nullopt, {}, {}, "8080"},
        LineCase{"count(int) 3.7", "count", "int", std::nullopt, {}, {}, "3.7"},
        LineCase{"key(int 5", "key", std::nullopt, std::nullopt, {}, {}, "int 5"},
        LineCase{"limit[min:1, max:10]:clamp 50", "limit", std::nullopt, "min:1, max:10", {"clamp"}, {}, "50"},
        LineCase{"a(int)[required]:env:default X", "a", "int", "required", {"env", "default"}, {}, "X"},
        LineCase{"tags[enum:[a]|b] v", "tags", std::nullopt, "enum:[a]|b", {}, {}, "v"},
        LineCase{"open[min:1 rest", "open", std::nullopt, "min:1 rest", {}, {}, ""},
        LineCase{"key::x v", "key", std::nullopt, std::nullopt, {"", "x"}, {}, "v"},
        LineCase{"key: value", "key", std::nullopt, std::nullopt, {""}, {}, "value"},
        LineCase{"key :env v", "key", std::nullopt, std::nullopt, {}, {}, ":env v"},
        LineCase{"key(int) [min:1]", "key", "int", std::nullopt, {}, {}, "[min:1]"},
        LineCase{"path a//b // c", "path", std::nullopt, std::nullopt, {}, {}, "a//b"},
        LineCase{"note a # b", "note", std::nullopt, std::nullopt, {}, {}, "a"},
        LineCase{"note # b", "note", std::nullopt, std::nullopt, {}, {}, "# b"},
        LineCase{"q \"a # b\"", "q", std::nullopt, std::nullopt, {}, {}, "\"a"},
        LineCase{"x=1!é) v", "x=1!é)", std::nullopt, std::nullopt, {}, {}, "v"},
        LineCase{
            "weights:random 50 30 x 20", "weights", std::nullopt, std::nullopt, {"random"}, {"50", "30", "20"}, ""},
        LineCase{"w:random -1.5e3 inf NaN .5",
                 "w",
                 std::nullopt,
                 std::nullopt,
                 {"random"},
                 {"-1.5e3", "inf", "NaN", ".5"},
                 ""},
        LineCase{"pick:random red blue", "pick", std::nullopt, std::nullopt, {"random"}, {}, "red blue"},
        LineCase{"base:inherit  defaults ", "base", std::nullopt, std::nullopt, {"inherit"}, {"defaults"}, ""},
        LineCase{"b:random:inherit 1 2", "b", std::nullopt, std::nullopt, {"random", "inherit"}, {"1", "2"}, ""},
        LineCase{"b:random:inherit red", "b", std::nullopt, std::nullopt, {"random", "inherit"}, {"red"}, ""},
        LineCase{"empty", "empty", std::nullopt, std::nullopt, {}, {}, ""}));

// Each rejected line starts with something other than a key: nothing, a comment, `(`, a list dash,
// `/`, `:` or `[`.
TEST(ParseLine, RejectsNonKeyLines) {
  for (std::string_view line : {"", "#x", "(a) 1", "- a", "/x", ":x", "[a]"}) {
    EXPECT_FALSE(parse_line(line).has_value()) << line;
  }
}

// 600 markers are given. The chain stops at `MAX_MARKERS`, and the value after the space is still
// found.
TEST(ParseLine, MarkerChainIsCappedAt512) {
  std::string line = "k:";
  for (int i = 0; i < 600; ++i) line += "m:";
  line += " v";
  auto parsed = parse_line(line);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->markers.size(), MAX_MARKERS);
  EXPECT_EQ(parsed->value, "v");
}

// A line read into a ParsedLine that held another line keeps nothing of it:
// each field is what a fresh parse gives, in either order of the lines.
TEST(ParseLine, IntoAReusedLineKeepsNothingOfThePreviousOne) {
  // The lines alternate between having and lacking each part, so a part left over from the
  // previous line would show.
  std::vector<std::string_view> lines = {"k(int)[min:1, required]:env:default:3 PORT",
                                         "k 1",
                                         "w:random 1 2 x 3",
                                         "x:inherit  base ",
                                         "a",
                                         "b:upper",
                                         "c(string) v",
                                         "d[max:2] 1"};
  for (int order = 0; order < 2; ++order) {
    ParsedLine reused;
    for (std::string_view line : lines) {
      SCOPED_TRACE(line);
      ASSERT_TRUE(parse_line_into(line, reused));
      const ParsedLine fresh = *parse_line(line);
      EXPECT_EQ(reused.key, fresh.key);
      EXPECT_EQ(reused.type_hint, fresh.type_hint);
      EXPECT_EQ(reused.constraint_block, fresh.constraint_block);
      EXPECT_EQ(reused.markers, fresh.markers);
      EXPECT_EQ(reused.args, fresh.args);
      EXPECT_EQ(reused.value, fresh.value);
    }
    // A failed parse returns false and leaves the reused line exactly as the last successful parse
    // left it.
    const ParsedLine last = reused;
    EXPECT_FALSE(parse_line_into("- item", reused));
    EXPECT_EQ(reused.key, last.key);
    EXPECT_EQ(reused.markers, last.markers);
    // The second pass runs the lines in reverse order, so every line also follows a different
    // predecessor.
    std::reverse(lines.begin(), lines.end());
  }
}

TEST(StripComment, CutsAtEarliestMarkerAndTrims) {
  struct {
    std::string_view in, out;
  } cases[] = {{"a // b # c", "a"}, {"a # b // c", "a"}, {"a#b", "a#b"}, {"a//b", "a//b"}, {"a  ", "a"}, {"", ""},
               {"x\u3000 #c", "x"}};
  for (auto& c : cases) EXPECT_EQ(strip_comment(c.in), c.out) << c.in;
}

TEST(ReservedKeys, ExactlyThree) {
  // The match is exact and case-sensitive, so near spellings and the empty key are not reserved.
  for (std::string_view k : {"__proto__", "prototype", "constructor"}) EXPECT_TRUE(is_reserved_js_key(k));
  for (std::string_view k : {"Prototype", "__proto", "constructors", ""}) EXPECT_FALSE(is_reserved_js_key(k));
}

}  // namespace
}  // namespace kirv
