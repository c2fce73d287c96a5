// Applying a plug-in marker: what a module's answers turn into, every way
// an application fails, the exact bytes a module receives, and that no
// application sees what an earlier one did to its instance.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "kirv/plugin.hpp"
#include "plugin_wat.hpp"
#include "test_values.hpp"

namespace kirv {
namespace {

using test_support::export_func;
using test_support::fixture_wasm;
using test_support::make_object;
using test_support::MessageCase;
using test_support::packed;
using test_support::plugin_wat;
using test_support::PluginParts;
using test_support::wasm_from_wat;
using test_support::with;

// Calls from_bytes and records a non-fatal failure with the loader's message if it refuses. Every
// caller here expects the module to load.
WasmMarkerModule load(const std::string& bytes) {
  auto module = WasmMarkerModule::from_bytes(bytes);
  EXPECT_TRUE(module) << module.error().message;
  return std::move(module.value());
}

// Wraps a body as a kirv_apply export of type (i32, i32) -> (i64), the shape the loader checks
// for. Tests use it to swap in their own apply function.
std::string apply_body(const std::string& body) {
  return export_func("kirv_apply", "(param i32 i32) (result i64)", body);
}

// --- what the output becomes ---------------------------------------------

struct OutputCase {
  // The case's name; it goes to test_support::CaseName for instantiation.
  const char* name;
  // The exact text kirv_apply hands back.
  std::string output;
  // The Value that apply must produce from that text.
  Value expected;
};

// Each case shows one rule for turning the module's JSON answer into a Value. An "error" member
// that is not text is ignored. 18446744073709551615 is larger than the signed 64-bit maximum,
// 9223372036854775807, so it becomes a float. 2.0 stays a float and is not narrowed to an integer.
// When a key repeats, the last occurrence wins. Whitespace around the JSON is allowed.
const OutputCase OUTPUT_CASES[] = {
    {"error_member_that_is_not_text_is_ignored", R"({"error":null,"value":1})", Value(1)},
    {"null_value", R"({"value":null})", Value(Null{})},
    {"integer_beyond_64_bits_is_float", R"({"value":18446744073709551615})", Value(18446744073709551615.0)},
    {"negative_integer", R"({"value":-3})", Value(-3)},
    {"integral_float_stays_float", R"({"value":2.0})", Value(2.0)},
    {"repeated_key_keeps_the_last", R"({"value":{"a":[1,"x"],"a":true}})", Value(make_object({{"a", Value(true)}}))},
    {"whitespace_around_the_value", " \n{\"value\" : \"ok\"}\t", Value("ok")},
};

class ApplyOutput : public testing::TestWithParam<OutputCase> {};

// The kind is checked on its own as well as equality, so the integer-or-float claims in the case
// names are tested directly.
TEST_P(ApplyOutput, BecomesTheValue) {
  PluginParts parts;
  parts.output = GetParam().output;
  // The marker "m" with no arguments and the input "x". The answer is the fixed parts.output
  // whatever the input is.
  auto result = load(wasm_from_wat(plugin_wat(parts))).apply("m", {}, Value("x"));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result.value(), GetParam().expected);
  EXPECT_EQ(result.value().kind(), GetParam().expected.kind());
}

INSTANTIATE_TEST_SUITE_P(Outputs, ApplyOutput, testing::ValuesIn(OUTPUT_CASES), test_support::CaseName());

// --- failures --------------------------------------------------------------

const MessageCase FAILURE_CASES[] = {
    {"plugin_reports_an_error", with([](PluginParts& p) { p.output = R"({"error":"bad input","value":1})"; }),
     "WASM marker 'm' error: bad input"},
    {"output_is_not_an_object", with([](PluginParts& p) { p.output = "42"; }),
     "kirv_apply output missing 'value' field"},
    {"object_without_value", with([](PluginParts& p) { p.output = R"({"values":1})"; }),
     "kirv_apply output missing 'value' field"},
    {"output_not_utf8", with([](PluginParts& p) { p.output = "{\"value\":\"\xc3\"}"; }),
     "kirv_apply returned invalid UTF-8"},
    {"trailing_text_after_json", with([](PluginParts& p) { p.output = R"({"value":1} x)"; }),
     "kirv_apply returned invalid JSON: ", false},
    {"output_nested_too_deep",
     with([](PluginParts& p) { p.output = R"({"value":)" + std::string(128, '[') + std::string(128, ']') + "}"; }),
     "kirv_apply returned invalid JSON: recursion limit exceeded", false},
    {"output_length_zero", with([](PluginParts& p) { p.apply_func = apply_body(packed(4096, 0)); }),
     "kirv_apply returned invalid length"},
    {"output_length_over_the_limit", with([](PluginParts& p) { p.apply_func = apply_body(packed(4096, 262145)); }),
     "kirv_apply returned invalid length"},
    {"output_beyond_memory", with([](PluginParts& p) { p.apply_func = apply_body(packed(65530, 11)); }),
     "kirv_apply returned out-of-bounds pointer"},
    {"no_alloc_export", with([](PluginParts& p) { p.alloc_func = "-"; }),
     R"(missing kirv_alloc export: no export named "kirv_alloc")"},
    {"alloc_of_another_type", with([](PluginParts& p) {
       // The result type is right, but the parameter is i64, so the signature check refuses it.
       p.alloc_func = export_func("kirv_alloc", "(param i64) (result i32)", "(i32.const 1024)");
     }),
     R"(missing kirv_alloc export: export "kirv_alloc" has type (i64) -> (i32), expected (i32) -> (i32))"},
    {"no_apply_export", with([](PluginParts& p) { p.apply_func = "-"; }),
     R"(missing kirv_apply export: no export named "kirv_apply")"},
    {"apply_of_another_type", with([](PluginParts& p) {
       // Returns i32 instead of the i64 that packs the output location.
       p.apply_func = export_func("kirv_apply", "(param i32 i32) (result i32)", "(i32.const 0)");
     }),
     R"(missing kirv_apply export: export "kirv_apply" has type (i32, i32) -> (i32), expected (i32, i32) -> (i64))"},
    {"alloc_traps",
     with([](PluginParts& p) { p.alloc_func = export_func("kirv_alloc", "(param i32) (result i32)", "unreachable"); }),
     "kirv_alloc failed: unreachable executed"},
    {"alloc_gives_a_negative_offset", with([](PluginParts& p) {
       // As an i32 offset, -1 lies at the very top of the 32-bit range, so no write there can fit.
       // The case gives only the start of the message.
       p.alloc_func = export_func("kirv_alloc", "(param i32) (result i32)", "(i32.const -1)");
     }),
     "memory write failed: ", false},
    {"alloc_gives_room_past_the_end", with([](PluginParts& p) {
       // 65535 is the last byte of a one-page memory. The input
       // {"args":[],"marker":"m","value":"x"} is 36 bytes, and 65535 + 36 is more than 65536.
       p.alloc_func = export_func("kirv_alloc", "(param i32) (result i32)", "(i32.const 65535)");
     }),
     "memory write failed: 36 bytes at offset 65535 do not fit in a memory of 65536 bytes"},
    {"apply_traps", with([](PluginParts& p) {
       // The division by zero traps. The drop and the trailing constant only keep the body well
       // typed.
       p.apply_func = apply_body("(drop (i32.div_u (i32.const 1) (i32.const 0))) (i64.const 0)");
     }),
     "kirv_apply failed: integer divide by zero"},
    {"apply_never_ends", with([](PluginParts& p) { p.apply_func = apply_body("(loop $l (br $l)) (i64.const 0)"); }),
     "kirv_apply failed: out of fuel (10000000 instructions)"},
    {"apply_fills_all_memory_without_end", with([](PluginParts& p) {
       // 1024 pages is 64 MiB, the memory cap.
       p.memory = R"((memory (export "memory") 1024))";
       // Each pass fills all 64 MiB with very few instructions, so the loop runs into the 1000 ms
       // wall-clock limit long before it uses up the 10000000-instruction fuel.
       p.apply_func = apply_body(
           "(loop $l (memory.fill (i32.const 0) (i32.const 0) (i32.const 67108864)) (br $l))"
           "(i64.const 0)");
     }),
     "kirv_apply failed: run time limit exceeded (1000 ms)"},
    {"apply_recurses_without_end", with([](PluginParts& p) {
       // $deep calls itself with no base case, so the call stack is what runs out rather than fuel
       // or time.
       p.apply_func = apply_body("(call $deep) (i64.const 0)");
       p.extra = "(func $deep (call $deep))";
     }),
     "kirv_apply failed: call stack exhausted"},
};

class ApplyFailure : public testing::TestWithParam<MessageCase> {};

TEST_P(ApplyFailure, GivesItsMessage) {
  const MessageCase& c = GetParam();
  auto result = load(wasm_from_wat(plugin_wat(c.parts))).apply("m", {}, Value("x"));
  // A success becomes the text "loaded", so every case is judged by comparing one string.
  const std::string message = result ? "loaded" : result.error().message;
  EXPECT_TRUE(message_matches(c, message)) << message;
}

INSTANTIATE_TEST_SUITE_P(Modules, ApplyFailure, testing::ValuesIn(FAILURE_CASES), test_support::CaseName());

TEST(PluginApply, RefusesInputOverTheLimit) {
  WasmMarkerModule module = load(fixture_wasm("echo"));
  const std::string envelope = R"({"args":[],"marker":"echo","value":""})";
  // The envelope with an empty value, plus this many 'a's, is exactly MAX_PLUGIN_MESSAGE_BYTES.
  // The "+ a" below goes one byte over, and the input is refused before the module runs.
  const std::string fits(MAX_PLUGIN_MESSAGE_BYTES - envelope.size(), 'a');
  auto result = module.apply("echo", {}, Value(fits + "a"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "marker input too large");
  // The largest input goes through; the echo is larger than any output may
  // be, which is the module's fault, not the input's.
  result = module.apply("echo", {}, Value(fits));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "kirv_apply returned invalid length");
}

// Memory starts at one page, so the first memory.grow returns 1. A second grow past 1024 pages
// must return -1. Only if both hold does the answer point at the 18-byte {"value":"capped"} at
// 4096. Otherwise it points at the 17-byte {"value":"wrong"} at 8192.
TEST(PluginApply, MemoryGrowsOnlyUpToTheCap) {
  PluginParts parts;
  parts.output = R"({"value":"capped"})";
  // The answer for the failing branch. Getting it means the cap was not enforced.
  parts.extra = R"((data (i32.const 8192) "{\"value\":\"wrong\"}"))";
  // 1023 more pages make the 64 MiB cap; one page more must fail.
  parts.apply_func = apply_body(
      "(if (result i64) (i32.and (i32.eq (memory.grow (i32.const 1023)) (i32.const 1))"
      "                          (i32.eq (memory.grow (i32.const 1)) (i32.const -1)))"
      "  (then " +
      packed(4096, 18) + ") (else " + packed(8192, 17) + "))");
  auto result = load(wasm_from_wat(plugin_wat(parts))).apply("m", {}, Value("x"));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result.value(), Value("capped"));
}

