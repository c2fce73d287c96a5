/*
 * Checks the value helpers: dotted-path lookup by copy and by pointer, reading scalar text into
 * typed values, number formatting, rendering a value as one line, and turning integral doubles
 * into integers. The lookup cases all share one tree whose flat dotted key sits beside the nested
 * keys of the same spelling. Each parameterised suite pairs one input with its exact expected
 * value, and the NaN cases are tested separately because NaN never compares equal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/values.hpp"
#include "test_values.hpp"

namespace kirv {
namespace {

using test_support::make_object;

// Infinity shared by the cast, format and normalize cases.
constexpr double INF = std::numeric_limits<double>::infinity();
// NaN is checked with std::isnan in its own tests rather than compared in parameter lists.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// a.b spelled as one key beside a nested a -> b, and a list that must not be
// indexed.
Value lookup_tree() {
  // The object under the empty key holds another empty key, which is what "." reaches.
  return Value(make_object({
      {"a.b", Value("flat")},
      {"a", Value(make_object({{"b", Value("nested")}, {"c", Value(make_object({{"d", Value(4)}}))}}))},
      {"list", Value(Array{Value(1), Value(2)})},
      {"", Value(make_object({{"", Value("empty keys")}}))},
      {"n", Value(7)},
  }));
}

// One path and the value found, where nullopt means nothing is found.
struct LookupCase {
  std::string_view path;
  std::optional<Value> expected;
};

// Quotes the path so that empty and dotted paths stay readable in test names.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << "'" << c.path << "'"; }

class DeepGetTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(DeepGetTest, FindsByPath) {
  const Value tree = lookup_tree();
  EXPECT_EQ(deep_get(tree, GetParam().path), GetParam().expected);
}

// The flat key "a.b" wins over the nested a -> b. List elements cannot be reached by number, and a
// path that goes on past a scalar finds nothing.
INSTANTIATE_TEST_SUITE_P(Paths, DeepGetTest,
                         ::testing::Values(LookupCase{"a.b", Value("flat")}, LookupCase{"a.c.d", Value(4)},
                                           LookupCase{"a.c", Value(make_object({{"d", Value(4)}}))},
                                           LookupCase{"n", Value(7)},
                                           LookupCase{"list", Value(Array{Value(1), Value(2)})},
                                           LookupCase{"list.0", std::nullopt}, LookupCase{"n.x", std::nullopt},
                                           LookupCase{"a.missing", std::nullopt}, LookupCase{"a.c.d.e", std::nullopt},
                                           LookupCase{"missing", std::nullopt},
                                           // Empty pieces are kept, so "." walks key "" twice.
                                           LookupCase{".", Value("empty keys")}, LookupCase{"a..b", std::nullopt}));

// Pointer identity shows deep_find returns the address inside the tree rather than a copy.
TEST(DeepFindTest, PointsIntoTheTree) {
  const Value tree = lookup_tree();
  const Value* found = deep_find(tree, "a.c.d");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, tree.as_object().find_value("a")->as_object().find_value("c")->as_object().find_value("d"));
}

// A root that is not an object finds nothing, even for the empty path.
TEST(DeepFindTest, NonObjectRootFindsNothing) {
  EXPECT_EQ(deep_find(Value(Array{Value(1)}), "0"), nullptr);
  EXPECT_EQ(deep_find(Value("text"), ""), nullptr);
}

struct CastCase {
  std::string_view text;
  Value expected;
};

void PrintTo(const CastCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class CastPrimitiveTest : public ::testing::TestWithParam<CastCase> {};

TEST_P(CastPrimitiveTest, ReadsScalar) { EXPECT_EQ(cast_primitive(GetParam().text), GetParam().expected); }

// Accepts a sign, leading zeros and the full int64 range. One past the maximum becomes a double.
// Malformed numbers, a lone sign and leading spaces stay text, and only lowercase true, false and
// null are keywords. One pair of matching quotes is stripped, but a lone or mismatched quote is
// kept.
INSTANTIATE_TEST_SUITE_P(
    Scalars, CastPrimitiveTest,
    ::testing::Values(CastCase{"+5", Value(5)}, CastCase{"-5", Value(-5)}, CastCase{"007", Value(7)},
                      CastCase{"9223372036854775807", Value(std::numeric_limits<std::int64_t>::max())},
                      CastCase{"-9223372036854775808", Value(std::numeric_limits<std::int64_t>::min())},
                      CastCase{"9223372036854775808", Value(9223372036854775808.0)}, CastCase{"1e5", Value(100000.0)},
                      CastCase{"1.", Value(1.0)}, CastCase{".5", Value(0.5)}, CastCase{"-2.5E-1", Value(-0.25)},
                      CastCase{"inf", Value(INF)}, CastCase{"-Infinity", Value(-INF)},
                      CastCase{"1.2.3", Value("1.2.3")}, CastCase{"+", Value("+")}, CastCase{"-", Value("-")},
                      CastCase{" 5", Value(" 5")}, CastCase{"", Value("")}, CastCase{"true", Value(true)},
                      CastCase{"false", Value(false)}, CastCase{"null", Value(Null{})}, CastCase{"True", Value("True")},
                      CastCase{"'x'", Value("x")}, CastCase{"\"42\"", Value("42")}, CastCase{"''", Value("")},
                      CastCase{"'", Value("'")}, CastCase{"'x\"", Value("'x\"")},
                      CastCase{"localhost:8080", Value("localhost:8080")}));

TEST(CastPrimitiveTest, NanSpellingGivesFloatNan) {
  Value v = cast_primitive("NaN");
  ASSERT_EQ(v.kind(), Value::Kind::Float);
  EXPECT_TRUE(std::isnan(v.as_float()));
}

struct NumberCase {
  double x;
  std::string_view text;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.text; }

class FormatNumberTest : public ::testing::TestWithParam<NumberCase> {};

// The output is always positional, never exponent form.
TEST_P(FormatNumberTest, WritesPositionalShortest) { EXPECT_EQ(format_number(GetParam().x), GetParam().text); }

// -0.0 prints "0", and 2^53+1 cannot be stored, so its nearest double 2^53 is printed.
INSTANTIATE_TEST_SUITE_P(Numbers, FormatNumberTest,
                         ::testing::Values(NumberCase{3.0, "3"}, NumberCase{-0.0, "0"}, NumberCase{0.1, "0.1"},
                                           NumberCase{-2.5, "-2.5"}, NumberCase{1e21, "1000000000000000000000"},
                                           NumberCase{1.5e-7, "0.00000015"}, NumberCase{123456.789, "123456.789"},
                                           NumberCase{9007199254740993.0, "9007199254740992"},
                                           // Below 2^63 in magnitude all digits show; from 2^63 on only the shortest.
                                           NumberCase{9223372036854774784.0, "9223372036854774784"},
                                           NumberCase{-9223372036854775808.0, "-9223372036854776000"},
                                           NumberCase{9223372036854775808.0, "9223372036854776000"},
                                           NumberCase{INF, "inf"}, NumberCase{-INF, "-inf"}, NumberCase{NaN, "NaN"}));

struct StringCase {
  Value value;
  std::string_view text;
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << c.text; }

class ValueToStringTest : public ::testing::TestWithParam<StringCase> {};

// Both entry points must agree, and the appending one must keep what the buffer already holds.
TEST_P(ValueToStringTest, RendersOneLine) {
  EXPECT_EQ(value_to_string(GetParam().value), GetParam().text);
  std::string out = "prefix:";
  append_value_string(out, GetParam().value);
  EXPECT_EQ(out, "prefix:" + std::string(GetParam().text));
}

// Lists and objects render as empty text, and a secret is masked rather than shown.
INSTANTIATE_TEST_SUITE_P(Values, ValueToStringTest,
                         ::testing::Values(StringCase{Value("text"), "text"}, StringCase{Value(-42), "-42"},
                                           StringCase{Value(3.0), "3"}, StringCase{Value(2.5), "2.5"},
                                           StringCase{Value(1e21), "1000000000000000000000"},
                                           StringCase{Value(true), "true"}, StringCase{Value(false), "false"},
                                           StringCase{Value(Null{}), "null"}, StringCase{Value(Array{Value(1)}), ""},
                                           StringCase{Value(make_object({{"a", Value(1)}})), ""},
                                           StringCase{Value(Secret{"hunter2"}), "[SECRET]"}));

struct NormalizeCase {
  double x;
  Value expected;
};

void PrintTo(const NormalizeCase& c, std::ostream* os) { *os << c.x; }

class NormalizeNumberTest : public ::testing::TestWithParam<NormalizeCase> {};

// Integral doubles in range become integers, and -0.0 becomes 0. 1e19 is past int64, and ±2^63
// stay floats even though -2^63 fits an int64.
TEST_P(NormalizeNumberTest, KeepsIntegralsAsInt) { EXPECT_EQ(normalize_number(GetParam().x), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Numbers, NormalizeNumberTest,
                         ::testing::Values(NormalizeCase{6.0, Value(6)}, NormalizeCase{-0.0, Value(0)},
                                           NormalizeCase{2.5, Value(2.5)}, NormalizeCase{1e19, Value(1e19)},
                                           NormalizeCase{-9223372036854774784.0, Value(-9223372036854774784)},
                                           NormalizeCase{-9223372036854775808.0, Value(-9223372036854775808.0)},
                                           NormalizeCase{9223372036854775808.0, Value(9223372036854775808.0)},
                                           NormalizeCase{INF, Value(INF)}));

// NaN is not integral, so it stays a float.
TEST(NormalizeNumberTest, NanStaysFloat) {
  Value v = normalize_number(NaN);
  ASSERT_EQ(v.kind(), Value::Kind::Float);
  EXPECT_TRUE(std::isnan(v.as_float()));
}

}  // namespace
}  // namespace kirv
