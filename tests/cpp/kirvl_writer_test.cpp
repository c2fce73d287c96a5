// Writer internals Python cannot reach: number spellings, Secret values,
// nesting past the block depth bound and declarations only C++ can make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kirv/kirvl.hpp"
#include "kirv/parser.hpp"
#include "kirvl/writer.hpp"

namespace kirv {
namespace {

struct FloatCase {
  double number;
  std::string inline_form;
  std::string bound_form;
};

class FloatFormTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatFormTest, InlineAndBoundForms) {
  std::string out;
  write_float(out, GetParam().number);
  EXPECT_EQ(out, GetParam().inline_form);
  EXPECT_EQ(trim_float(GetParam().number), GetParam().bound_form);
}

INSTANTIATE_TEST_SUITE_P(Numbers, FloatFormTest,
                         ::testing::Values(FloatCase{1.0, "1.0", "1"}, FloatCase{2.5, "2.5", "2.5"},
                                           FloatCase{-0.0, "-0.0", "-0"},
                                           FloatCase{1e20, "100000000000000000000.0", "100000000000000000000"},
                                           FloatCase{1.5e-7, "0.00000015", "0.00000015"},
                                           FloatCase{-123.25, "-123.25", "-123.25"},
                                           FloatCase{std::numeric_limits<double>::quiet_NaN(), "", "NaN"},
                                           FloatCase{std::numeric_limits<double>::infinity(), "", "inf"},
                                           FloatCase{-std::numeric_limits<double>::infinity(), "", "-inf"}));

std::vector<FieldDecl> fields(std::initializer_list<const char*> names) {
  std::vector<FieldDecl> out;
  for (const char* name : names) out.emplace_back(name);
  return out;
}

Value record(Object entries) { return Value(std::move(entries)); }

TEST(KirvlWriterTest, SecretsAreRefusedNotWrittenInClear) {
  Object o;
  o.set("id", Value(1));
  o.set("s", Value(Secret{"hunter2"}));
  std::vector<Value> records{record(std::move(o))};
  auto written = write_lines(fields({"id", "s"}), records);
  ASSERT_FALSE(written.has_value());
  const auto& error = written.error();
  EXPECT_EQ(error.kind, KirvlErrorKind::Unwritable);
  EXPECT_EQ(error.message.find("hunter2"), std::string::npos);
}

// A table holds what each record's lookup by field name finds.
TEST(KirvlWriterTest, TablesWriteWhatTheirRecordsWrite) {
  const auto decls = fields({"id", "name", "score", "tags"});
  std::vector<Value> records;
  for (int i = 0; i < 4; ++i) {
    Object o;
    if (i != 2) o.set("tags", Value(Array{Value("a"), Value(i)}));
    o.set("score", i == 1 ? Value(std::nan("")) : Value(i * 0.5));
    o.set("id", Value(i));
    if (i != 3) o.set("name", Value(i == 0 ? "x; y" : "plain"));
    o.set("extra", Value("never written"));
    records.push_back(record(std::move(o)));
  }
  RecordTable table{decls.size(), {}};
  for (const Value& r : records) {
    for (const FieldDecl& decl : decls) {
      const Value* found = r.as_object().find_value(decl.name);
      table.cells.push_back(found ? std::optional<Value>(*found) : std::nullopt);
    }
  }
  LossReport from_records;
  LossReport from_table;
  auto expected = write_lines(decls, records, &from_records);
  auto written = write_lines(decls, table, &from_table);
  ASSERT_TRUE(expected.has_value());
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, *expected);
  EXPECT_EQ(from_table.count(), from_records.count());
  EXPECT_EQ(from_table.first().path, from_records.first().path);
  // The prologue, the field list and one line or more per record.
  EXPECT_GE(std::count(written->begin(), written->end(), '\n'), 6);
}

TEST(KirvlWriterTest, NestingPastTheDepthBoundIsRefusedNotCut) {
  Value deep(1);
  for (std::size_t i = 0; i < MAX_KIRVL_BLOCK_DEPTH + 2; ++i) {
    Object level;
    level.set("k", std::move(deep));
    deep = Value(std::move(level));
  }
  Object o;
  o.set("id", Value(1));
  o.set("d", std::move(deep));
  std::vector<Value> records{record(std::move(o))};
  auto written = write_lines(fields({"id", "d"}), records);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message.rfind("field `d`:", 0), 0u);
}

// A C++ caller's block declaration that is also typed was written with the
// type dropped; it is refused as the reader refuses it.
TEST(KirvlWriterTest, BlockWithATypeIsRefused) {
  for (bool by_constraint : {false, true}) {
    std::vector<FieldDecl> declared = fields({"id", "d"});
    declared[1].block = true;
    if (by_constraint) {
      declared[1].constraints.type_name = "int";
    } else {
      declared[1].type_hint = "int";
    }
    Object o;
    o.set("id", Value(1));
    o.set("d", Value(2));
    std::vector<Value> records{record(std::move(o))};
    auto written = write_lines(declared, records);
    ASSERT_FALSE(written.has_value()) << by_constraint;
    const auto& error = written.error();
    EXPECT_EQ(error.kind, KirvlErrorKind::BlockWithType);
    EXPECT_EQ(error.line, 0u);
    EXPECT_EQ(error.message, "field `d` combines `block` with a type");
  }
}

// A declaration built by hand reads its parts as a parsed one does: the text
// "1" needs quotes unless the field's type (by hint or by constraint) makes
// its bare form a string.
TEST(KirvlWriterTest, HandBuiltDeclarationsGetTheirInlineReading) {
  struct Case {
    FieldDecl decl;
    InlineType reading;
    std::string body;
  };
  const Case cases[] = {
      {FieldDecl("n"), InlineType::Untyped, "!fields n\n\"1\"\n"},
      {FieldDecl("n", "string"), InlineType::String, "!fields n(string)\n1\n"},
      {FieldDecl("n", std::nullopt, parse_constraints("type:string")), InlineType::String,
       "!fields n[type:string]\n1\n"},
      {FieldDecl("n", "string", parse_constraints("type:int")), InlineType::String, "!fields n(string)[type:int]\n1\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.decl.inline_type(), c.reading) << c.body;
    Object o;
    o.set("n", Value("1"));
    std::vector<Value> records{record(std::move(o))};
    auto written = write_lines(std::span(&c.decl, 1), records);
    ASSERT_TRUE(written.has_value()) << c.body;
    EXPECT_EQ(*written, "!kirvl 1\n" + c.body);
  }
}

// Keys in the order first seen across records; a record whose order means
// nothing adds its new keys in byte order.
TEST(KirvlWriterTest, SynthesisedFieldsFollowFirstSight) {
  Object first;
  first.set("b", Value(1));
  first.set("a", Value(2));
  Object unordered;
  unordered.set("z", Value(3));
  unordered.set("a", Value(4));
  unordered.set("c", Value(5));
  FieldSynthesis synthesis;
  synthesis.add(first, true);
  synthesis.add(unordered, false);
  synthesis.add(first, false);
  std::vector<std::string> names;
  for (const FieldDecl& decl : std::move(synthesis).take()) names.push_back(decl.name);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c", "z"}));
}

}  // namespace
}  // namespace kirv