TEST(PluginApply, EveryApplicationStartsFresh) {
  // The start function sets the counter to 5 and every application adds
  // one: a carried-over instance would answer 7, 8, ...
  const WasmMarkerModule module = load(fixture_wasm("counter"));
  for (int i = 0; i < 3; ++i) {
    auto result = module.apply("count", {}, Value(Null{}));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result.value(), Value(6));
  }
  // Threads check that concurrent applications each get a fresh instance too. Each thread writes
  // only its own slot in seen.
  std::vector<std::thread> threads;
  std::vector<Value> seen(4);
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        auto result = module.apply("count", {}, Value(Null{}));
        // An error is stored as its message, so the final check shows it instead of a bare
        // mismatch.
        seen[t] = result ? result.value() : Value(result.error().message);
        // The thread stops at the first wrong answer so that answer stays in seen for the check
        // after join.
        if (seen[t] != Value(6)) return;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const Value& value : seen) EXPECT_EQ(value, Value(6));
}

// Only ASCII letters are upper-cased. Quotes, backslashes, newlines and the two-byte é pass
// through unchanged, and the empty input stays empty.
TEST(PluginApply, ExampleUpperCapitalisesAndKeepsEscapes) {
  const WasmMarkerModule module = load(fixture_wasm("examples/plugins/upper.wat"));
  EXPECT_EQ(module.markers(), std::vector<std::string>{"upper"});
  for (const auto& [in, out] :
       std::vector<std::pair<std::string, std::string>>{{"hi", "HI"},
                                                        {"a\"b\\n\n", "A\"B\\N\n"},
                                                        {"été", "éTé"},
                                                        {"", ""},
                                                        // Larger than the initial memory: kirv_alloc grows it.
                                                        {std::string(100000, 'x'), std::string(100000, 'X')}}) {
    auto result = module.apply("upper", {}, Value(in));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result.value(), Value(out)) << in;
  }
}

