// kirv_text_to_json skips the value tree; it must agree byte for byte with
// writing the tree that parse_with builds.
#include <gtest/gtest.h>

#include <random>

#include "kirv/json.hpp"
#include "kirv/parser.hpp"

namespace kirv {
namespace {

// This is the fast path compared with the tree path: parse in Document mode, then to_json. The
// text is printed when they differ.
void expect_same_as_value_tree(std::string_view text) {
  EXPECT_EQ(kirv_text_to_json(text), to_json(parse_with(text, ParseMode::Document).root)) << text;
}

// The cases cover repeated keys, lists interrupted by keys at either indentation, block strings,
// typed and random values, a BOM, quoting, directives and block comments.
TEST(KirvTextToJson, AgreesWithTheValueTreeOnDocuments) {
  for (std::string_view text : {
           "",
           "a 1\nb\n  c 2.5\n  d true\ne null\n",
           "l\n  - 1\n  - x\n  - k v\n    m 2\n  - [n]\n    o\n",
           "t |\n  one\n    two\nu |+\n  a\n    b\n",
           "a 1\na\n  b 2\na 3\n",
           "l\n  - a\nl 5\n  - b\n",
           "l\n  - x\n  l 5\n  - y\n",
           "l\n  - x\n  a 1\n  b 2\n  c 3\n  d 4\n  e 5\n  - y\n",
           "o\n  - x 1\n    i\n      - 2\n  - 3\n",
           "k(int) 3.5\nf(float) inf\ng(float) nan\nr:random\n  - 1\ns(string) 007\n",
           "\xEF\xBB\xBF\"q\" 'quoted'\nesc \"a\\b\tc\"\n",
           "__proto__ 1\n!active\nport:env PORT\n### \nhidden 1\n###\n",
       }) {
    expect_same_as_value_tree(text);
  }
}

// Item i sits at indent 2i+2 and opens "l" at 2i+4; for i = 1 that gives "    - k1 1" and "
// l". Each of the 100 steps nests an array and an object.
TEST(KirvTextToJson, AgreesOnDeepListNesting) {
  // Each level adds an array and an object, so the depth guard comes into play.
  std::string text = "root\n";
  for (int i = 0; i < 100; ++i) {
    std::string indent(2 * i, ' ');
    text += indent + "  - k" + std::to_string(i) + " 1\n" + indent + "    l\n";
  }
  expect_same_as_value_tree(text);
}

TEST(KirvTextToJson, AgreesOnRandomLineSoup) {
  const char* lines[] = {"a",    "b 1", "a 2", "- x",      "- k v", "- k",     "- 3",    "l:unique", "t |",
                         "t |+", "###", "# c", "k(int) 5", "f 1.5", "s \"q\"", "n null", "- [z]",    "x y # z"};
  // A fixed seed keeps the 300 random documents the same on every run.
  std::mt19937 rng(7);
  for (int doc = 0; doc < 300; ++doc) {
    std::string text;
    for (int n = 0; n < 30; ++n) {
      // Zero to seven leading spaces put each line under items, blocks and lists in arbitrary
      // combinations, including indentation no rule expects.
      text += std::string(rng() % 8, ' ') + lines[rng() % std::size(lines)] + "\n";
    }
    expect_same_as_value_tree(text);
  }
}

}  // namespace
}  // namespace kirv
