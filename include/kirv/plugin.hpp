// Markers from WebAssembly plug-ins. A plug-in runs in an interpreter with
// no imports, under a fuel budget, in an instance as fresh as a new one for
// every call; the interpreter stays behind this header.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kirv/result.hpp"
#include "kirv/value.hpp"

namespace kirv {

inline constexpr std::size_t MAX_WASM_MODULE_BYTES = 2 * 1024 * 1024;
// Work one load or one application may do, in interpreter instructions.
inline constexpr std::uint64_t WASM_FUEL = 10'000'000;
// Fuel counts a bulk memory instruction as one, yet memory.fill over the
// whole memory in a loop would run for hours within it; this wall-clock
// bound ends such a run. Honest work within the fuel takes a small
// fraction of it.
inline constexpr std::chrono::milliseconds MAX_PLUGIN_RUN_TIME{1000};
// Every load and application of one resolution (its packages, its keys and
// the documents it reads) shares this much run time; without it a document
// could pay the per-call bound once for each of its keys.
inline constexpr std::chrono::milliseconds MAX_PLUGIN_RUN_TIME_PER_RESOLUTION{1000};
// Both directions: the input the host writes and the texts a module returns.
inline constexpr std::size_t MAX_PLUGIN_MESSAGE_BYTES = 256 * 1024;
// Every instance starts afresh, so without a cap each call could take the
// 4 GiB a 32-bit memory allows; memory.grow past it fails.
inline constexpr std::uint64_t MAX_PLUGIN_MEMORY_BYTES = 64 * 1024 * 1024;
// Tables hold references; the same reasoning as for memory, for all of a
// module's tables together.
inline constexpr std::uint64_t MAX_PLUGIN_TABLE_ELEMENTS = 64 * 1024;

// The built-in marker names, which are never handed to a plug-in.
inline constexpr std::string_view RESERVED_MARKER_NAMES[] = {
    "spam",   "include",  "import", "env",     "random", "ref",     "i18n",   "calc",     "alias",
    "secret", "unique",   "geo",    "split",   "join",   "default", "clamp",  "round",    "map",
    "format", "fallback", "once",   "version", "watch",  "prompt",  "vision", "template", "audio"};
bool is_reserved_marker(std::string_view name);

// One loaded plug-in: its validated, compiled code and the marker names it
// reported. Immutable once loaded but for the idle instances it keeps;
// applications from several threads are independent.
class WasmMarkerModule {
 public:
  // Validates and compiles the module, runs it once to learn its markers;
  // run_time bounds that run (below MAX_PLUGIN_RUN_TIME when a caller has
  // less left).
  static Result<WasmMarkerModule> from_bytes(std::string_view bytes,
                                             std::chrono::nanoseconds run_time = MAX_PLUGIN_RUN_TIME);

  WasmMarkerModule(WasmMarkerModule&&) noexcept;
  WasmMarkerModule& operator=(WasmMarkerModule&&) noexcept;
  ~WasmMarkerModule();

  const std::vector<std::string>& markers() const { return markers_; }

  // Runs kirv_apply for marker in an instance of the module in the state it
  // had right after instantiation (a new one, or one an earlier application
  // used, restored), for at most run_time.
  Result<Value> apply(std::string_view marker, const std::vector<std::string>& args, const Value& value,
                      std::chrono::nanoseconds run_time = MAX_PLUGIN_RUN_TIME) const;

  // The interpreter's form of the module, defined by the host.
  struct Compiled;

 private:
  WasmMarkerModule(std::unique_ptr<const Compiled> compiled, std::vector<std::string> markers);

  std::unique_ptr<const Compiled> compiled_;
  std::vector<std::string> markers_;
};

// The plug-ins of one resolution; read-only once the packages are loaded.
struct WasmMarkerRuntime {
  std::vector<WasmMarkerModule> modules;
  // Marker name to the index in `modules` of the module that provides it.
  KeyMap<std::size_t> marker_map;

  // Adds the module unless one of its names is taken (by an earlier module
  // or twice in its own list), in which case nothing changes.
  Status register_module(WasmMarkerModule module);

  bool provides(std::string_view marker) const { return marker_map.find_value(marker) != nullptr; }

  // Applies marker with the module that registered it.
  Result<Value> apply(std::string_view marker, const std::vector<std::string>& args, const Value& value,
                      std::chrono::nanoseconds run_time = MAX_PLUGIN_RUN_TIME) const;
};

}  // namespace kirv
