// What the parser reports as lost where Python cannot see it: block content
// of line records (read without directives) and the report's renaming.
#include <gtest/gtest.h>

#include "kirv/parser.hpp"

namespace kirv {
namespace {

struct Case {
  std::string_view text;
  std::size_t count;
  std::size_t line;
};

TEST(ParserLosses, LinesReadWithoutDirectives) {
  // Without directives a '!' line is dropped, a '#' line is a comment.
  for (const Case& c :
       {Case{"!x 1\na 2\n", 1, 1}, Case{"a 1\n# note\n!active\n!y\n", 2, 3}, Case{"a 1\n# note\n// note\n", 0, 0}}) {
    ParseResult parsed = parse_with(c.text, ParseMode::Fragment);
    EXPECT_EQ(parsed.losses.count(), c.count) << c.text;
    if (c.count > 0) {
      EXPECT_EQ(parsed.losses.first().line, c.line) << c.text;
      EXPECT_EQ(parsed.losses.first().reason, "line that is no key line dropped") << c.text;
    }
    EXPECT_FALSE(parsed.active);
  }
}

TEST(ParserLosses, LocatedNamesTheInputAndKeepsTheCount) {
  ParseResult parsed = parse_with("a\n  __proto__ 1\n(x)\n", ParseMode::Document);
  LossReport named = located(parsed.losses, "'inc.kirv'");
  ASSERT_EQ(named.count(), 2u);
  EXPECT_EQ(named.first().reason, "reserved key dropped in 'inc.kirv'");
  EXPECT_EQ(named.first().path, "a.__proto__");
  EXPECT_EQ(named.first().line, 2u);
  EXPECT_TRUE(located(LossReport{}, "x").empty());
}

}  // namespace
}  // namespace kirv
