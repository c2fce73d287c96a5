// Canonical JSON output: number layouts, escaping, key order, depth guard.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "kirv/json.hpp"
#include "test_values.hpp"

namespace kirv {
namespace {

using test_support::make_object;

// Each case carries the exact text the writer must produce. Its name becomes the gtest parameter
// name, so it may hold only letters, digits and underscores.
struct WriterCase {
  const char* name;
  Value value;
  std::string expected;
};

// Wraps innermost in count one-element arrays, so count 2 around 1 gives [[1]] and count 0 returns
// innermost itself. The top value is at depth 0. Count 128 leaves the 1 at depth 128, where it is
// written. Count 129 puts it at depth 129, where it is written as null. Count 130 puts an array at
// depth 129, so that array and all it holds become one null and the text equals the 129 case.
Value nested_arrays(int count, Value innermost) {
  Value value = std::move(innermost);
  for (int i = 0; i < count; ++i) value = Value(Array{std::move(value)});
  return value;
}

// Concatenates unit count times; a count of zero or less gives an empty string.
std::string repeated(std::string_view unit, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += unit;
  return text;
}

// Twenty-five keys, inserted in reverse, exercise the sort used for larger
// objects.
Value many_keys() {
  // Each key maps to its distance from 'a', so 'y' holds 24; the writer must still emit the keys
  // from 'a' to 'y'.
  Object object;
  for (char c = 'y'; c >= 'a'; --c) object.set(std::string(1, c), Value(static_cast<int>(c - 'a')));
  return Value(std::move(object));
}

// The comma goes before every key but the first, giving {"a":0,"b":1,...,"y":24}.
std::string many_keys_json() {
  std::string text = "{";
  for (char c = 'a'; c <= 'y'; ++c) {
    if (c != 'a') text += ',';
    text += '"';
    text += c;
    text += "\":" + std::to_string(c - 'a');
  }
  return text + "}";
}

// Both tests below run once for every WriterCase listed in the instantiation.
class JsonWriter : public ::testing::TestWithParam<WriterCase> {};

TEST_P(JsonWriter, WritesCanonicalText) { EXPECT_EQ(to_json(GetParam().value), GetParam().expected); }

// write_json appends: the existing prefix must stay, and the value's text must follow it with
// nothing between.
TEST_P(JsonWriter, AppendsToExistingBuffer) {
  std::string buffer = "prefix:";
  write_json(buffer, GetParam().value);
  EXPECT_EQ(buffer, "prefix:" + GetParam().expected);
}

// NaN and both infinities have no JSON number form; the cases expect each to be written as null.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonWriter,
    ::testing::Values(
        // scalars
        WriterCase{"null", Value(Null{}), "null"}, WriterCase{"true", Value(true), "true"},
        WriterCase{"false", Value(false), "false"}, WriterCase{"int_zero", Value(0), "0"},
        WriterCase{"int_negative", Value(-42), "-42"},
        WriterCase{"int_min", Value(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        WriterCase{"int_max", Value(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        WriterCase{"secret", Value(Secret{"hunter2"}), "\"[SECRET]\""},
        // rule 1: zeros
        WriterCase{"zero", Value(0.0), "0.0"}, WriterCase{"negative_zero", Value(-0.0), "-0.0"},
        // rule 2: integral, point at most 16 digits in
        WriterCase{"one", Value(1.0), "1.0"}, WriterCase{"minus_one", Value(-1.0), "-1.0"},
        WriterCase{"hundred", Value(100.0), "100.0"}, WriterCase{"e15", Value(1e15), "1000000000000000.0"},
        WriterCase{"sixteen_digits", Value(1234567890123456.0), "1234567890123456.0"},
        // rule 3: point inside the digits
        WriterCase{"twelve_and_a_half", Value(12.5), "12.5"}, WriterCase{"decimal", Value(123456.789), "123456.789"},
        WriterCase{"negative_decimal", Value(-2.25), "-2.25"},
        WriterCase{"point_at_16", Value(1234567890123456.5), "1234567890123456.5"},
        // rule 4: small, at most four zeros after the point
        WriterCase{"tenth", Value(0.1), "0.1"}, WriterCase{"e_minus_5", Value(0.00001), "0.00001"},
        WriterCase{"small_digits", Value(0.000123), "0.000123"},
        WriterCase{"negative_small", Value(-0.0015), "-0.0015"},
        // rule 5: one digit with exponent
        WriterCase{"e16", Value(1e16), "1e16"}, WriterCase{"e_minus_6", Value(1e-6), "1e-6"},
        WriterCase{"e_minus_7", Value(1e-7), "1e-7"}, WriterCase{"e300", Value(1e300), "1e300"},
        WriterCase{"negative_e20", Value(-2e20), "-2e20"},
        WriterCase{"min_subnormal", Value(std::numeric_limits<double>::denorm_min()), "5e-324"},
        // rule 6: several digits with exponent
        WriterCase{"mantissa_e_minus_7", Value(1.5e-7), "1.5e-7"},
        WriterCase{"mantissa_e20", Value(1.2345e20), "1.2345e20"},
        WriterCase{"seventeen_digit_point", Value(12345678901234567.0), "1.2345678901234568e16"},
        WriterCase{"max_double", Value(std::numeric_limits<double>::max()), "1.7976931348623157e308"},
        WriterCase{"two_pow_63", Value(9223372036854775808.0), "9.223372036854776e18"},
        // not representable in JSON
        WriterCase{"nan", Value(NaN), "null"}, WriterCase{"infinity", Value(INF), "null"},
        WriterCase{"negative_infinity", Value(-INF), "null"},
        // strings
        WriterCase{"empty_string", Value(""), "\"\""},
        WriterCase{"named_escapes", Value("a\tb\nc\rd\"e\\f"), R"("a\tb\nc\rd\"e\\f")"},
        WriterCase{"tab_u0001_e_acute", Value("\t\x01\xC3\xA9"), "\"\\t\\u0001\xC3\xA9\""},
        WriterCase{"other_controls", Value(std::string("\x00\x08\x0c\x1f", 4)), R"("\u0000\u0008\u000c\u001f")"},
        WriterCase{"unescaped", Value("/\x7F\xE2\x82\xAC\xF0\x9F\x98\x80"), "\"/\x7F\xE2\x82\xAC\xF0\x9F\x98\x80\""},
        WriterCase{"escaped_key", Value(make_object({{"a\"\n", Value(1)}})), R"({"a\"\n":1})"},
        // containers
        WriterCase{"empty_array", Value(Array{}), "[]"}, WriterCase{"empty_object", Value(Object{}), "{}"},
        WriterCase{"array", Value(Array{Value(1), Value("x"), Value(Null{}), Value(2.5)}), R"([1,"x",null,2.5])"},
        WriterCase{"key_order", Value(make_object({{"b", Value(1)}, {"a", Value(2)}, {"B", Value(3)}})),
                   R"({"B":3,"a":2,"b":1})"},
        WriterCase{"prefix_keys_and_utf8",
                   Value(make_object({{"\xC3\xA9", Value(1)}, {"ab", Value(2)}, {"a", Value(3)}, {"", Value(4)}})),
                   "{\"\":4,\"a\":3,\"ab\":2,\"\xC3\xA9\":1}"},
        WriterCase{"nested",
                   Value(make_object({{"z", Value(Array{Value(Object{}), Value(Array{})})},
                                      {"m", Value(make_object({{"y", Value(true)}, {"x", Value(false)}}))}})),
                   R"({"m":{"x":false,"y":true},"z":[{},[]]})"},
        WriterCase{"many_keys", many_keys(), many_keys_json()},
        // depth guard: the top value is at depth 0, depth 129 becomes null
        WriterCase{"depth_128_kept", nested_arrays(128, Value(1)), repeated("[", 128) + "1" + repeated("]", 128)},
        WriterCase{"depth_129_nulled", nested_arrays(129, Value(1)), repeated("[", 129) + "null" + repeated("]", 129)},
        WriterCase{"depth_130_arrays", nested_arrays(130, Value(1)), repeated("[", 129) + "null" + repeated("]", 129)}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// Three entries map to themselves: the 0x7f byte, a multi-byte sequence and a space. Bytes just
// above the control range or outside ASCII must pass the scan unchanged.
TEST(JsonWriterStrings, EscapesAtEveryOffset) {
  // Long strings are scanned several bytes at a time; an escape must be
  // found wherever it falls.
  const std::pair<std::string_view, std::string_view> specials[] = {
      {"\x01", "\\u0001"}, {"\x1f", "\\u001f"}, {"\"", "\\\""},           {"\\", "\\\\"},
      {"\n", "\\n"},       {"\x7f", "\x7f"},    {"\xC3\xA9", "\xC3\xA9"}, {" ", " "}};
  for (const auto& [raw, escaped] : specials) {
    // The special text sits after offset 'a's and before 23 - offset 'b's, so each string has 23
    // bytes plus the special. At offset 23 the tail is empty, and the subtraction never wraps.
    for (std::size_t offset = 0; offset < 24; ++offset) {
      std::string text = std::string(offset, 'a') + std::string(raw) + std::string(23 - offset, 'b');
      std::string expected =
          "\"" + std::string(offset, 'a') + std::string(escaped) + std::string(23 - offset, 'b') + "\"";
      // Streaming the offset names the failing position in the failure message.
      EXPECT_EQ(to_json(Value(text)), expected) << offset;
    }
  }
}

}  // namespace
}  // namespace kirv
