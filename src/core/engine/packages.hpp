// The packages a document's !use lines bring: shared documents, and
// plug-ins registered with the resolution's runtime.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/resolve_options.hpp"
#include "kirv/plugin.hpp"
#include "kirv/value.hpp"

namespace kirv {

inline constexpr std::string_view PACKAGE_MANIFEST = "kirv-pkg.kirv";
inline constexpr std::string_view DEFAULT_PACKAGE_DOCUMENT = "src/main.kirv";
inline constexpr std::string_view DEFAULT_PACKAGE_MODULE = "src/main.wasm";
// What the alias of an active package document receives when packages
// using each other have nested as deep as the include limit allows.
inline constexpr std::string_view PACKAGE_NESTING_ERROR =
    "NESTING_ERR: package nesting exceeds the include depth limit";

// What a manifest says: the package kind and the paths of its entry files
// (empty when the manifest names none).
struct PackageManifest {
  bool plugin = false;
  std::string module_path;
  std::string document_path;
};
PackageManifest read_package_manifest(std::string_view text);

// Loads the packages named by `uses`, in order, from the packages directory
// of options: text packages become entries of the returned map under their
// alias; plug-in packages register their modules in runtime, or map their
// alias to a "WASM_ERR: ..." text when the module is refused. Packages that
// cannot be found or read are skipped. Every package path stays inside the
// packages directory.
Object load_packages(const std::vector<UseDirective>& uses, const engine::ResolveOptions& options,
                     WasmMarkerRuntime& runtime);

}  // namespace kirv
