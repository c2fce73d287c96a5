/*
 * Tests of how the parser infers a scalar's type from text: `cast` on untyped text, `cast_kind`
 * agreeing with `cast_scalar`, `cast_typed_with` under a type hint, very long decimals, and the
 * random hints under both `RandomHints` modes. Each parameterised suite pairs one input text with
 * the exact `Value` it must yield. The `PrintTo` overloads let gtest name a failing case by its
 * text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kirv/parser.hpp"

namespace kirv {
namespace {

// One untyped input text and the `Value` that `cast` must infer from it.
struct CastCase {
  std::string_view text;
  Value expected;
};

// Found by argument-dependent lookup, so a failing case shows its text rather than the struct's
// raw bytes.
void PrintTo(const CastCase& c, std::ostream* os) { *os << c.text; }

class CastTest : public ::testing::TestWithParam<CastCase> {};

// `Value` equality also compares kinds, so `Value(7)` and `Value("7")` differ here.
TEST_P(CastTest, InfersType) { EXPECT_EQ(cast(GetParam().text), GetParam().expected) << GetParam().text; }

// The writers ask cast_kind instead of casting: it must name the
// alternative cast_scalar gives, and tell quoted texts from plain ones.
TEST_P(CastTest, KindNamesTheAlternativeOfTheCast) {
  const std::string_view text = GetParam().text;
  const Scalar scalar = cast_scalar(text);
  // The table assumes the alternatives of `Scalar` run text, int, float, bool, null. Index 0 is
  // read back below as a `std::string_view`.
  constexpr CastKind BY_INDEX[] = {CastKind::Text, CastKind::Int, CastKind::Float, CastKind::Bool, CastKind::Null};
  CastKind expected = BY_INDEX[scalar.index()];
  // A text result shorter than its input had its quotes removed. For example, `'Ann'` (5 bytes)
  // casts to `Ann` (3 bytes), so the kind is `QuotedText`. A lone `"` stays 1 byte and remains
  // `Text`.
  if (scalar.index() == 0 && std::get<std::string_view>(scalar).size() != text.size()) expected = CastKind::QuotedText;
  EXPECT_EQ(cast_kind(text), expected) << text;
}

// Leading zeros still give an int (`007` → 7). The texts `.5`, `1.`, `1e5` and `+5` stay strings.
// Both int64 bounds parse, and one past either bound stays text. `True` and `NULL` are text
// because matching is exact. Unmatched quotes are kept, and escapes inside quotes are not decoded
// (`"a\n"` keeps the backslash).
INSTANTIATE_TEST_SUITE_P(
    Inference, CastTest,
    ::testing::Values(CastCase{"8080", Value(8080)}, CastCase{"-12", Value(-12)}, CastCase{"007", Value(7)},
                      CastCase{"0.5", Value(0.5)}, CastCase{"-0.25", Value(-0.25)}, CastCase{".5", Value(".5")},
                      CastCase{"1.", Value("1.")}, CastCase{"1.2.3", Value("1.2.3")}, CastCase{"1e5", Value("1e5")},
                      CastCase{"+5", Value("+5")}, CastCase{"-", Value("-")}, CastCase{"12a", Value("12a")},
                      CastCase{"9223372036854775807", Value(std::numeric_limits<std::int64_t>::max())},
                      CastCase{"-9223372036854775808", Value(std::numeric_limits<std::int64_t>::min())},
                      CastCase{"9223372036854775808", Value("9223372036854775808")},
                      CastCase{"-9223372036854775809", Value("-9223372036854775809")},
                      CastCase{"999999999999999999", Value(999999999999999999)},
                      CastCase{"99999999999999999999", Value("99999999999999999999")}, CastCase{"true", Value(true)},
                      CastCase{"false", Value(false)}, CastCase{"null", Value(Null{})}, CastCase{"True", Value("True")},
                      CastCase{"NULL", Value("NULL")}, CastCase{"", Value("")}, CastCase{"'Ann'", Value("Ann")},
                      CastCase{"\"a b\"", Value("a b")}, CastCase{"\"\"", Value("")}, CastCase{"\"", Value("\"")},
                      CastCase{"'x\"", Value("'x\"")}, CastCase{"\"42\"", Value("42")},
                      CastCase{"\"a\\n\"", Value("a\\n")}));

// One input text, the hint it is cast under, and the expected `Value`.
struct TypedCase {
  std::string_view text;
  std::string_view hint;
  Value expected;
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.hint << " " << c.text; }

class CastTypedTest : public ::testing::TestWithParam<TypedCase> {};

// `RandomHints::Draw` is passed so that any random hint would be drawn rather than ignored.
TEST_P(CastTypedTest, AppliesHint) {
  const TypedCase& c = GetParam();
  EXPECT_EQ(cast_typed_with(c.text, c.hint, RandomHints::Draw), c.expected) << c.hint << " " << c.text;
}

// A text that fails its hint gives that type's zero: `3.7`, `-`, the empty text and an overflow
// each give int 0, and `abc` gives float 0.0. A leading `+` is accepted for int and float. Bool is
// true only for the exact `true`. The float hint reads exponents and infinities. The string hint
// keeps text verbatim, quotes included. `Int` and `uuid` are not known hints, so `007` falls back
// to inference and gives 7.
INSTANTIATE_TEST_SUITE_P(
    Hints, CastTypedTest,
    ::testing::Values(TypedCase{"3.7", "int", Value(0)}, TypedCase{"+42", "int", Value(42)},
                      TypedCase{"-42", "int", Value(-42)}, TypedCase{"-", "int", Value(0)},
                      TypedCase{"", "int", Value(0)}, TypedCase{"99999999999999999999", "int", Value(0)},
                      TypedCase{"TRUE", "bool", Value(false)}, TypedCase{"true", "bool", Value(true)},
                      TypedCase{"yes", "bool", Value(false)}, TypedCase{"2.5e3", "float", Value(2500.0)},
                      TypedCase{"+1", "float", Value(1.0)}, TypedCase{"abc", "float", Value(0.0)},
                      TypedCase{"1e400", "float", Value(std::numeric_limits<double>::infinity())},
                      TypedCase{"-Infinity", "float", Value(-std::numeric_limits<double>::infinity())},
                      TypedCase{"007", "string", Value("007")}, TypedCase{"'q'", "string", Value("'q'")},
                      TypedCase{"007", "Int", Value(7)}, TypedCase{"007", "uuid", Value(7)}));

// A decimal with 400 digits before the point rounds to infinity instead of failing. A value 400
// places below the point underflows to zero and keeps both the Float kind and the minus sign.
TEST(Cast, DecimalsBeyondBinary64Round) {
  std::string huge = "1" + std::string(400, '0') + ".5";
  EXPECT_EQ(cast(huge), Value(std::numeric_limits<double>::infinity()));
  std::string tiny = "-0." + std::string(400, '0') + "1";
  Value zero = cast(tiny);
  ASSERT_EQ(zero.kind(), Value::Kind::Float);
  EXPECT_EQ(zero.as_float(), 0.0);
  EXPECT_TRUE(std::signbit(zero.as_float()));
}

TEST(CastTyped, FloatHintAcceptsNan) {
  EXPECT_TRUE(std::isnan(cast_typed_with("nan", "float", RandomHints::Draw).as_float()));
}

// Fifty draws per hint: plain `random` and `random:int` give Int, `random` lies in [0,
// 2147483647), and `random:float` lies in [0, 1). The input text `x` is never read.
TEST(CastTyped, RandomHintsDrawWhenAllowed) {
  for (int i = 0; i < 50; ++i) {
    Value n = cast_typed_with("x", "random", RandomHints::Draw);
    ASSERT_EQ(n.kind(), Value::Kind::Int);
    EXPECT_GE(n.as_int(), 0);
    EXPECT_LT(n.as_int(), 2147483647);
    Value f = cast_typed_with("x", "random:float", RandomHints::Draw);
    ASSERT_EQ(f.kind(), Value::Kind::Float);
    EXPECT_GE(f.as_float(), 0.0);
    EXPECT_LT(f.as_float(), 1.0);
    EXPECT_EQ(cast_typed_with("x", "random:bool", RandomHints::Draw).kind(), Value::Kind::Bool);
    EXPECT_EQ(cast_typed_with("x", "random:int", RandomHints::Draw).kind(), Value::Kind::Int);
  }
}

// With `RandomHints::ReadUntyped`, each random hint is ignored and `12` is inferred as Int 12.
TEST(CastTyped, RandomHintsFallBackToInferenceWhenNotAllowed) {
  for (std::string_view hint : {"random", "random:int", "random:bool", "random:float"}) {
    EXPECT_EQ(cast_typed_with("12", hint, RandomHints::ReadUntyped), Value(12)) << hint;
  }
}

}  // namespace
}  // namespace kirv
