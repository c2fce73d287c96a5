// The registry of one resolution's plug-ins and the dispatch of a marker to
// the module that registered it.
#include <algorithm>
#include <iterator>

#include "kirv/plugin.hpp"

namespace kirv {

bool is_reserved_marker(std::string_view name) {
  return std::find(std::begin(RESERVED_MARKER_NAMES), std::end(RESERVED_MARKER_NAMES), name) !=
         std::end(RESERVED_MARKER_NAMES);
}

Status WasmMarkerRuntime::register_module(WasmMarkerModule module) {
  const std::size_t index = modules.size();
  const std::vector<std::string>& names = module.markers();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (marker_map.insert({names[i], index}).second) continue;
    // Taken (perhaps earlier in this very list): undo this module's names.
    for (std::size_t j = 0; j < i; ++j) marker_map.erase(names[j]);
    return Failure{"marker '" + names[i] + "' already registered by another module"};
  }
  modules.push_back(std::move(module));
  return {};
}

Result<Value> WasmMarkerRuntime::apply(std::string_view marker, const std::vector<std::string>& args,
                                       const Value& value, std::chrono::nanoseconds run_time) const {
  auto found = marker_map.find(marker);
  if (found == marker_map.end()) return Failure{"no WASM module provides marker '" + std::string(marker) + "'"};
  return modules[found->second].apply(marker, args, value, run_time);
}

}  // namespace kirv
