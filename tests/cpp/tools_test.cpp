// Formatter, diff and tool mode on inputs Python cannot pass: bytes that are
// not UTF-8, roots that are not objects, hostile sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "kirv/diff.hpp"
#include "kirv/format.hpp"
#include "kirv/json.hpp"
#include "kirv/kirv.hpp"
#include "kirv/parser.hpp"
#include "kirv/tool.hpp"
#include "test_values.hpp"
#include "tools/flat_reading.hpp"
#include "util/lowercase.hpp"

namespace kirv {
namespace {

using namespace std::string_literals;
using test_support::make_object;

TEST(Lowercase, MapsCharactersAndKeepsStrayBytes) {
  struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"ABC-xyz_09", "abc-xyz_09"},
      {"\xC3\x89"
       "COLE",
       "\xC3\xA9"
       "cole"},                                  // É
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},  // ΣΑ
      {"\xC4\xB0", "i\xCC\x87"},                 // İ has a two-character lower case
      {"\xD0\x96", "\xD0\xB6"},                  // Ж
      {"a\xFF"
       "B\xC3",
       "a\xFF"
       "b\xC3"},                                 // stray and truncated bytes copied
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, four bytes
  };
  for (const auto& c : cases) {
    std::string out;
    unicode::append_lowercase(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(Formatter, InvalidUtf8AndNulBytesPassThrough) {
  const std::string text = "b \xFF\xFE\n\xC3 1\na\0b 2\n"s;
  const std::string once = format_kirv(text);
  EXPECT_EQ(once, "a\0b 2\nb \xFF\xFE\n\xC3 1\n"s);
  EXPECT_EQ(format_kirv(once), once);
  EXPECT_EQ(Value(Kirv::parse(once)), Value(Kirv::parse(text)));
}

TEST(Formatter, HostileNestingAndListsStayBounded) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += std::string(static_cast<std::size_t>(i), ' ') + "k\n";
  const std::string once = format_kirv(deep);
  EXPECT_EQ(format_kirv(once), once);
  EXPECT_EQ(Value(Kirv::parse(once)), Value(Kirv::parse(deep)));

  std::string items = "l\n";
  for (int i = 0; i < 2000; ++i) items += std::string(static_cast<std::size_t>(i % 7) + 1, ' ') + "- x\n";
  const std::string list = format_kirv(items);
  EXPECT_EQ(Value(Kirv::parse(list)), Value(Kirv::parse(items)));
}

// The keys of the given lines of text as the parser splits them: views into
// text itself. With `copied`, equal keys held elsewhere instead.
std::vector<std::string_view> keys_of_lines(std::string_view text, const std::vector<std::size_t>& lines, bool copied,
                                            std::vector<std::string>& copies) {
  std::vector<std::string_view> all;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    auto parsed = parse_line(line.substr(line.find_first_not_of(' ')));
    all.push_back(parsed ? parsed->key : std::string_view());
    start = end + 1;
  }
  std::vector<std::string_view> keys;
  for (std::size_t i : lines) keys.push_back(all.at(i));
  if (!copied) return keys;
  copies.assign(keys.begin(), keys.end());
  return std::vector<std::string_view>(copies.begin(), copies.end());
}

