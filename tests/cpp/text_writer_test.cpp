/*
 * Tests the text writer. format_primitive renders single values inline, and serialize writes
 * object trees with sorted keys, lists, block strings and a depth marker. serialize_checked writes
 * the same text plus the losses a reader would see. to_prompt_block wraps text in a labelled
 * fence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kirv/parser.hpp"
#include "kirv/text.hpp"
#include "test_values.hpp"

namespace kirv {
namespace {

using test_support::make_object;

TEST(FormatPrimitive, Floats) {
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    double in;
    std::string_view out;
  } cases[] = {{1.0, "1.0"},         {2.5, "2.5"},   {1e21, "1000000000000000000000.0"},
               {-0.0, "-0.0"},       {0.1, "0.1"},   {1e-7, "0.0000001"},
               {123.456, "123.456"}, {inf, "inf.0"}, {-inf, "-inf.0"},
               {-1234.5, "-1234.5"}};
  for (const auto& c : cases) EXPECT_EQ(format_primitive(Value(c.in)), c.out);
  EXPECT_EQ(format_primitive(Value(std::nan(""))), "NaN.0");
  // The smallest subnormal prints 323 zeros after the point before its 5.
  EXPECT_EQ(format_primitive(Value(5e-324)), "0." + std::string(323, '0') + "5");
  // The longest layouts, each laid out in one fixed buffer.
  EXPECT_EQ(format_primitive(Value(-5e-324)), "-0." + std::string(323, '0') + "5");
  // -DBL_MAX prints its 17 significant digits followed by 292 zeros, 309 digits in all, before
  // ".0".
  EXPECT_EQ(format_primitive(Value(-std::numeric_limits<double>::max())),
            "-17976931348623157" + std::string(292, '0') + ".0");
}

TEST(FormatPrimitive, OtherVariants) {
  // Arrays nest inline in brackets, and an object inside one is shown only as [Object].
  EXPECT_EQ(format_primitive(Value(Array{1, Array{2, 3}, Object{}})), "[1, [2, 3], [Object]]");
  EXPECT_EQ(format_primitive(Value(Array{})), "[]");
  // A secret never prints its content.
  EXPECT_EQ(format_primitive(Value(Secret{"pw"})), "[SECRET]");
  // INT64_MIN is printed in full, with no overflow from negating it.
  EXPECT_EQ(format_primitive(Value(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(format_primitive(Value(Null{})), "null");
  EXPECT_EQ(format_primitive(Value("a b")), "a b");
}

TEST(Serialize, SortsKeysAndNests) {
  Value v(make_object({{"b", 1}, {"a", Value(make_object({{"y", true}, {"x", Null{}}}))}}));
  EXPECT_EQ(serialize(v), "a\n  x null\n  y true\nb 1\n");
  // Keys sort by byte value: 'B' (0x42) comes before 'a' (0x61), and é (0xC3 0xA9) comes last.
  EXPECT_EQ(serialize(Value(make_object({{"b", 1}, {"B", 2}, {"\xC3\xA9", 3}, {"a", 4}}))),
            "B 2\na 4\nb 1\n\xC3\xA9 3\n");
}

TEST(Serialize, ListsAndBlockStrings) {
  EXPECT_EQ(serialize(Value(make_object({{"list", Array{1, "two", 3.0}}}))), "list\n  - 1\n  - two\n  - 3.0\n");
  // A string containing a newline becomes a "|" block with each line indented two spaces.
  EXPECT_EQ(serialize(Value(make_object({{"s", "p\nq"}}))), "s |\n  p\n  q\n");
  // CRLF counts as one line break, a blank line keeps an indented empty line, and a trailing
  // newline adds no line.
  EXPECT_EQ(serialize(Value(make_object({{"s", "p\r\n\nq\n"}}))), "s |\n  p\n  \n  q\n");
  Value records(make_object({{"r", Array{Value(make_object({{"n", 1}, {"m", Value(make_object({{"k", "v"}}))}})),
                                         Value(Object{}), Value(make_object({{"z", Array{1}}}))}}}));
  // Keys within an item keep their given order (n before m), a nested object becomes [Object], a
  // nested list becomes inline [1], and the empty object item writes nothing.
  EXPECT_EQ(serialize(records), "r\n  - n 1\n    m [Object]\n  - z [1]\n");
  // A list under a nested key is written as a block list one level deeper.
  EXPECT_EQ(serialize(Value(make_object({{"o", Value(make_object({{"l", Array{"x"}}}))}}))), "o\n  l\n    - x\n");
}

TEST(Serialize, NonObjectsAndEmptyValues) {
  // A root that is not an object is written inline like format_primitive, and an empty object
  // writes nothing.
  EXPECT_EQ(serialize(Value(Array{1, 2})), "[1, 2]");
  EXPECT_EQ(serialize(Value(Object{})), "");
  // An empty string still leaves the space after its key, "e ".
  EXPECT_EQ(serialize(Value(make_object({{"e", ""}, {"s", Secret{"pw"}}}))), "e \ns [SECRET]\n");
}

TEST(Serialize, DeepNestingIsReplacedByAMarker) {
  Value v(1);
  // 131 wrappings give 129 "k" lines at depths 0 to 128, then the marker, unindented, in place of
  // the deeper levels and the leaf.
  for (int i = 0; i < 131; ++i) v = Value(make_object({{"k", v}}));
  std::string text = serialize(v);
  std::string expected;
  for (int depth = 0; depth <= 128; ++depth) expected += std::string(2 * depth, ' ') + "k\n";
  expected += "[kirv:max-depth]\n";
  EXPECT_EQ(text, expected);
}

// Python and JSON values never nest this deep; core callers can.
TEST(SerializeChecked, NestingPastTheReaderIsALossAndHasNoStrictForm) {
  Value v(1);
  for (int i = 0; i < 131; ++i) v = Value(make_object({{"k", v}}));
  // The checked text must match serialize exactly; only the reported losses are added.
  TextWrite checked = serialize_checked(v, false);
  EXPECT_EQ(checked.text, serialize(v));
  ASSERT_FALSE(checked.losses.empty());
  EXPECT_EQ(checked.losses.first().reason, "nesting deeper than the reader's 128 levels is flattened");
  std::string path = "k";
  // The loss path is 128 "k"s joined by dots, the point past which nesting is flattened.
  for (int i = 1; i < 128; ++i) path += ".k";
  EXPECT_EQ(checked.losses.first().path, path);
  // The nesting loss is reported whether the second argument is false or true.
  EXPECT_FALSE(serialize_checked(v, true).losses.empty());

  Value shallow(1);
  // 127 wrappings stay within the limit: no losses, and the text parses back to the same tree.
  for (int i = 0; i < 127; ++i) shallow = Value(make_object({{"k", shallow}}));
  EXPECT_TRUE(serialize_checked(shallow, false).losses.empty());
  EXPECT_EQ(parse_with(serialize_checked(shallow, true).text, ParseMode::Document).root, shallow);
}

TEST(SerializeChecked, SecretsHaveNoExactForm) {
  Value v(make_object({{"pw", Secret{"x"}}, {"list", Array{Secret{"y"}}}}));
  TextWrite checked = serialize_checked(v, false);
  EXPECT_EQ(checked.text, serialize(v));
  // Each secret is one loss. list[0] comes first because "list" sorts before "pw", and array
  // positions appear in brackets.
  EXPECT_EQ(checked.losses.count(), 2u);
  EXPECT_EQ(checked.losses.first().path, "list[0]");
  EXPECT_EQ(checked.losses.first().reason, "a secret is written as [SECRET]");
  EXPECT_EQ(serialize_checked(v, true).losses.count(), 2u);
}

TEST(Serialize, ReadsBackOnItsLosslessSubset) {
  Value v(make_object({{"name", "kirv"},
                       {"n", -3},
                       {"ratio", 0.25},
                       {"flags", Array{true, false, Null{}}},
                       {"text", "line one\n  indented\nlast"},
                       {"nested", Value(make_object({{"deeper", Value(make_object({{"x", 1.5}}))}}))}}));
  // Strings, negative integers, floats, booleans, null and nested objects all read back unchanged;
  // only the block string's indentation differs.
  ParseResult back = parse_with(serialize(v), ParseMode::Document);
  Value expected = v;
  // Block strings come back trimmed line by line.
  expected.as_object().set("text", "line one\nindented\nlast");
  EXPECT_EQ(back.root, expected);
}

TEST(PromptBlock, TrimsTextAndLabels) {
  // Surrounding blank lines and spaces are trimmed, then the text goes into a kirv fence under
  // "<label> (KIRV):".
  EXPECT_EQ(to_prompt_block("\n  a 1\n\n", "Memory"), "Memory (KIRV):\n```kirv\na 1\n```");
  // Empty text still yields the fence, with one empty line inside.
  EXPECT_EQ(to_prompt_block("", "Core memory"), "Core memory (KIRV):\n```kirv\n\n```");
}

}  // namespace
}  // namespace kirv
