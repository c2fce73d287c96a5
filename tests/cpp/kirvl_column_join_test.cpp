// Columns grown in two parts and joined against the same values appended
// one by one, split at every row: the join the threaded read relies on.
// And the threaded read itself: taken for a text that splits, given up
// where a part would read differently from the whole.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kirv/kirvl_columns.hpp"
#include "kirvl/column_builder.hpp"
#include "kirvl/range_read.hpp"
#include "test_values.hpp"

namespace kirv {
namespace {

using test_support::make_object;

// Appends values one by one; a value that conflicts turns the column into
// JSON text, as a read with mixed columns as JSON does.
ColumnBuilder grown(const std::vector<Value>& values, std::size_t from, std::size_t to) {
  // An empty range yields an empty column. A true result from append marks the value as not taken.
  // The column is then rebuilt as JSON text over every row so far, the same value is appended to
  // it, and that second result is discarded.
  ColumnBuilder column;
  for (std::size_t i = from; i < to; ++i) {
    if (column.append(values[i])) {
      column = column.to_json(column.rows());
      (void)column.append(values[i]);
    }
  }
  return column;
}

// Holds a name and the values in row order; in the test name, characters other than letters and
// digits become underscores.
struct JoinCase {
  const char* name;
  std::vector<Value> values;
};

// 9007199254740993 is 2^53 + 1, which no double holds exactly. The bool case has eleven values, so
// its bits run past the first byte. The last three cases mix kinds, so grown turns the column into
// JSON text at some row, and the join must reach the same column whichever part met the mix.
std::vector<JoinCase> join_cases() {
  return {
      {"ints and nulls", {Value(1), Value(), Value(-3), Value()}},
      {"ints then floats", {Value(1), Value(2), Value(2.5), Value(), Value(7)}},
      {"floats then ints", {Value(0.5), Value(), Value(4), Value(1.25)}},
      {"inexact int among floats", {Value(0.5), Value(9007199254740993), Value(1)}},
      {"bools over a byte",
       {Value(true), Value(false), Value(), Value(true), Value(true), Value(false), Value(true), Value(), Value(true),
        Value(false), Value(true)}},
      {"texts", {Value("a"), Value(), Value(""), Value("ccc"), Value("dd")}},
      {"nulls first", {Value(), Value(), Value("x"), Value()}},
      {"only nulls", {Value(), Value(), Value()}},
      {"structs with keys coming and going",
       {Value(make_object({{"a", Value(1)}})), Value(), Value(make_object({{"b", Value("x")}, {"a", Value(2)}})),
        Value(make_object({{"c", Value(Array{Value(1), Value()})}})), Value(make_object({{"a", Value()}}))}},
      {"lists of lists",
       {Value(Array{Value(Array{Value(1)}), Value(Array{})}), Value(), Value(Array{}),
        Value(Array{Value(Array{Value(2), Value(3)})})}},
      {"kinds no type holds", {Value(1), Value("x"), Value(), Value(true)}},
      {"struct key of two kinds",
       {Value(make_object({{"k", Value(1)}})), Value(make_object({{"k", Value("one")}})),
        Value(make_object({{"j", Value(true)}}))}},
      {"list items of two kinds", {Value(Array{Value(1)}), Value(Array{Value("x")}), Value(Array{})}},
  };
}

class ColumnJoin : public testing::TestWithParam<JoinCase> {};

// Every split from 0 (empty head) to the full size (empty tail) is tried. The row count is
// asserted first so the value loop never reads past the joined column. Then the kind, whether a
// widening conflict was recorded, and each value must match the column grown in one pass.
TEST_P(ColumnJoin, JoiningTwoPartsGivesTheColumnOfAllValues) {
  const std::vector<Value>& values = GetParam().values;
  const ColumnBuilder whole = grown(values, 0, values.size());
  for (std::size_t split = 0; split <= values.size(); ++split) {
    ColumnBuilder head = grown(values, 0, split);
    head.append_rows(grown(values, split, values.size()));
    ASSERT_EQ(head.rows(), whole.rows()) << "split at " << split;
    EXPECT_EQ(head.kind(), whole.kind()) << "split at " << split;
    EXPECT_EQ(head.widening_conflict().has_value(), whole.widening_conflict().has_value()) << "split at " << split;
    for (std::size_t row = 0; row < whole.rows(); ++row) {
      EXPECT_EQ(head.value_at(row), whole.value_at(row)) << "split at " << split << ", row " << row;
    }
  }
}

// Turns "ints and nulls" into ints_and_nulls. The cast to unsigned char keeps isalnum defined for
// bytes above 127.
INSTANTIATE_TEST_SUITE_P(Cases, ColumnJoin, testing::ValuesIn(join_cases()), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

// Each part holds one value. An int joins a float, a null joins text, and structs with different
// keys join. Bool with int, text with a list, one struct key holding two kinds, and int items
// against list items do not join.
TEST(ColumnJoin, PartsJoinExactlyWhenSomeTypeHoldsBoth) {
  struct Case {
    Value head, tail;
    bool joins;
  };
  const std::vector<Case> cases = {
      {Value(1), Value(2.5), true},
      {Value(), Value("x"), true},
      {Value(true), Value(1), false},
      {Value("x"), Value(Array{}), false},
      {Value(make_object({{"k", Value(1)}})), Value(make_object({{"j", Value("x")}})), true},
      {Value(make_object({{"k", Value(1)}})), Value(make_object({{"k", Value("x")}})), false},
      {Value(Array{Value(1)}), Value(Array{Value(Array{})}), false},
  };
  for (const Case& c : cases) {
    ColumnBuilder head, tail;
    (void)head.append(c.head);
    (void)tail.append(c.tail);
    // On a mismatch the message names the kinds of both parts.
    EXPECT_EQ(head.joins(tail), c.joins) << "joining " << column_kind_name(head.kind()) << " and "
                                         << column_kind_name(tail.kind());
  }
}

// first and second each run from 0 to 19 bits, so the appended bits start at every position within
// a byte and spread over up to three bytes; with first 3 and second 6 they fill bits 3 to 8.
// Comparing bytes, not just bits, also requires any bits past size in the last byte to match the
// vector pushed one bit at a time.
TEST(BitVector, AppendsAtAnyBitOffset) {
  for (std::size_t first = 0; first < 20; ++first) {
    for (std::size_t second = 0; second < 20; ++second) {
      BitVector a, b, expected;
      for (std::size_t i = 0; i < first; ++i) {
        a.push(i % 3 == 0);
        expected.push(i % 3 == 0);
      }
      for (std::size_t i = 0; i < second; ++i) {
        b.push(i % 2 == 1);
        expected.push(i % 2 == 1);
      }
      a.append(b);
      ASSERT_EQ(a.size(), expected.size());
      EXPECT_EQ(a.bytes(), expected.bytes()) << first << " bits then " << second;
    }
  }
}

// A text of `records` records of one field list around a middle piece.
std::string records_around(const std::string& piece, int records = 4000) {
  // The field list declares id as int and leaves name untyped. With the default 4000 records, the
  // piece goes just before record 2000, away from both ends of the text.
  std::string text = "!kirvl 1\n!fields id(int); name\n";
  for (int i = 0; i < records; ++i) {
    if (i == records / 2) text += piece;
    text += std::to_string(i) + "; n" + std::to_string(i) + "\n";
  }
  return text;
}

// read_in_parallel is asked for four parts of the text; these tests take an empty optional to mean
// the threaded read gave up.
std::optional<ColumnsResult> threaded(const std::string& text, MixedColumns mixed = MixedColumns::Error) {
  ColumnOptions options;
  options.mixed = mixed;
  auto reader = ReaderCore::start(text, false);
  EXPECT_TRUE(reader);
  return read_in_parallel(text, reader.value(), options, 4);
}

TEST(ThreadedRead, ATextThatSplitsIsReadByThreads) {
  // The pieces are nothing, a second field list with an extra field and a record under it, and a
  // record followed by an indented line. The length is checked as at least 4000 because a piece
  // may add records of its own.
  for (const std::string piece : {"", "!fields id(int); name; more\n1; a; b\n", "1; x\n  key 1\n"}) {
    auto read = threaded(records_around(piece));
    ASSERT_TRUE(read.has_value()) << piece;
    ASSERT_TRUE(std::holds_alternative<ArrowBatch>(*read)) << piece;
    EXPECT_GE(std::get<ArrowBatch>(*read).array.length, 4000) << piece;
  }
}

TEST(ThreadedRead, GivesUpWhereAPartWouldReadDifferently) {
  struct Case {
    const char* why;
    std::string piece;
    MixedColumns mixed;
  };
  // In the last case the record puts 2 into name, whose other values are n0, n1 and so on. With
  // mixed columns as an error, that must stop the threaded read.
  const std::vector<Case> cases = {
      {"comment block", "###\n1; x\n###\n", MixedColumns::Error},
      {"hard error", "!nonsense\n", MixedColumns::Error},
      {"field list that does not read", "!fields a;;b\n", MixedColumns::Error},
      {"mixed column as an error", "1; 2\n", MixedColumns::Error},
  };
  for (const Case& c : cases) EXPECT_FALSE(threaded(records_around(c.piece), c.mixed).has_value()) << c.why;
  // A field list before every record: four ranges would hold the lists
  // before them in more copies than one document may declare lists.
  std::string lists = "!kirvl 1\n";
  // Writes MAX_KIRVL_FIELD_LISTS / 3 + 1 lists, each followed by one record.
  for (std::size_t i = 0; i <= MAX_KIRVL_FIELD_LISTS / 3; ++i) lists += "!fields id(int)\n" + std::to_string(i) + "\n";
  EXPECT_FALSE(threaded(lists).has_value()) << "field lists to copy";
  // Two field lists of long names: few lists, but megabytes to copy.
  std::string wide = "!fields id(int); name";
  // Each added name is "; ", 200 f's and up to four digits, about 205 bytes. One list is therefore
  // near 820 KB, and the two together about 1.6 MB.
  for (int i = 0; i < 4000; ++i) wide += "; " + std::string(200, 'f') + std::to_string(i);
  EXPECT_FALSE(threaded(records_around(wide + "\n1; a\n" + wide + "\n")).has_value()) << "field list text to copy";
  // With mixed columns as JSON text the threads join them.
  EXPECT_TRUE(threaded(records_around("1; 2\n"), MixedColumns::Json).has_value());
}

}  // namespace
}  // namespace kirv