TEST(Formatter, FlatReadingHoldsOnlyWhenTheParserReadsExactlyTheseLines) {
  struct {
    const char* name;
    std::string_view text;
    std::vector<std::size_t> lines;
    bool copied;
    bool holds;
  } cases[] = {
      {"top-level keys in order", "b 1\na 2\n", {0, 1}, false, true},
      {"an indented key stays at the top", "  b 1\na 2\n", {0, 1}, false, true},
      {"lines of one key in their order", "b 1\na 2\nb 3\n", {0, 1, 2}, false, true},
      {"comments and a block comment read nothing", "# c\n###\nz 9\n###\na 2\n", {4}, false, true},
      {"equal keys that are not the lines read", "b 1\na 2\n", {0, 1}, true, false},
      {"a line the parser reads that was not named", "b 1\na 2\n", {1}, false, false},
      {"a line named twice", "b 1\na 2\n", {0, 0, 1}, false, false},
      {"lines named out of order", "b 1\na 2\n", {1, 0}, false, false},
      {"a key inside a block comment", "###\nz 9\n###\na 2\n", {1, 3}, false, false},
      {"a flag directive", "!active\nb 1\n", {1}, false, false},
      {"a mode line", "#!mode: active\nb 1\n", {1}, false, false},
      {"an include", "!include x.kirv\nb 1\n", {1}, false, false},
      {"an object", "b\n  c 1\n", {1}, false, false},
      {"a list", "b\n  - 1\na 2\n", {2}, false, false},
      {"a block string", "b |\n  text\na 2\n", {2}, false, false},
      {"a reserved key is read as nothing", "constructor 1\na 2\n", {1}, false, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> copies;
    auto keys = keys_of_lines(c.text, c.lines, c.copied, copies);
    EXPECT_EQ(flat_reading_losses(c.text, keys).has_value(), c.holds) << c.name;
  }
}

TEST(Formatter, FlatReadingKeepsTheLossesOfTheReading) {
  const std::string_view text = "b 1\nconstructor 2\na 3\n";
  std::vector<std::string> copies;
  auto proven = flat_reading_losses(text, keys_of_lines(text, {0, 2}, false, copies));
  ASSERT_TRUE(proven.has_value());
  const LossReport expected = parse_with(text, ParseMode::DocumentNoRandom).losses;
  ASSERT_EQ(proven->count(), 1U);
  EXPECT_EQ(proven->count(), expected.count());
  EXPECT_EQ(proven->first().line, expected.first().line);
  EXPECT_EQ(proven->first().reason, expected.first().reason);
}

TEST(Diff, ResultShapeAndOrder) {
  Object first = make_object({{"b", 1}, {"a", Array{1}}, {"gone", true}, {"n", 1}});
  Object second = make_object({{"n", 1.0}, {"a", Array{1}}, {"b", 1}, {"new", Null{}}});
  DiffResult result = Kirv::diff(first, second);
  EXPECT_EQ(result.unchanged, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Value(result.removed), Value(make_object({{"gone", true}})));
  EXPECT_EQ(Value(result.added), Value(make_object({{"new", Null{}}})));

  Value shape = diff_to_value(result);
  std::vector<std::string> keys;
  for (const auto& entry : shape.as_object()) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"added", "removed", "changed", "unchanged"}));
  EXPECT_EQ(shape.as_object().find_value("changed")->as_object(),
            make_object({{"n", make_object({{"from", 1}, {"to", 1.0}})}}));
  EXPECT_FALSE(deep_equal(Value(std::nan("")), Value(std::nan(""))));
  EXPECT_FALSE(deep_equal(Value("s"), Value(Secret{"s"})));
}

// Keys that tie on their first eight bytes, differ only past a NUL byte,
// hold high bytes, or are empty: the orders where a byte-wise sort can slip.
const std::vector<std::string> DIFF_KEYS = {"",           "a",        "B",           "b",          "a\0b"s,
                                            "a\0"s,       "aaaaaaaa", "aaaaaaaa\0"s, "long-key-1", "long-key-10",
                                            "long-key-2", "\xff",     "\xc3\xa9",    "\x7f"};

Value random_value(std::mt19937& rng, int depth) {
  const Value scalars[] = {Value(1),   Value(1.0),  Value(std::nan("")), Value(-0.0),      Value(0.0),
                           Value("1"), Value(true), Value(Null{}),       Value("\"\n\x01")};
  const std::size_t choice = rng() % (depth > 0 ? std::size(scalars) + 2 : std::size(scalars));
  if (choice < std::size(scalars)) return scalars[choice];
  if (choice == std::size(scalars)) return Value(Array{random_value(rng, depth - 1), random_value(rng, depth - 1)});
  Object object;
  for (int k = 0; k < 3; ++k) object.set(DIFF_KEYS[rng() % DIFF_KEYS.size()], random_value(rng, depth - 1));
  return Value(std::move(object));
}

std::span<const Object::Entry> entries_of(const Object& object) { return {object.begin(), object.end()}; }

Value nested(int levels, Value leaf) {
  for (int i = 0; i < levels; ++i) leaf = Value(Array{std::move(leaf)});
  return leaf;
}

