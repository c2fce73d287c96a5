// Loading a plug-in: every way from_bytes refuses a module, each case
// named after the fault it shows.
#include <gtest/gtest.h>

#include <string>

#include "kirv/plugin.hpp"
#include "plugin_wat.hpp"

namespace kirv {
namespace {

using test_support::export_func;
using test_support::MessageCase;
using test_support::packed;
using test_support::plugin_wat;
using test_support::PluginParts;
using test_support::wasm_from_wat;
using test_support::with;

// Gives "loaded" on success, so cases that should load are compared the same way as error
// messages.
std::string load_error(const std::string& bytes) {
  auto module = WasmMarkerModule::from_bytes(bytes);
  return module ? "loaded" : module.error().message;
}

// Wraps a body as a kirv_markers export of type () -> (i64).
std::string markers_returning(const std::string& body) { return export_func("kirv_markers", "(result i64)", body); }

// Each case alters one part of an otherwise loadable module. The first group shows any import is
// refused, including the memory itself. The rest cover resource caps, locals, the kirv_markers
// export and what its answer may be. A false flag means the case gives only the start of its
// message.
const MessageCase LOAD_CASES[] = {
    {"import_of_a_function", with([](PluginParts& p) { p.imports = R"((import "env" "f" (func)))"; }),
     R"(WASM instantiation error: unknown import "env"."f" (plug-ins receive no imports))"},
    {"import_of_a_global", with([](PluginParts& p) { p.imports = R"((import "env" "g" (global i32)))"; }),
     "WASM instantiation error: unknown import", false},
    {"import_of_a_table", with([](PluginParts& p) { p.imports = R"((import "env" "t" (table 1 funcref)))"; }),
     "WASM instantiation error: unknown import", false},
    {"import_of_the_memory", with([](PluginParts& p) {
       // The memory is imported instead of defined, and it is refused like any other import.
       p.memory = R"((import "env" "memory" (memory 1)))";
       p.markers_func = markers_returning("(i64.const 5)");
     }),
     R"(WASM instantiation error: unknown import "env"."memory" (plug-ins receive no imports))"},
    {"trap_in_start_function", with([](PluginParts& p) { p.extra = "(func $s unreachable) (start $s)"; }),
     "WASM instantiation error: unreachable executed"},
    {"endless_start_function", with([](PluginParts& p) { p.extra = "(func $s (loop $l (br $l))) (start $s)"; }),
     "WASM instantiation error: out of fuel (10000000 instructions)"},
    {"memory_over_the_cap", with([](PluginParts& p) { p.memory = R"((memory (export "memory") 1025))"; }),
     "WASM instantiation error: memory of 1025 pages exceeds the limit of 1024 pages"},
    {"table_over_the_cap", with([](PluginParts& p) { p.extra = "(table 65537 funcref)"; }),
     "WASM instantiation error: table of 65537 elements exceeds the limit of 65536 elements"},
    {"tables_over_the_cap_together",
     with([](PluginParts& p) { p.extra = "(table 40000 funcref) (table 30000 funcref)"; }),
     "WASM instantiation error: tables of 70000 elements in all exceed the limit of 65536 elements"},
    {"function_with_too_many_locals", with([](PluginParts& p) {
       std::string locals;
       // 2049 locals is one more than the 2048 allowed.
       for (int i = 0; i < 2049; ++i) locals += " i32";
       p.extra = "(func (local" + locals + "))";
     }),
     "WASM compile error: function 3 declares 2049 locals (max 2048)"},
    {"function_with_as_many_locals_as_allowed", with([](PluginParts& p) {
       std::string locals;
       for (int i = 0; i < 2048; ++i) locals += " i32";
       // The i64 parameter does not count toward the limit: with exactly 2048 declared locals the
       // module still loads.
       p.extra = "(func (param i64) (local" + locals + "))";
     }),
     "loaded"},
    {"no_markers_export", with([](PluginParts& p) { p.markers_func = "-"; }),
     R"(missing kirv_markers export: no export named "kirv_markers")"},
    {"markers_export_with_parameters", with([](PluginParts& p) {
       // kirv_markers must take no parameters; this one takes an i32.
       p.markers_func = export_func("kirv_markers", "(param i32) (result i64)", "(i64.const 5)");
     }),
     R"(missing kirv_markers export: export "kirv_markers" has type (i32) -> (i64), expected () -> (i64))"},
    {"markers_export_is_a_global",
     with([](PluginParts& p) { p.markers_func = R"((global (export "kirv_markers") i64 (i64.const 5)))"; }),
     R"(missing kirv_markers export: export "kirv_markers" is a global, expected a func)"},
    {"markers_call_traps", with([](PluginParts& p) { p.markers_func = markers_returning("unreachable"); }),
     "kirv_markers() call failed: unreachable executed"},
    {"markers_call_never_ends",
     with([](PluginParts& p) { p.markers_func = markers_returning("(loop $l (br $l)) (i64.const 5)"); }),
     "kirv_markers() call failed: out of fuel (10000000 instructions)"},
    {"markers_length_zero", with([](PluginParts& p) { p.markers_func = markers_returning(packed(0, 0)); }),
     "kirv_markers() returned invalid length"},
    {"markers_length_over_the_limit",
     with([](PluginParts& p) { p.markers_func = markers_returning(packed(0, 262145)); }),
     "kirv_markers() returned invalid length"},
    {"no_memory_export", with([](PluginParts& p) {
       // A memory exists but is not exported, which is refused.
       p.memory = "(memory 1)";
       p.markers_func = markers_returning("(i64.const 5)");
     }),
     "WASM module missing memory export"},
    {"markers_beyond_memory", with([](PluginParts& p) { p.markers_func = markers_returning(packed(65530, 7)); }),
     "kirv_markers() returned out-of-bounds pointer"},
    {"markers_pointer_wraps_32_bits",
     with([](PluginParts& p) { p.markers_func = markers_returning(packed(0xFFFFFFFFu, 2)); }),
     "kirv_markers() returned out-of-bounds pointer"},
    {"markers_not_utf8", with([](PluginParts& p) { p.markers = "[\"\xff\"]"; }),
     "kirv_markers() returned invalid UTF-8"},
    {"markers_not_json", with([](PluginParts& p) { p.markers = "[\"m\""; }),
     "kirv_markers() returned invalid JSON: ", false},
    {"markers_not_an_array", with([](PluginParts& p) { p.markers = R"({"m":1})"; }),
     "kirv_markers() returned invalid JSON: expected an array of strings"},
    {"markers_not_strings", with([](PluginParts& p) { p.markers = R"(["m",1])"; }),
     "kirv_markers() returned invalid JSON: expected an array of strings"},
    {"markers_empty_list", with([](PluginParts& p) { p.markers = "[]"; }), "kirv_markers() returned empty list"},
};

class LoadFailure : public testing::TestWithParam<MessageCase> {};

TEST_P(LoadFailure, GivesItsMessage) {
  const MessageCase& c = GetParam();
  const std::string bytes = wasm_from_wat(plugin_wat(c.parts));
  // An empty result means the WAT did not assemble. The WAT is printed so the fault shows up here
  // and not as a confusing load message.
  ASSERT_FALSE(bytes.empty()) << plugin_wat(c.parts);
  const std::string message = load_error(bytes);
  EXPECT_TRUE(message_matches(c, message)) << message;
}

INSTANTIATE_TEST_SUITE_P(Modules, LoadFailure, testing::ValuesIn(LOAD_CASES), test_support::CaseName());

TEST(PluginLoad, RefusesBytesThatAreNoModule) {
  EXPECT_TRUE(load_error("not a module").starts_with("WASM compile error: ")) << load_error("not a module");
  // Well-formed, but i32.add finds nothing on the stack.
  const std::string invalid = wasm_from_wat("(module (func (result i32) i32.add))", false);
  ASSERT_FALSE(invalid.empty());
  EXPECT_TRUE(load_error(invalid).starts_with("WASM compile error: ")) << load_error(invalid);
}

// The interpreter reserves room for the declared data count before it reads
// a segment: a count no data section could hold is refused first, and a
// module whose count matches its segments still loads.
TEST(PluginLoad, DataCountIsBoundByTheDataSection) {
  using namespace std::string_literals;
  // The WebAssembly binary header: the magic bytes and version 1.
  const std::string header = "\0asm\x01\0\0\0"s;
  // A data count section (id 0x0c) holding the huge count in the message, with no data section
  // after it, so zero data bytes are available.
  EXPECT_EQ(load_error(header + "\x0c\x05\xff\xff\xff\xff\x0f"s),
            "WASM compile error: data count 4294967295 is more than a data section of 0 bytes can hold");
  // Two passive segments of one byte take six bytes with their count.
  EXPECT_EQ(load_error(header + "\x0c\x01\x04"s + "\x0b\x06\x02\x01\x01x\x01y"s),
            "WASM compile error: data count 4 is more than a data section of 6 bytes can hold");
  PluginParts parts;
  // data.drop needs a data count section, so the assembler emits one whose count, 2, matches the
  // two segments.
  parts.extra = R"((data $a "abc") (data $b "de") (func data.drop $a data.drop $b))";
  const std::string with_count = wasm_from_wat(plugin_wat(parts));
  // Confirms the count section is really present, so the load below tests a matching count.
  ASSERT_NE(with_count.find("\x0c\x01"s), std::string::npos);
  EXPECT_EQ(load_error(with_count), "loaded");
}

// The limit is 2097152 bytes. One byte more is refused on size alone. Exactly the limit passes
// that check and then fails to compile, because zeros are no module.
TEST(PluginLoad, SizeLimitIsInclusive) {
  // Size is checked before anything else, so the content does not matter.
  EXPECT_EQ(load_error(std::string(MAX_WASM_MODULE_BYTES + 1, '\0')),
            "WASM module too large (2097153 bytes, max 2097152)");
  EXPECT_TRUE(load_error(std::string(MAX_WASM_MODULE_BYTES, '\0')).starts_with("WASM compile error: "));
}

TEST(PluginLoad, ReportsMarkersAsListed) {
  PluginParts parts;
  // The leading space and non-ASCII letters are kept, and so is the order.
  parts.markers = R"([" Upper","slug","ünï"])";
  auto module = WasmMarkerModule::from_bytes(wasm_from_wat(plugin_wat(parts)));
  ASSERT_TRUE(module) << module.error().message;
  EXPECT_EQ(module.value().markers(), (std::vector<std::string>{" Upper", "slug", "ünï"}));
}

// The alloc and apply exports are not needed at load; their absence only fails at apply time.
TEST(PluginLoad, ModuleWithoutApplyExportsLoads) {
  PluginParts parts;
  parts.alloc_func = "-";
  parts.apply_func = "-";
  EXPECT_EQ(load_error(wasm_from_wat(plugin_wat(parts))), "loaded");
}

}  // namespace
}  // namespace kirv
