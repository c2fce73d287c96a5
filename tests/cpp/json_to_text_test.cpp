// KIRV text straight from JSON text (through the tape) against the value
// tree's way: read_json, then serialize_checked. Same text, same losses in
// the same order, same failures; and the tape takes the texts it should.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "json/tape.hpp"
#include "kirv/json.hpp"
#include "kirv/text.hpp"

namespace kirv {
namespace {

// Declaration order fixes the printed numbers when the check at TapeTakesWhatItShould fails: Read
// is 0, Declined 1, Failed 2.
enum class Tape { Read, Declined, Failed };

struct Case {
  const char* name;
  std::string json;
  Tape tape;  // what reading into a tape gives
};

// This is the reference path. The reader's losses come first, then the writer's are appended by
// merge, and the combined report replaces the writer's. The reader's losses therefore always
// precede the writer's, whatever their order in the text.
Result<TextWrite> through_value_tree(std::string_view json, bool strict) {
  LossReport losses;
  auto value = read_json(json, losses);
  // A reading failure returns before any writing, so the direct path must fail with the same
  // message and produce no text.
  if (!value) return std::move(value).error();
  TextWrite written = serialize_checked(*value, strict);
  losses.merge(written.losses);
  written.losses = std::move(losses);
  return written;
}

// Folds the text, the loss count and the first loss's path and reason into one string. A single
// EXPECT_EQ then checks all of them, and a failure compares only as "failure: " plus its message.
std::string describe(const Result<TextWrite>& result) {
  if (!result) return "failure: " + result.error().message;
  const LossReport& losses = result->losses;
  std::string text = result->text + "\n-- " + std::to_string(losses.count()) + " losses";
  if (!losses.empty()) text += ", first at '" + losses.first().path + "': " + losses.first().reason;
  return text;
}

// A count of 0 gives the empty string.
std::string repeated(std::string_view unit, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += unit;
  return text;
}

// An object of `keys` distinct keys in no sorted order, with `extra`
// appended after them (",\"k3\":0" repeats a key).
std::string wide_object(int keys, std::string_view extra = {}) {
  // 7919 shares no factor with 1000, so i * 7919 % 1000 differs for every i below 1000. Keys start
  // k0, k919, k838, k757, which is not sorted, and `extra` is added before the closing brace.
  std::string text = "{";
  for (int i = 0; i < keys; ++i) {
    if (i != 0) text += ',';
    text += "\"k" + std::to_string(i * 7919 % 1000) + "\":" + std::to_string(i);
  }
  text += extra;
  return text + "}";
}

class JsonToText : public ::testing::TestWithParam<Case> {};

TEST_P(JsonToText, WritesWhatTheValueTreeWrites) {
  const Case& c = GetParam();
  // Each case runs in both modes, and the streamed word names the mode that differed.
  for (bool strict : {false, true}) {
    EXPECT_EQ(describe(json_to_kirv_text(c.json, strict)), describe(through_value_tree(c.json, strict)))
        << (strict ? "strict" : "default");
  }
}

TEST_P(JsonToText, TapeTakesWhatItShould) {
  const Case& c = GetParam();
  json::Tape tape;
  LossReport losses;
  auto read = json::read_tape(c.json, tape, losses);
  // read_tape either fails, or succeeds with true when it took the text, or with false when it
  // declined the text; each declined case here repeats a key.
  const Tape outcome = !read ? Tape::Failed : *read ? Tape::Read : Tape::Declined;
  EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(c.tape));
  // A tape failure must give exactly read_json's reason and position.
  if (!read) {
    EXPECT_EQ(read.error().message, read_json(c.json).error().message);
  }
}

// The nesting cases mirror the reader's bound: 127 levels are read and 128 fail. In
// "repeated_key_then_bad_json", the tape declines at the second "a" before it reaches the cut-off
// end, yet the direct path must still report the value tree's EOF failure. In
// "repeated_key_early_in_wide_object", substr(1) drops the wide object's opening brace so its keys
// continue the same object.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonToText,
    ::testing::Values(
        Case{"flat_object", R"({"b": 1, "a": "x", "c": null, "d": true, "e": false})", Tape::Read},
        Case{"top_level_scalar", "42", Tape::Read}, Case{"top_level_list", "[1, [2]]", Tape::Read},
        Case{"top_level_text", R"("a\nb")", Tape::Read},
        Case{"empty_containers", R"({"a": {}, "b": [], "c": [{}], "d": [[]], "e": [{"x": 1}]})", Tape::Read},
        // texts with escapes are decoded beside the views of plain texts
        Case{"escapes_between_plain_texts",
             R"({"a": "plain", "b": "t\tq\"b\\s\/\b\f\n\r", "c": "\u00e9\u20ac\ud83d\ude00", "d": "after",)"
             R"( "e": "nul\u0000", "f": "raw \u00e9 mixed é"})",
             Tape::Read},
        Case{"escaped_keys", R"({"k\u00e9y": 1, "line\nkey": 2, "\"q\"": 3, "plain": 4})", Tape::Read},
        Case{"many_escaped_texts", "[" + repeated(R"("x\ty\u00e9z\\", )", 300) + R"("end"])", Tape::Read},
        Case{"multi_line_texts", R"({"t": "a\nb\r\nc", "l": ["x\ny", "z"], "o": [{"p": "1\n2", "q": 3}]})", Tape::Read},
        // objects in lists are written in their own order, sorted elsewhere
        Case{"lists_of_objects",
             R"({"rows": [{"z": 1, "a": 2}, {"m": [1, 2], "b": {"c": null}, "a": "s"}, {}, {"one": 1}]})", Tape::Read},
        Case{"nested_lists", R"({"l": [[1, [2, 3]], [], [{"a": 1}], 4, {"b": [5, [6]]}, "end"]})", Tape::Read},
        Case{"wide_object", wide_object(40), Tape::Read},
        Case{"wide_object_in_list", "[" + wide_object(25) + ", " + wide_object(3) + "]", Tape::Read},
        Case{"numbers",
             R"({"n": [0, -0, -0.0, 1e2, 1E-2, 2.5e-3, 9223372036854775807, -9223372036854775808, 0.1,)"
             R"( 1e-400, -1e-400, 1.7976931348623157e308, 5e-324]})",
             Tape::Read},
        // the reader's losses come before the writer's, whatever their order in the text
        Case{"big_integers_after_a_writer_loss",
             R"({"s": "42", "a": {"b": [1, {"c": 123456789012345678901234567890123456789012345678}]},)"
             R"( "d": -9223372036854775809})",
             Tape::Read},
        Case{"big_integer_under_escaped_key", R"({"k\u00e9": [1, 18446744073709551616]})", Tape::Read},
        Case{"writer_losses_only", R"({"s": "42", "t": " lead", "u": [], "v": [{"w": 1}], "x y": 1})", Tape::Read},
        Case{"deep_127_lists", repeated("[", 127) + "1" + repeated("]", 127), Tape::Read},
        Case{"deep_127_objects", repeated(R"({"a":)", 126) + "{}" + repeated("}", 126), Tape::Read},
        // a repeated key: the last value at the first key's place
        Case{"repeated_key", R"({"a": 1, "b": 2, "a": 3})", Tape::Declined},
        Case{"repeated_key_nested", R"({"o": {"k": [1]}, "o": {"k": "x"}})", Tape::Declined},
        Case{"repeated_key_in_list_item", R"({"l": [{"x": 1, "y": 2, "x": 3}, {"z": 0}]})", Tape::Declined},
        Case{"repeated_key_escaped", R"({"a": 1, "\u0061": 2})", Tape::Declined},
        Case{"repeated_key_in_wide_object", wide_object(30, R"(, "k0": "last")"), Tape::Declined},
        Case{"repeated_key_late_in_wide_object", wide_object(30, R"(, "k919": "last")"), Tape::Declined},
        Case{"repeated_key_early_in_wide_object", R"({"x": 1, "x": 2, )" + wide_object(30).substr(1), Tape::Declined},
        Case{"same_key_in_sibling_objects", R"({"a": {"k": 1}, "b": {"k": 2}, "k": [{"k": 3}, {"k": 4}]})", Tape::Read},
        Case{"repeated_key_then_bad_json", R"({"a": 1, "a": 2, )", Tape::Declined},
        Case{"repeated_key_with_big_integer", R"({"a": 18446744073709551616, "a": 1, "b": [99999999999999999999]})",
             Tape::Declined},
        // failures
        Case{"deep_128_lists", repeated("[", 128) + repeated("]", 128), Tape::Failed},
        Case{"deep_128_objects", repeated(R"({"a":)", 127) + "{}" + repeated("}", 127), Tape::Failed},
        Case{"empty", "", Tape::Failed}, Case{"missing_comma", "[1 2]", Tape::Failed},
        Case{"missing_colon", R"({"a" 1})", Tape::Failed}, Case{"trailing_comma", R"({"a": 1,})", Tape::Failed},
        Case{"trailing_characters", "[1]]", Tape::Failed}, Case{"leading_zero", "[01]", Tape::Failed},
        Case{"number_out_of_range", R"({"a": 1e400})", Tape::Failed},
        Case{"lone_surrogate", R"({"a": "\ud800"})", Tape::Failed},
        Case{"bad_escape_after_escapes", R"({"a": "\n\t", "b": "x\q"})", Tape::Failed},
        Case{"not_utf8", "{\"a\": \"x\xFF\"}", Tape::Failed}, Case{"not_utf8_key", "{\"\xC0\xAF\": 1}", Tape::Failed},
        Case{"control_character", "[\"a\tb\"]", Tape::Failed},
        Case{"bad_json_after_big_integer", "[18446744073709551616,\n x]", Tape::Failed},
        Case{"unclosed_deep_object", repeated(R"({"a": [)", 50), Tape::Failed}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kirv
