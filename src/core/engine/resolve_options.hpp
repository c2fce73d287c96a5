// The options a resolution runs under: the host's settings, and what a
// resolution hands down to the documents it resolves in turn (included
// documents, active packages). A host sets the first only.
#pragma once

#include <cstddef>
#include <memory>

#include "kirv/value.hpp"

namespace kirv {

struct ResolutionBudget;
struct WasmMarkerRuntime;

namespace engine {

struct ResolveOptions : Options {
  ResolveOptions() = default;
  explicit ResolveOptions(const Options& settings) : Options(settings) {}

  // Include levels between this document and the one the host resolves.
  std::size_t include_depth = 0;
  // The plug-ins of the packages in force.
  std::shared_ptr<const WasmMarkerRuntime> wasm_runtime;
  // What one resolution and its nested ones have read and produced; set by
  // the outermost resolution and shared by the copies.
  std::shared_ptr<ResolutionBudget> budget;
};

// Resolves a document met while resolving another, under that one's state:
// its budget, plug-ins and include depth. Taken by value: every caller hands
// over options made for this one call.
void resolve(ParseResult& document, ResolveOptions options);

}  // namespace engine
}  // namespace kirv
