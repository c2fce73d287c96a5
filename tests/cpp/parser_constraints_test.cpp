/*
 * Tests of `parse_constraints`, which turns a bracket body into a `Constraints` value. The text is
 * split on commas first, each piece is a `name:value` pair or a bare flag, and pieces that are
 * unknown or malformed are dropped.
 */
#include <gtest/gtest.h>

#include "kirv/parser.hpp"

namespace kirv {
namespace {

TEST(ParseConstraints, BoundsAndFlags) {
  Constraints c = parse_constraints("min:1, max:10, required");
  EXPECT_EQ(c.min, 1.0);
  EXPECT_EQ(c.max, 10.0);
  EXPECT_TRUE(c.required);
  EXPECT_FALSE(c.readonly);
  EXPECT_FALSE(c.type_name || c.pattern || c.enum_values);
}

// A later piece replaces an earlier one even when its value fails to parse, so `min:1, min:x`
// leaves `min` unset. Values are trimmed before number parsing, so ` -2.5e1 ` gives -25.
TEST(ParseConstraints, LaterPiecesOverrideEarlierOnes) {
  EXPECT_FALSE(parse_constraints("min:abc").min);
  EXPECT_FALSE(parse_constraints("min:1, min:x").min);
  EXPECT_EQ(parse_constraints("max:x, max: -2.5e1 ").max, -25.0);
  EXPECT_EQ(parse_constraints("type:int, type:string").type_name, "string");
}

TEST(ParseConstraints, EnumPiecesAreNotTrimmed) {
  using List = std::vector<std::string>;
  EXPECT_EQ(parse_constraints("enum:red|green").enum_values, (List{"red", "green"}));
  // Each piece split on `|` keeps its spaces. An empty `enum:` gives one empty entry rather than
  // no list.
  EXPECT_EQ(parse_constraints("enum: a | b").enum_values, (List{"a ", " b"}));
  EXPECT_EQ(parse_constraints("enum:").enum_values, (List{""}));
}

TEST(ParseConstraints, CommasSplitBeforeAnythingElse) {
  // The comma inside `^a{1,3}$` splits the piece, leaving `^a{1`. Only the first colon separates
  // name from value, so `^a:b$` survives whole.
  Constraints c = parse_constraints("pattern:^a{1,3}$");
  EXPECT_EQ(c.pattern, "^a{1");
  EXPECT_EQ(parse_constraints("pattern: ^a:b$ ").pattern, "^a:b$");
}

TEST(ParseConstraints, UnknownAndMalformedPiecesAreIgnored) {
  // Flag names are case-sensitive, so `Required` is ignored while `readonly` is set.
  Constraints c = parse_constraints("foo:1, readonly, , bare, Required");
  EXPECT_TRUE(c.readonly);
  EXPECT_FALSE(c.required);
  EXPECT_FALSE(c.min || c.max || c.type_name || c.pattern || c.enum_values);
}

}  // namespace
}  // namespace kirv
