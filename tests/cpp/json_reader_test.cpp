// Reading JSON text: the value mapping, and every failure reason with its
// position.
//
// Positions: "line L column C" where L counts line feeds before the failure
// point plus one and C is the number of bytes between the start of that line
// and the failure point (so C is 0 at the start of a line, and for an empty
// input). The failure point is:
//   - after the offending byte when the reader only looked at it: an
//     unexpected byte where a value, separator, key or colon belongs
//     ("[1 2]" -> column 4, the '2'), a trailing comma (the closing bracket),
//     a leading zero's second digit, a missing fraction digit, trailing
//     characters, the bracket that exceeds the nesting bound;
//   - after the bytes consumed so far when the failure shows while
//     consuming: letters of true/false/null (the mismatching letter is
//     consumed), a bad escape letter, a group of four hex digits (all four
//     are consumed first), the byte after an unpaired leading surrogate, a
//     control character, the exponent's first byte, a number too large
//     (reported at its end), a string that is not UTF-8 (after its closing
//     quotation mark);
//   - at the end of the input for every "EOF while parsing ..." failure.
#include <gtest/gtest.h>

#include <string>

#include "kirv/json.hpp"

namespace kirv {
namespace {

struct ReadCase {
  const char* name;
  std::string input;
  std::string expected;  // canonical JSON of the value, or the failure message
};

std::string describe(const Result<Value>& result) {
  return result ? "value " + to_json(const_cast<Result<Value>&>(result).value()) : result.error().message;
}

std::string repeated(std::string_view unit, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += unit;
  return text;
}

class JsonReaderAccepts : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JsonReaderAccepts, GivesValue) {
  EXPECT_EQ(describe(read_json(GetParam().input)), "value " + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReaderAccepts,
    ::testing::Values(
        // numbers: integers in the signed 64-bit range stay Int, the rest is Float
        ReadCase{"mixed_numbers", "[1, 2.0, 1e2, 9223372036854775808]", "[1,2.0,100.0,9.223372036854776e18]"},
        ReadCase{"int_max", "9223372036854775807", "9223372036854775807"},
        ReadCase{"int_min", "-9223372036854775808", "-9223372036854775808"},
        ReadCase{"below_int_min", "-9223372036854775809", "-9.223372036854776e18"},
        ReadCase{"beyond_u64", "18446744073709551616", "1.8446744073709552e19"}, ReadCase{"zero", "0", "0"},
        ReadCase{"negative_zero_integer", "-0", "0"}, ReadCase{"negative_zero_fraction", "-0.0", "-0.0"},
        ReadCase{"zero_exponent", "0e5", "0.0"}, ReadCase{"upper_exponent", "1E2", "100.0"},
        ReadCase{"plus_exponent", "1e+2", "100.0"}, ReadCase{"minus_exponent", "2.5e-3", "0.0025"},
        ReadCase{"tenth", "0.1", "0.1"}, ReadCase{"nearest_double", "0.30000000000000004441", "0.30000000000000004"},
        ReadCase{"largest_double", "1.7976931348623157e308", "1.7976931348623157e308"},
        ReadCase{"smallest_subnormal", "5e-324", "5e-324"}, ReadCase{"underflow", "1e-400", "0.0"},
        ReadCase{"negative_underflow", "-1e-400", "-0.0"}, ReadCase{"long_negative_exponent", "1e-99999999999", "0.0"},
        ReadCase{"long_exponent_of_zero", "0.0e99999999999", "0.0"},
        ReadCase{"many_fraction_zeros", "0." + repeated("0", 400) + "1e401", "1.0"},
        // strings
        ReadCase{"named_escapes", R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\u0008\u000c\n\r\t")"},
        ReadCase{"unicode_escapes", R"("\u00e9\u00E9\u20ac")", "\"\xC3\xA9\xC3\xA9\xE2\x82\xAC\""},
        ReadCase{"surrogate_pair", R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        ReadCase{"escaped_nul", R"("a\u0000b")", R"("a\u0000b")"},
        ReadCase{"raw_utf8_and_del", "\"\xC3\xA9\x7F\"", "\"\xC3\xA9\x7F\""},
        // structure
        ReadCase{"literals", "[true,false,null]", "[true,false,null]"},
        ReadCase{"whitespace", " \t\r\n[ 1 , { } , [ ] ]\n", "[1,{},[]]"},
        ReadCase{"duplicate_key_later_wins", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
        ReadCase{"duplicate_nested_key", R"({"o":{"k":[1]},"o":{"k":"x"}})", R"({"o":{"k":"x"}})"},
        ReadCase{"nested", R"({"b":[{"c":null}],"a":{"d":-1.5}})", R"({"a":{"d":-1.5},"b":[{"c":null}]})"},
        ReadCase{"top_level_string", R"("text")", R"("text")"},
        ReadCase{"depth_127", repeated("[", 127) + repeated("]", 127), repeated("[", 127) + repeated("]", 127)},
        ReadCase{"depth_127_objects", repeated(R"({"a":)", 126) + "{}" + repeated("}", 126),
                 repeated(R"({"a":)", 126) + "{}" + repeated("}", 126)}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

class JsonReaderRejects : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JsonReaderRejects, ReportsReasonAndPosition) {
  EXPECT_EQ(describe(read_json(GetParam().input)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReaderRejects,
    ::testing::Values(
        // end of input
        ReadCase{"empty", "", "EOF while parsing a value at line 1 column 0"},
        ReadCase{"only_spaces", "   ", "EOF while parsing a value at line 1 column 3"},
        ReadCase{"only_newlines", "\n\n", "EOF while parsing a value at line 3 column 0"},
        ReadCase{"open_list", "[", "EOF while parsing a list at line 1 column 1"},
        ReadCase{"list_after_element", "[1", "EOF while parsing a list at line 1 column 2"},
        ReadCase{"list_after_comma", "[1,", "EOF while parsing a value at line 1 column 3"},
        ReadCase{"open_object", "{", "EOF while parsing an object at line 1 column 1"},
        ReadCase{"object_after_key", R"({"a")", "EOF while parsing an object at line 1 column 4"},
        ReadCase{"object_after_colon", R"({"a":)", "EOF while parsing a value at line 1 column 5"},
        ReadCase{"object_after_value", R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
        ReadCase{"object_after_comma", R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
        ReadCase{"open_string", R"("abc)", "EOF while parsing a string at line 1 column 4"},
        ReadCase{"string_after_backslash", R"("ab\)", "EOF while parsing a string at line 1 column 4"},
        ReadCase{"short_hex_escape", R"("\u12)", "EOF while parsing a string at line 1 column 5"},
        ReadCase{"after_leading_surrogate", R"("\ud800)", "EOF while parsing a string at line 1 column 7"},
        ReadCase{"after_surrogate_backslash", R"("\ud800\)", "EOF while parsing a string at line 1 column 8"},
        ReadCase{"true_cut", "tru", "EOF while parsing a value at line 1 column 3"},
        ReadCase{"false_cut", "[fals", "EOF while parsing a value at line 1 column 5"},
        ReadCase{"minus_alone", "-", "EOF while parsing a value at line 1 column 1"},
        ReadCase{"point_at_end", "1.", "EOF while parsing a value at line 1 column 2"},
        ReadCase{"exponent_at_end", "1e", "EOF while parsing a value at line 1 column 2"},
        ReadCase{"exponent_sign_at_end", "1e+", "EOF while parsing a value at line 1 column 3"},
        // unexpected bytes
        ReadCase{"missing_colon", R"({"a" 1})", "expected `:` at line 1 column 6"},
        ReadCase{"missing_list_comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
        ReadCase{"missing_object_comma", R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        ReadCase{"bad_true", "trux", "expected ident at line 1 column 4"},
        ReadCase{"bad_null", "nxll", "expected ident at line 1 column 2"},
        ReadCase{"bad_byte", "x", "expected value at line 1 column 1"},
        ReadCase{"leading_comma", "[,1]", "expected value at line 1 column 2"},
        ReadCase{"missing_value", R"({"a":})", "expected value at line 1 column 6"},
        ReadCase{"leading_point", ".5", "expected value at line 1 column 1"},
        ReadCase{"leading_plus", "+1", "expected value at line 1 column 1"},
        ReadCase{"not_utf8_outside_string", "\xFF", "expected value at line 1 column 1"},
        ReadCase{"integer_key", "{1:2}", "key must be a string at line 1 column 2"},
        ReadCase{"integer_second_key", R"({"a":1,2:3})", "key must be a string at line 1 column 8"},
        ReadCase{"list_trailing_comma", "[1,]", "trailing comma at line 1 column 4"},
        ReadCase{"object_trailing_comma", R"({"a":1,})", "trailing comma at line 1 column 8"},
        ReadCase{"trailing_comma_next_line", "[1,\n]", "trailing comma at line 2 column 1"},
        ReadCase{"trailing_word", "1 x", "trailing characters at line 1 column 3"},
        ReadCase{"extra_bracket", "[1]]", "trailing characters at line 1 column 4"},
        ReadCase{"second_point", "1.5.3", "trailing characters at line 1 column 4"},
        ReadCase{"error_on_third_line", "[\n  1,\n  x\n]", "expected value at line 3 column 3"},
        // numbers
        ReadCase{"leading_zero", "01", "invalid number at line 1 column 2"},
        ReadCase{"negative_leading_zero", "-01", "invalid number at line 1 column 3"},
        ReadCase{"minus_letter", "-x", "invalid number at line 1 column 2"},
        ReadCase{"point_letter", "1.x", "invalid number at line 1 column 3"},
        ReadCase{"point_exponent", "1.e5", "invalid number at line 1 column 3"},
        ReadCase{"point_newline", "1.\n", "invalid number at line 2 column 0"},
        ReadCase{"exponent_letter", "1ex", "invalid number at line 1 column 3"},
        ReadCase{"huge_exponent", "1e400", "number out of range at line 1 column 5"},
        ReadCase{"negative_huge_exponent", "[-1e400]", "number out of range at line 1 column 7"},
        ReadCase{"huge_integer", "1" + repeated("0", 400), "number out of range at line 1 column 401"},
        // an exponent past 32 bits fails at the digit that overflows it
        ReadCase{"exponent_overflow", "1e99999999999", "number out of range at line 1 column 12"},
        // strings
        ReadCase{"unknown_escape", R"("\x")", "invalid escape at line 1 column 3"},
        ReadCase{"bad_hex_digits", R"("\uZZZZ")", "invalid escape at line 1 column 7"},
        ReadCase{"bad_last_hex_digit", R"("\u00eG")", "invalid escape at line 1 column 7"},
        ReadCase{"raw_tab", "\"a\tb\"",
                 "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        ReadCase{"raw_line_feed", "\"a\nb\"",
                 "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        ReadCase{"raw_nul", std::string("[\"\0\"]", 5),
                 "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        ReadCase{"lone_trailing_surrogate", R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
        ReadCase{"leading_then_plain", R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        ReadCase{"leading_then_leading", R"("\ud800\ud800")",
                 "lone leading surrogate in hex escape at line 1 column 13"},
        ReadCase{"leading_then_quote", R"("\ud800")", "unexpected end of hex escape at line 1 column 8"},
        ReadCase{"leading_then_other_escape", R"("\ud800\n")", "unexpected end of hex escape at line 1 column 9"},
        ReadCase{"not_utf8", "\"a\xFF\"", "invalid unicode code point at line 1 column 4"},
        ReadCase{"not_utf8_after_escape", "\"\\u00e9a\xFF\"", "invalid unicode code point at line 1 column 10"},
        ReadCase{"truncated_utf8", "[\"\xC3\"]", "invalid unicode code point at line 1 column 4"},
        ReadCase{"encoded_surrogate", "\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
        ReadCase{"not_utf8_key", "{\"\xC0\xAF\":1}", "invalid unicode code point at line 1 column 5"},
        // nesting: the 128th level fails at its bracket
        ReadCase{"depth_128", repeated("[", 128) + repeated("]", 128), "recursion limit exceeded at line 1 column 128"},
        ReadCase{"depth_128_objects", repeated(R"({"a":)", 127) + "{}" + repeated("}", 127),
                 "recursion limit exceeded at line 1 column 636"},
        ReadCase{"deep_unclosed", repeated("[", 100000), "recursion limit exceeded at line 1 column 128"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// Every proper prefix of a document that opens with '{' ends too early, and
// the failure point is the end of the input.
TEST(JsonReader, EveryPrefixFailsAtItsEnd) {
  const std::string document =
      R"({"a": [1, -2.5e+3, "x\u00e9\ud83d\ude00\n", true, false, null, {}], "b": {"c": 0.5E-2}})";
  ASSERT_TRUE(read_json(document));
  for (std::size_t length = 0; length < document.size(); ++length) {
    const std::string prefix = document.substr(0, length);
    auto result = read_json(prefix);
    ASSERT_FALSE(result) << prefix;
    const std::string& message = result.error().message;
    EXPECT_EQ(message.rfind("EOF while parsing ", 0), 0U) << prefix << ": " << message;
    EXPECT_TRUE(message.ends_with(" at line 1 column " + std::to_string(length))) << prefix << ": " << message;
  }
}

}  // namespace
}  // namespace kirv
