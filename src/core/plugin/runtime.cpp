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
    if (marker_map.find_value(names[i]) == nullptr) {
      marker_map.append_new(names[i], index);
      continue;
    }
    // Taken (perhaps earlier in this very list): undo this module's names.
    marker_map.retain_if([index](const auto& entry) { return entry.second != index; });
    return Failure{"marker '" + names[i] + "' already registered by another module"};
  }
  modules.push_back(std::move(module));
  return {};
}

Result<Value> WasmMarkerRuntime::apply(std::string_view marker, const std::vector<std::string>& args,
                                       const Value& value, std::chrono::nanoseconds run_time) const {
  const std::size_t* found = marker_map.find_value(marker);
  if (found == nullptr) return Failure{"no WASM module provides marker '" + std::string(marker) + "'"};
  return modules[*found].apply(marker, args, value, run_time);
}

}  // namespace kirv
