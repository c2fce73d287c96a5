/*
 * Tests safe_calc and replace_word. safe_calc evaluates a small arithmetic language to a double,
 * or returns a message prefixed with "KIRV :calc — ". replace_word substitutes whole ASCII words
 * in a text. Parameterised suites pair each input with its exact result or message. They cover
 * precedence and associativity, when minus is a sign, empty input, tokenizer and parser errors,
 * division by zero, and the nesting and byte limits. replace_word is also checked for word
 * boundaries, single-pass substitution and the MAX_REPLACE_WORD_BYTES cap on its output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/calc.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

// EXPECT_EQ compares the doubles exactly, so every expected value here is exactly representable.
struct ValueCase {
  std::string_view text;
  double expected;
};

// gtest prints a failing parameter through PrintTo, so the expression is shown as quoted text.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class SafeCalcValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(SafeCalcValueTest, Evaluates) {
  Result<double> result = safe_calc(GetParam().text);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result.value(), GetParam().expected);
}

// Operators are left associative, so 10 - 2 - 3 is 5 and 64 / 4 / 2 is 8. The remainder takes the
// left operand's sign, as fmod does: -7 % 3 is -1 and 7 % -3 is 1. It also works on fractions,
// giving 1.5 for 5.5 % 2.
INSTANTIATE_TEST_SUITE_P(Arithmetic, SafeCalcValueTest,
                         ::testing::Values(ValueCase{"2 + 3 * 4", 14}, ValueCase{"(2 + 3) * 4", 20},
                                           ValueCase{"7 / 2", 3.5}, ValueCase{"10 - 2 - 3", 5},
                                           ValueCase{"64 / 4 / 2", 8}, ValueCase{"7 % 3", 1}, ValueCase{"-7 % 3", -1},
                                           ValueCase{"7 % -3", 1}, ValueCase{"5.5 % 2", 1.5}, ValueCase{"1.5", 1.5},
                                           ValueCase{".5 + 1", 1.5}, ValueCase{"-.5 * 2", -1},
                                           ValueCase{"2 * ((1 + 2) * (3 - 1))", 12}, ValueCase{"\t1+1\t", 2},
                                           ValueCase{" 3 \n", 3}));

// A minus after a number or ')' is subtraction, so "1 -2" is -1. Elsewhere a minus starts a
// number, so 2--3 is 2 minus -3. That is also why "-(2)" and "--3" fail in the next suite.
INSTANTIATE_TEST_SUITE_P(Minus, SafeCalcValueTest,
                         ::testing::Values(ValueCase{"2--3", 5}, ValueCase{"2 - -3", 5}, ValueCase{"1 -2", -1},
                                           ValueCase{"(1)-2", -1}, ValueCase{"-3", -3}, ValueCase{"(-3)", -3},
                                           ValueCase{"2 * -3", -6}));

// Text that is empty or only whitespace evaluates to 0 rather than failing.
INSTANTIATE_TEST_SUITE_P(Empty, SafeCalcValueTest,
                         ::testing::Values(ValueCase{"", 0}, ValueCase{"  \t ", 0}, ValueCase{"\n", 0}));

struct ErrorCase {
  std::string_view text;
  std::string_view message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }

class SafeCalcErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Every message carries the prefix with an em dash before the specific reason.
TEST_P(SafeCalcErrorTest, ReportsMessage) {
  Result<double> result = safe_calc(GetParam().text);
  ASSERT_FALSE(result.has_value()) << result.value();
  EXPECT_EQ(result.error().message, "KIRV :calc — " + std::string(GetParam().message));
}

// A minus that starts a number but has no digit after it is an invalid number, and so is a run
// with two dots. Exponents, names, a lone dot, a newline between tokens, '^' and non-ASCII signs
// are unexpected characters, quoted whole even when multi-byte. A newline passes only at the ends
// of the text.
INSTANTIATE_TEST_SUITE_P(Tokenizer, SafeCalcErrorTest,
                         ::testing::Values(ErrorCase{"-(2)", "invalid number: '-'"},
                                           ErrorCase{"--3", "invalid number: '-'"},
                                           ErrorCase{"1.2.3", "invalid number: '1.2.3'"},
                                           ErrorCase{"1 + 2..", "invalid number: '2..'"},
                                           ErrorCase{"1e3", "unexpected character: 'e' in expression"},
                                           ErrorCase{"price * 2", "unexpected character: 'p' in expression"},
                                           ErrorCase{"1 . 2", "unexpected character: '.' in expression"},
                                           ErrorCase{"1\n+ 2", "unexpected character: '\n' in expression"},
                                           ErrorCase{"2 × 3", "unexpected character: '×' in expression"},
                                           ErrorCase{"2 ^ 3", "unexpected character: '^' in expression"}));

// Parser messages name the offending token, as Op('*') for an operator where an operand belongs or
// RParen for a stray ')'. Tokens left over after a full expression report a token index, not a
// character offset. For example, "1 + 2)" fails at position 3, the ')' token, although ')' is the
// sixth character.
INSTANTIATE_TEST_SUITE_P(
    Parser, SafeCalcErrorTest,
    ::testing::Values(
        ErrorCase{"(1 + 2", "missing closing parenthesis"}, ErrorCase{"((1) + 2", "missing closing parenthesis"},
        ErrorCase{"1 +", "unexpected end of expression"}, ErrorCase{"(", "unexpected end of expression"},
        ErrorCase{"2 * (", "unexpected end of expression"}, ErrorCase{"1 + * 2", "unexpected token: Op('*')"},
        ErrorCase{"* 2", "unexpected token: Op('*')"}, ErrorCase{"1 + + 2", "unexpected token: Op('+')"},
        ErrorCase{")", "unexpected token: RParen"}, ErrorCase{"()", "unexpected token: RParen"},
        ErrorCase{"(1)(2)", "unexpected token at position 3"}, ErrorCase{"1 2", "unexpected token at position 1"},
        ErrorCase{"1 + 2)", "unexpected token at position 3"}));

// Zero divisors are refused for both / and %, whether written as 0, -0 or 0.0 or computed as 2 -
// 2.
INSTANTIATE_TEST_SUITE_P(DivisionByZero, SafeCalcErrorTest,
                         ::testing::Values(ErrorCase{"1 / 0", "division by zero"},
                                           ErrorCase{"1 % 0", "division by zero"},
                                           ErrorCase{"1 / -0", "division by zero"},
                                           ErrorCase{"1 / (2 - 2)", "division by zero"},
                                           ErrorCase{"0 / 0.0", "division by zero"},
                                           // The first failure ends the evaluation.
                                           ErrorCase{"(1 / 0", "division by zero"}));

// Wraps inner in depth opening parentheses and the same number of closing ones.
std::string nested(std::size_t depth, std::string_view inner) {
  return std::string(depth, '(') + std::string(inner) + std::string(depth, ')');
}

// Exactly MAX_CALC_NESTING levels is still accepted, and the next test shows that one more is
// refused.
TEST(SafeCalcNestingTest, DeepestAllowedNestingEvaluates) {
  Result<double> result = safe_calc(nested(MAX_CALC_NESTING, "6 * 7"));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result.value(), 42);
}

TEST(SafeCalcNestingTest, HostileNestingEndsWithMessage) {
  const std::string nests_too_deeply = "KIRV :calc — expression nests too deeply";
  // The inputs are one level over the limit, a run of '(' filling MAX_CALC_RESOLVED_BYTES, nesting
  // about that long, and a million levels. All of them give the nesting message rather than any
  // size message, and the division by zero inside the million levels is never reached.
  for (const std::string& text : {nested(MAX_CALC_NESTING + 1, "1"), std::string(MAX_CALC_RESOLVED_BYTES, '('),
                                  nested(MAX_CALC_RESOLVED_BYTES / 2, "1"), nested(1'000'000, "1 / 0")}) {
    Result<double> result = safe_calc(text);
    ASSERT_FALSE(result.has_value()) << text.size();
    EXPECT_EQ(result.error().message, nests_too_deeply) << text.size();
  }
}

TEST(SafeCalcTest, LongFlatExpressionEvaluates) {
  std::string text = "1";
  while (text.size() + 2 <= MAX_CALC_RESOLVED_BYTES) text += "+1";
  Result<double> result = safe_calc(text);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result.value(), static_cast<double>(text.size() / 2 + 1));
}

// One followed by 308 zeros is 1e308, near the top of double. Multiplying by 10 gives an infinity
// with the operand's sign instead of an error.
TEST(SafeCalcTest, OverflowGivesInfinity) {
  const std::string big = "1" + std::string(308, '0');
  Result<double> result = safe_calc(big + " * 10");
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_TRUE(std::isinf(result.value()));
  EXPECT_GT(result.value(), 0);

  result = safe_calc("-" + big + " * 10");
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_TRUE(std::isinf(result.value()));
  EXPECT_LT(result.value(), 0);
}

struct ReplaceCase {
  std::string_view text;
  std::string_view word;
  std::string_view replacement;
  std::string_view expected;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << "'" << c.text << "' '" << c.word << "'"; }

class ReplaceWordTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceWordTest, ReplacesWholeWords) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(replace_word(c.text, c.word, c.replacement), c.expected);
}

// A match counts only when no ASCII letter, digit or underscore touches either end, so dots,
// parentheses and operators are boundaries. Matches do not overlap, which is why "aa" is not found
// in "aaa". An empty word or an empty text leaves the text unchanged.
INSTANTIATE_TEST_SUITE_P(
    Words, ReplaceWordTest,
    ::testing::Values(ReplaceCase{"price * qty", "price", "10", "10 * qty"},
                      ReplaceCase{"price+price", "price", "3", "3+3"}, ReplaceCase{"(price)*2", "price", "3", "(3)*2"},
                      ReplaceCase{"x.price", "price", "1", "x.1"},
                      ReplaceCase{"pricey + 1", "price", "10", "pricey + 1"},
                      ReplaceCase{"a_price", "price", "1", "a_price"}, ReplaceCase{"price_", "price", "1", "price_"},
                      ReplaceCase{"2price", "price", "1", "2price"}, ReplaceCase{"Aprice", "price", "1", "Aprice"},
                      // Non-ASCII letters do not join words.
                      ReplaceCase{"éprice·", "price", "1", "é1·"}, ReplaceCase{"aaa", "aa", "b", "aaa"},
                      ReplaceCase{"a a", "a", "bb", "bb bb"}, ReplaceCase{"aa aa", "aa", "x", "x x"},
                      // The replacement is not searched again.
                      ReplaceCase{"a", "a", "a a", "a a"}, ReplaceCase{"ab", "abc", "x", "ab"},
                      ReplaceCase{"", "a", "x", ""}, ReplaceCase{"abc", "", "x", "abc"},
                      ReplaceCase{"a b", "a", "", " b"}));

// Each replacement is 3 MiB, so two copies already pass the cap. The output is the first copy, the
// space, and as much of the second as fits, exactly MAX_REPLACE_WORD_BYTES long, and the third
// copy is gone.
TEST(ReplaceWordCapTest, ReplacementIsCutAtTheCap) {
  const std::string big(3 * 1024 * 1024, 'x');
  const std::string out = replace_word("a a a", "a", big);
  ASSERT_EQ(out.size(), MAX_REPLACE_WORD_BYTES);
  EXPECT_EQ(out, big + " " + big.substr(0, MAX_REPLACE_WORD_BYTES - big.size() - 1));
}

TEST(ReplaceWordCapTest, CutKeepsWholeCharacters) {
  // "x" then two-byte characters: the cap falls inside one of them.
  std::string replacement = "x";
  while (replacement.size() <= MAX_REPLACE_WORD_BYTES) replacement += "é";
  const std::string out = replace_word("a", "a", replacement);
  // The result stops one byte short of the cap so the last two-byte character is not split, which
  // leaves the output valid UTF-8.
  EXPECT_EQ(out.size(), MAX_REPLACE_WORD_BYTES - 1);
  EXPECT_TRUE(unicode::is_valid_utf8(out));
}

TEST(ReplaceWordCapTest, UnchangedTextIsCutToo) {
  const std::string text(MAX_REPLACE_WORD_BYTES + 10, 'y');
  // The cap applies whether or not anything was replaced.
  EXPECT_EQ(replace_word(text, "a", "b").size(), MAX_REPLACE_WORD_BYTES);
}

}  // namespace
}  // namespace kirv