// --- the input bytes ---------------------------------------------------------

struct InputCase {
  // The case's name; it goes to test_support::CaseName.
  const char* name;
  // The marker arguments, which appear verbatim in the "args" array.
  std::vector<std::string> args;
  // The value to send. The expected strings show how each kind is rendered to text.
  Value value;
  std::string expected;  // the whole input the module receives
};

// NaN has no JSON form; the case below expects it to arrive as "null".
Value nan_value() { return Value(std::numeric_limits<double>::quiet_NaN()); }

const std::vector<InputCase>& input_cases() {
  static const std::vector<InputCase> cases = {
      {"text_as_is", {}, Value("hi"), R"({"args":[],"marker":"echo","value":"hi"})"},
      {"escapes_differ_from_canonical_json",
       {"a\"b", "c\\d"},
       Value("x\b\t\n\f\r\x01\x1f\x7f é"),
       R"({"args":["a\"b","c\\d"],"marker":"echo","value":"x\b\t\n\f\r\u0001\u001f)"
       "\x7f"
       R"( é"})"},
      {"integer_as_its_json", {}, Value(5), R"({"args":[],"marker":"echo","value":"5"})"},
      {"null_for_a_key_without_value", {}, Value(Null{}), R"({"args":[],"marker":"echo","value":"null"})"},
      {"bool", {}, Value(false), R"({"args":[],"marker":"echo","value":"false"})"},
      {"integral_float_keeps_its_point", {}, Value(1.0), R"({"args":[],"marker":"echo","value":"1.0"})"},
      {"large_float_with_exponent", {}, Value(1e16), R"({"args":[],"marker":"echo","value":"1e16"})"},
      {"nan_as_null", {}, nan_value(), R"({"args":[],"marker":"echo","value":"null"})"},
      {"secret_never_leaves", {}, Value(Secret{"hunter2"}), R"({"args":[],"marker":"echo","value":"[SECRET]"})"},
      {"list_escaped_twice",
       {},
       Value(Array{Value(1), Value("a\b"), Value(Secret{"s"})}),
       R"({"args":[],"marker":"echo","value":"[1,\"a\\b\",\"[SECRET]\"]"})"},
      {"object_members_in_their_own_order",
       {"x"},
       Value(make_object({{"z", Value(1)}, {"a", Value(Array{Value(true), Value(Null{})})}})),
       R"({"args":["x"],"marker":"echo","value":"{\"z\":1,\"a\":[true,null]}"})"},
  };
  return cases;
}

