// Number layouts, version comparison and weighted choice, checked against
// draws predicted from the thread's generator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/markers.hpp"
#include "kirv/parser.hpp"

namespace kirv {
namespace {

struct PatternCase {
  const char* pattern;
  double x;
  const char* expected;
};

class FloatPattern : public testing::TestWithParam<PatternCase> {};

TEST_P(FloatPattern, LaysOutTheNumber) {
  EXPECT_EQ(format_float_pattern(GetParam().pattern, GetParam().x), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, FloatPattern,
    testing::Values(PatternCase{"%e", 1234.5, "1.2345e+3"}, PatternCase{"%e", 0.00012, "1.2e-4"},
                    PatternCase{"%e", 5, "5e+0"}, PatternCase{"%e", 0, "0e+0"}, PatternCase{"%e", -1e300, "-1e+300"},
                    PatternCase{"%e", std::numeric_limits<double>::infinity(), "inf"},
                    PatternCase{"%.2f", 3.14159, "3.14"}, PatternCase{"%.0f", 2.5, "2"}, PatternCase{"%.0f", 3.5, "4"},
                    PatternCase{"%.1f", 0.25, "0.2"}, PatternCase{"%.+1f", 1.0, "1.0"},
                    PatternCase{"%.2e", 1234.5, "1.23e3"}, PatternCase{"%.1e", 0.000123, "1.2e-4"},
                    PatternCase{"%.2f", std::nan(""), "NaN"}, PatternCase{"%.xf", 2.5, "2.5"},
                    PatternCase{"%f", 3.0, "3"}, PatternCase{"%s", 1e21, "1000000000000000000000"}));

TEST(FloatPattern, DecimalsAreCapped) {
  std::string text = format_float_pattern("%.5000f", 1.0);
  EXPECT_EQ(text.size(), 2 + MAX_FORMAT_DECIMALS);
  EXPECT_EQ(format_float_pattern("%.1024f", -1.7976931348623157e308).size(), 1 + 309 + 1 + 1024u);
  // A count past every integer type is capped the same way.
  EXPECT_EQ(format_float_pattern("%.18446744073709551616f", 1.0), text);
}

struct VersionCase {
  const char* actual;
  const char* op;
  const char* required;
  bool expected;
};

class Versions : public testing::TestWithParam<VersionCase> {};

TEST_P(Versions, Compare) {
  const VersionCase& c = GetParam();
  EXPECT_EQ(compare_versions(c.actual, c.op, c.required), c.expected) << c.actual << c.op << c.required;
}

INSTANTIATE_TEST_SUITE_P(Operators, Versions,
                         testing::Values(VersionCase{"1.10", ">=", "1.2.0", true}, VersionCase{"1.9.9", "<", "2", true},
                                         VersionCase{"1.2", "==", "1.2.0", true}, VersionCase{"1.2", "=", "1.3", false},
                                         VersionCase{"1.x.2", "==", "1.2", true}, VersionCase{"v1.2", "==", "2", true},
                                         VersionCase{"1", "~", "1", false}, VersionCase{"2", "!=", "2.0.1", true},
                                         VersionCase{"3", "<=", "3", true}, VersionCase{"3", ">", "3", false}));

// Advances the thread's generator until its next draw reduced modulo n is
// `wanted`, and returns true; the draws are cheap, so a few million tries
// find any residue modulo 10000.
bool next_draw_reduces_to(std::uint64_t n, std::uint64_t wanted) {
  std::uint64_t state = next_random();
  for (int i = 0; i < 5'000'000; ++i) {
    if (xorshift_step(state) % n == wanted) return true;
    state = next_random();
  }
  return false;
}

TEST(WeightedRandom, ZeroWeightIsNeverChosenEvenWhenTheDrawIsZero) {
  const Array values{Value("never"), Value("a"), Value("b")};
  ASSERT_TRUE(next_draw_reduces_to(10000, 0));
  EXPECT_EQ(weighted_random(values, {0, 50, 50}), Value("a"));
}

TEST(WeightedRandom, WeightLeftInExtraWeightsFallsToTheLastChosenOption) {
  const Array values{Value("a"), Value("b"), Value("never")};
  // Shares are 0.1, 0.2 and 0.2: a draw of 0.9 lies past every share.
  ASSERT_TRUE(next_draw_reduces_to(10000, 9000));
  EXPECT_EQ(weighted_random(values, {10, 10, 0, 70}), Value("b"));
}

TEST(WeightedRandom, DrawsPickByRunningShare) {
  const Array values{Value("a"), Value("b"), Value("c"), Value("d")};
  // Two given weights summing to 60: c and d share the remaining 40.
  for (auto [draw, expected] :
       {std::pair{2999, "a"}, {3000, "a"}, {3001, "b"}, {5999, "b"}, {7999, "c"}, {8001, "d"}, {9999, "d"}}) {
    ASSERT_TRUE(next_draw_reduces_to(10000, static_cast<std::uint64_t>(draw)));
    EXPECT_EQ(weighted_random(values, {30, 30}), Value(expected)) << draw;
  }
}

TEST(WeightedRandom, NaNTotalTakesTheLastPositiveOption) {
  const Array values{Value("a"), Value("b"), Value("never")};
  const double nan = std::nan("");
  for (int i = 0; i < 20; ++i) EXPECT_EQ(weighted_random(values, {nan, 1, 0}), Value("b"));
}

TEST(WeightedRandom, NoPositiveWeightChoosesUniformly) {
  const Array values{Value("a"), Value("b"), Value("c")};
  ASSERT_TRUE(next_draw_reduces_to(3, 2));
  EXPECT_EQ(weighted_random(values, {0, 0, 0}), Value("c"));
}

TEST(StringifyValue, SortsKeysAndListsItems) {
  Object inner;
  inner.set("z", Value(1));
  Object root;
  root.set("name", Value("Ann"));
  root.set("list", Value(Array{Value(1), Value(Array{}), Value(Secret{"s"})}));
  root.set("a", Value(std::move(inner)));
  EXPECT_EQ(stringify_value(Value(std::move(root)), 0), "a\n  z 1\nlist\n  - 1\n  - \n  - [SECRET]\nname Ann\n");
  EXPECT_EQ(stringify_value(Value(2.5), 2), "  2.5\n");
}

}  // namespace
}  // namespace kirv

namespace kirv {
namespace {

TEST(RateLimit, LimitsHoldAcrossTheTablesSweeps) {
  // Enough live buckets to make the table sweep several times: none of
  // them may be forgotten while its accesses are inside their window.
  const std::string prefix = "sweep-test::";
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(allow_spam_access(prefix + std::to_string(i), 1, 3600));
  for (int i = 0; i < 5000; i += 499) EXPECT_FALSE(allow_spam_access(prefix + std::to_string(i), 1, 3600)) << i;
  EXPECT_TRUE(allow_spam_access(prefix + "fresh", 2, 3600));
  EXPECT_TRUE(allow_spam_access(prefix + "fresh", 2, 3600));
  EXPECT_FALSE(allow_spam_access(prefix + "fresh", 2, 3600));
}

}  // namespace
}  // namespace kirv
