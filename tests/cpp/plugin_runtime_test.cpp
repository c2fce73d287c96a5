// The registry of one resolution's plug-ins: first come, first served, and
// a module with any taken name is refused whole.
#include <gtest/gtest.h>

#include <string>

#include "kirv/plugin.hpp"
#include "plugin_wat.hpp"

namespace kirv {
namespace {

using test_support::plugin_wat;
using test_support::PluginParts;
using test_support::wasm_from_wat;

// A module listing `markers` whose every application answers `answer`.
WasmMarkerModule module_with(const std::string& markers, const std::string& answer) {
  // The default parts supply the memory, kirv_alloc and both exports; only the marker list and the
  // output JSON change here.
  PluginParts parts;
  parts.markers = markers;
  // With answer "first" the output is {"value":"first"}, which outcome reads back as the string
  // first.
  parts.output = R"({"value":")" + answer + R"("})";
  // The text is compiled with validation on, so a malformed module reaches from_bytes as empty
  // bytes and fails with a message.
  auto module = WasmMarkerModule::from_bytes(wasm_from_wat(plugin_wat(parts)));
  EXPECT_TRUE(module) << module.error().message;
  return std::move(module.value());
}

// Success and failure are folded into one string, so each test can compare either with EXPECT_EQ.
std::string outcome(const WasmMarkerRuntime& runtime, const std::string& marker) {
  auto result = runtime.apply(marker, {}, Value("x"));
  return result ? result.value().as_string() : result.error().message;
}

TEST(PluginRuntime, DispatchesToTheModuleThatRegisteredTheName) {
  WasmMarkerRuntime runtime;
  ASSERT_TRUE(runtime.register_module(module_with(R"(["a","shared"])", "first")));
  ASSERT_TRUE(runtime.register_module(module_with(R"(["b"])", "second")));
  EXPECT_EQ(outcome(runtime, "a"), "first");
  // "shared" resolves to the first module registered, the one that listed it.
  EXPECT_EQ(outcome(runtime, "shared"), "first");
  EXPECT_EQ(outcome(runtime, "b"), "second");
  // A marker no module lists fails at apply time with this message rather than at registration.
  EXPECT_EQ(outcome(runtime, "q"), "no WASM module provides marker 'q'");
}

TEST(PluginRuntime, ModuleWithATakenNameIsRefusedWhole) {
  WasmMarkerRuntime runtime;
  ASSERT_TRUE(runtime.register_module(module_with(R"(["x"])", "first")));
  // "y" and "z" are free, yet the whole module is refused because "x" is taken.
  auto refused = runtime.register_module(module_with(R"(["y","x","z"])", "second"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "marker 'x' already registered by another module");
  // One module and no new names show that nothing of the refused module was registered, not even
  // the names listed before the clash.
  EXPECT_EQ(runtime.modules.size(), 1u);
  EXPECT_EQ(outcome(runtime, "x"), "first");
  EXPECT_FALSE(runtime.provides("y"));
  EXPECT_FALSE(runtime.provides("z"));
}

TEST(PluginRuntime, NameListedTwiceByOneModuleIsRefused) {
  WasmMarkerRuntime runtime;
  // A name repeated within one module's own list is refused with the same message as a clash with
  // another module.
  auto refused = runtime.register_module(module_with(R"(["a","b","a"])", "one"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "marker 'a' already registered by another module");
  EXPECT_TRUE(runtime.modules.empty());
  EXPECT_TRUE(runtime.marker_map.empty());
  // The refused names stay free for a later module.
  ASSERT_TRUE(runtime.register_module(module_with(R"(["a"])", "later")));
  EXPECT_EQ(outcome(runtime, "a"), "later");
}

TEST(PluginRuntime, OnlyTheBuiltInNamesAreReserved) {
  // Exactly 27 built-in names are reserved, and common words such as sum or upper stay available
  // to plug-ins.
  EXPECT_EQ(std::size(RESERVED_MARKER_NAMES), 27u);
  for (std::string_view name : RESERVED_MARKER_NAMES) EXPECT_TRUE(is_reserved_marker(name)) << name;
  for (std::string_view name : {"inherit", "replace", "sort", "sum", "Env", "upper"}) {
    EXPECT_FALSE(is_reserved_marker(name)) << name;
  }
}

}  // namespace
}  // namespace kirv