class ApplyInput : public testing::TestWithParam<InputCase> {};

TEST_P(ApplyInput, ReachesTheModuleExactly) {
  // Loaded once and shared by all cases. The echo fixture answers with the whole input it received
  // as a string, so comparing the result compares the exact bytes sent.
  static const WasmMarkerModule echo = load(fixture_wasm("echo"));
  auto result = echo.apply("echo", GetParam().args, GetParam().value);
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result.value(), Value(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Values, ApplyInput, testing::ValuesIn(input_cases()), test_support::CaseName());

// --- one application never sees another's instance ---------------------------

// The scribble fixture's answer when it finds the instance as instantiation
// left it: memory bytes, a global, a table slot and two passive segments.
const Value PRISTINE("1111111");

// Turns a failure into a Value holding its message, so one EXPECT_EQ covers both outcomes.
Value apply_or_message(const WasmMarkerModule& module, const char* marker, const std::string& text) {
  auto result = module.apply(marker, {}, Value(text));
  return result ? result.value() : Value(result.error().message);
}

TEST(PluginReuse, EachApplicationFindsTheInstanceAsInstantiated) {
  const WasmMarkerModule module = load(fixture_wasm("scribble"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(apply_or_message(module, "scribble", "x"), PRISTINE) << i;
}

// The case's name; it goes to test_support::CaseName.
struct InterruptedCase {
  const char* name;
  // The input text that makes the scribble fixture fail in this way.
  const char* value;
  // The exact message that failure gives.
  const char* message;
};

const InterruptedCase INTERRUPTED_CASES[] = {
    {"trap", "t", "kirv_apply failed: unreachable executed"},
    {"out_of_fuel", "f", "kirv_apply failed: out of fuel (10000000 instructions)"},
};

class PluginReuseAfterFailure : public testing::TestWithParam<InterruptedCase> {};

// A clean run, then the interrupted one, then two more clean runs. This checks that whatever the
// failed application wrote before stopping never reaches a later one.
TEST_P(PluginReuseAfterFailure, NextApplicationIsClean) {
  const WasmMarkerModule module = load(fixture_wasm("scribble"));
  EXPECT_EQ(apply_or_message(module, "scribble", "x"), PRISTINE);
  EXPECT_EQ(apply_or_message(module, "scribble", GetParam().value), Value(GetParam().message));
  EXPECT_EQ(apply_or_message(module, "scribble", "x"), PRISTINE);
  EXPECT_EQ(apply_or_message(module, "scribble", "x"), PRISTINE);
}

INSTANTIATE_TEST_SUITE_P(Failures, PluginReuseAfterFailure, testing::ValuesIn(INTERRUPTED_CASES),
                         test_support::CaseName());

TEST(PluginReuse, ConcurrentApplicationsNeverShareAnInstance) {
  const WasmMarkerModule module = load(fixture_wasm("scribble"));
  std::vector<std::thread> threads;
  // Starting each slot at PRISTINE lets the loop condition pass on the first iteration.
  std::vector<Value> seen(4, PRISTINE);
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      // Up to 50 applications per thread, stopping at the first answer that is not PRISTINE, which
      // then stays in seen.
      for (int i = 0; i < 50 && seen[t] == PRISTINE; ++i) seen[t] = apply_or_message(module, "scribble", "x");
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const Value& value : seen) EXPECT_EQ(value, PRISTINE);
}

// The 11-byte output {"value":0} sits at 4096, so its digit is at 4096 + 9 = 4105. The body
// overwrites that digit with '0' plus the page count it finds. A fresh one-page memory therefore
// answers 1, and a carried-over grown memory would answer 2.
TEST(PluginReuse, GrownMemoryIsNotCarriedOver) {
  // Answers the page count it finds, then grows by one page and writes
  // into it.
  PluginParts parts;
  parts.output = R"({"value":0})";
  parts.apply_func = apply_body(
      "(i32.store8 (i32.const 4105) (i32.add (i32.const 48) (memory.size)))"
      "(drop (memory.grow (i32.const 1)))"
      "(i32.store8 (i32.const 65536) (i32.const 1))" +
      packed(4096, 11));
  const WasmMarkerModule module = load(wasm_from_wat(plugin_wat(parts)));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(apply_or_message(module, "m", "x"), Value(1)) << i;
}

struct StartFuelCase {
  const char* name;
  int start_iterations;
  // The answer expected from each of the two applications.
  Value expected;
};

// kirv_apply spins 700000 times, a little over half the fuel; so does the
// start function unless it is told to spin 0 times.
const StartFuelCase START_FUEL_CASES[] = {
    {"apply_alone_fits", 0, Value(1)},
    {"start_and_apply_share_the_fuel", 700000, Value("kirv_apply failed: out of fuel (10000000 instructions)")},
};

class PluginReuseFuel : public testing::TestWithParam<StartFuelCase> {};

// The limit is 10000000 instructions per application. The start function runs with each fresh
// instance, so its spinning is charged again every time, not just once.
TEST_P(PluginReuseFuel, StartFunctionIsChargedToEveryApplication) {
  PluginParts parts;
  // Spins 700000 times, then points at the 11-byte {"value":1} at 4096.
  parts.apply_func = apply_body("(call $spin (i32.const 700000))" + packed(4096, 11));
  // $start spins start_iterations times. With 0 it costs almost nothing; with 700000 it pushes
  // start plus apply past the fuel.
  parts.extra =
      "(func $spin (param $n i32) (block $done (loop $l (br_if $done (i32.eqz (local.get $n)))"
      "  (local.set $n (i32.sub (local.get $n) (i32.const 1))) (br $l))))"
      "(func $start (call $spin (i32.const " +
      std::to_string(GetParam().start_iterations) + ")))(start $start)";
  const WasmMarkerModule module = load(wasm_from_wat(plugin_wat(parts)));
  // Running twice shows the charge is the same for every application, not only the first.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(apply_or_message(module, "m", "x"), GetParam().expected) << i;
}

INSTANTIATE_TEST_SUITE_P(Starts, PluginReuseFuel, testing::ValuesIn(START_FUEL_CASES), test_support::CaseName());

}  // namespace
}  // namespace kirv