// The JSON written straight from the documents is the JSON of the diff's
// value, on documents drawn at random (keys in any order, some values shared)
// and on values nested past the writer's depth limit.
TEST(Diff, JsonWrittenFromTheDocumentsIsTheJsonOfTheDiff) {
  std::vector<std::pair<Object, Object>> pairs;
  std::mt19937 rng(17);
  for (int trial = 0; trial < 400; ++trial) {
    Object first, second;
    for (const std::string& key : DIFF_KEYS) {
      const std::uint32_t roll = rng() % 8;
      Value value = random_value(rng, 2);
      if (roll < 5) first.set(key, value);
      if (roll >= 3) second.set(key, roll == 3 ? value : random_value(rng, 2));
    }
    // Sorted on one side, shuffled on the other.
    std::vector<std::pair<std::string, Value>> entries(second.begin(), second.end());
    std::shuffle(entries.begin(), entries.end(), rng);
    Object shuffled;
    for (auto& [key, value] : entries) shuffled.set(key, std::move(value));
    pairs.emplace_back(std::move(first), std::move(shuffled));
  }
  for (int levels : {126, 127, 128, 129}) {
    pairs.emplace_back(make_object({{"d", nested(levels, 1)}, {"gone", nested(levels, 1)}}),
                       make_object({{"d", nested(levels, 2)}, {"new", nested(levels, 2)}}));
  }
  for (const auto& [first, second] : pairs) {
    const std::string expected = to_json(diff_to_value(diff_documents(first, second)));
    EXPECT_EQ(diff_to_json(entries_of(first), entries_of(second)), expected);
  }
}

Object last_entries_win(std::vector<Object::Entry> entries) {
  Object object;
  for (auto& [key, value] : entries) object.set(key, std::move(value));
  return object;
}

// The diff's top level holds what the document's tree holds, with the same
// losses, whether its lookups are answered by the last entry or by the index
// the first other lookup builds; and the diff written from it is the diff of
// the trees.
TEST(Diff, TopLevelEntriesHoldWhatTheTreeHolds) {
  const std::string texts[] = {
      "a 1\nb 2\na 3\n",                                   // a key stored again
      "a\n  x 1\nb 2\na\n  y 2\n",                         // an object replaced
      "xs\n  - 1\n  - k 1\n    j 2\n  - 3\ny 1\n",         // a list just stored
      "xs\n  - 1\nys\n  - 2\nxs\n  - 3\n",                 // a list replaced
      "tags:join\n  b 1\n  - x\n  - k 1\n    j 2\nb 2\n",  // a store between a list and its items
      "tags:join\n  tags 1\n  - x\n",                      // the list's key replaced before its items
      "t |\n  one\n  two\nt 1\nu |+\n    kept\n",          // blocks
      "!active\na $x\n- stray\n  b 1\nc\n",                // directives and lines with nowhere to go
      "",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    ParseResult tree = parse_with(text, ParseMode::DocumentNoRandom);
    TopLevel top = parse_top_level(text, ParseMode::DocumentNoRandom);
    EXPECT_EQ(describe_loss("f", top.losses), describe_loss("f", tree.losses));
    const Object& document = tree.root.as_object();
    for (const std::string& other : texts) {
      const Object other_document = parse_with(other, ParseMode::DocumentNoRandom).root.as_object();
      const TopLevel other_top = parse_top_level(other, ParseMode::DocumentNoRandom);
      EXPECT_EQ(diff_to_json(top.entries, other_top.entries),
                to_json(diff_to_value(diff_documents(document, other_document))));
    }
    EXPECT_EQ(Value(last_entries_win(std::move(top.entries))), tree.root);
  }
}

TEST(ToolMode, RootThatIsNotAnObjectIsReturnedAsIs) {
  for (bool schema : {false, true}) {
    EXPECT_EQ(reshape_tool_output(Value(Array{1, "x"}), schema), Value(Array{1, "x"}));
    EXPECT_EQ(reshape_tool_output(Value(5), schema), Value(5));
  }
}

TEST(ToolMode, InputIsLeftUnchanged) {
  const Value root(make_object({{"b", make_object({{"q", 1}})}, {"a", 2}}));
  const Value copy = root;
  EXPECT_EQ(reshape_tool_output(root, false), Value(make_object({{"tool", "a"}, {"params", Object{}}})));
  EXPECT_EQ(root, copy);
}

}  // namespace
}  // namespace kirv
