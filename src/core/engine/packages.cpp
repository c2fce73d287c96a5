// load_packages: the !use packages of one document, from its packages
// directory. Package references and manifest paths are confined to that
// directory the way includes are confined to the base directory, symbolic
// links included; otherwise "@../../x" or a manifest line naming
// /etc/passwd would put any file of the machine into the result.
#include "engine/packages.hpp"

#include <filesystem>
#include <system_error>

#include "engine/budget.hpp"
#include "engine/confinement.hpp"
#include "engine/includes.hpp"
#include "plugin/protocol.hpp"

namespace kirv {
namespace {

namespace fs = std::filesystem;

std::string packages_directory(const Options& options) {
  return (fs::path(options.base_path_or_default()) / options.packages_dir_or_default()).string();
}

// A path inside the package, as written relative to the packages
// directory; a rooted one stays rooted, so confinement refuses it.
std::string in_package(const UseDirective& use, std::string_view path) {
  return (fs::path(use.package) / path).string();
}

// The size of the regular file at `written`, when it is one inside the
// packages directory; anything else (a FIFO, say) would not be read.
std::optional<std::uintmax_t> regular_file_size(const std::string& written, const engine::ResolveOptions& at_packages) {
  auto confined = jail_path(at_packages.base_path_or_default(), written);
  if (!confined) return std::nullopt;
  std::error_code error;
  if (!fs::is_regular_file(confined.value(), error)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(confined.value(), error);
  if (error) return std::nullopt;
  return size;
}

void load_plugin(const UseDirective& use, const PackageManifest& manifest, const engine::ResolveOptions& at_packages,
                 WasmMarkerRuntime& runtime, Object& packages) {
  const std::string path =
      in_package(use, manifest.module_path.empty() ? DEFAULT_PACKAGE_MODULE : std::string_view(manifest.module_path));
  auto size = regular_file_size(path, at_packages);
  if (!size) return;
  auto refuse = [&](const std::string& message) { packages.set(use.alias, Value("WASM_ERR: " + message)); };
  // Refused without reading it: the module might be any size.
  if (*size > MAX_WASM_MODULE_BYTES) return refuse(plugin::module_too_large(*size));
  auto file = engine::read_confined(path, at_packages, engine::FileKind::Bytes);
  if (!file) return;
  auto module = engine::run_plugin(
      at_packages.budget.get(),
      [&](std::chrono::nanoseconds left) { return WasmMarkerModule::from_bytes(file.value().text, left); },
      [] { return Result<WasmMarkerModule>(Failure{plugin::resolution_run_time_spent()}); });
  if (!module) return refuse(module.error().message);
  auto registered = runtime.register_module(std::move(module.value()));
  if (!registered) refuse(registered.error().message);
}

void load_text(const UseDirective& use, const PackageManifest& manifest, const engine::ResolveOptions& options,
               const engine::ResolveOptions& at_packages, Object& packages) {
  const std::string path = in_package(
      use, manifest.document_path.empty() ? DEFAULT_PACKAGE_DOCUMENT : std::string_view(manifest.document_path));
  if (!regular_file_size(path, at_packages)) return;
  auto read = engine::read_document(path, at_packages);
  if (!read) return;
  ParseResult& document = read.value().document;
  if (document.active) {
    // Packages may use each other in a cycle; each level resolves one
    // include level deeper, and the include limit ends it.
    if (engine::include_depth_reached(options)) {
      packages.set(use.alias, Value(PACKAGE_NESTING_ERROR));
      return;
    }
    engine::resolve(document, engine::nested_options(options, read.value().confined));
  }
  packages.set(use.alias, std::move(document.root));
}

}  // namespace

Object load_packages(const std::vector<UseDirective>& uses, const engine::ResolveOptions& options,
                     WasmMarkerRuntime& runtime) {
  Object packages;
  if (uses.empty()) return packages;
  engine::ResolveOptions at_packages = options;
  at_packages.base_path = packages_directory(options);
  for (const UseDirective& use : uses) {
    PackageManifest manifest;
    const std::string manifest_path = in_package(use, PACKAGE_MANIFEST);
    if (regular_file_size(manifest_path, at_packages)) {
      if (auto text = engine::read_confined(manifest_path, at_packages))
        manifest = read_package_manifest(text.value().text);
    }
    if (manifest.plugin) {
      load_plugin(use, manifest, at_packages, runtime, packages);
    } else {
      load_text(use, manifest, options, at_packages, packages);
    }
  }
  return packages;
}

}  // namespace kirv
