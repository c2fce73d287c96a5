// The plug-in step: built-in names are never handed to a plug-in, and at
// most one plug-in marker runs per chain.
#include <algorithm>

#include "engine/budget.hpp"
#include "engine/chain.hpp"
#include "kirv/plugin.hpp"
#include "plugin/protocol.hpp"

namespace kirv::engine {

void apply_plugin(const KeyContext& k) {
  const WasmMarkerRuntime& runtime = *k.options().wasm_runtime;
  const std::vector<std::string>& chain = k.meta.markers;
  auto marker = std::find_if(chain.begin(), chain.end(), [&](const std::string& entry) {
    return !is_reserved_marker(entry) && runtime.provides(entry);
  });
  if (marker == chain.end()) return;
  const std::vector<std::string> args(marker + 1, chain.end());
  // The secret itself never leaves the engine.
  const Value hidden("[SECRET]");
  const Value& current = k.slot.kind() == Value::Kind::Secret ? hidden : k.slot;
  auto result = run_plugin(
      k.options().budget.get(),
      [&](std::chrono::nanoseconds left) { return runtime.apply(*marker, args, current, left); },
      [] { return Result<Value>(Failure{plugin::resolution_run_time_spent()}); });
  k.store(result ? std::move(result.value()) : Value("WASM_ERR: " + result.error().message));
}

}  // namespace kirv::engine
