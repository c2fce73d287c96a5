// The package manifest: plain lines of "keyword value", not a KIRV
// document.
#include "engine/packages.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

bool names_module(std::string_view path) { return path.ends_with(".wasm"); }

}  // namespace

PackageManifest read_package_manifest(std::string_view text) {
  PackageManifest manifest;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = unicode::trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line == "type markers") {
      manifest.plugin = true;
      continue;
    }
    // Exactly one space after the keyword; the value may pad itself.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    const std::string_view keyword = line.substr(0, space);
    const std::string_view path = unicode::trim(line.substr(space + 1));
    if (path.empty()) continue;
    const bool main = keyword == "main";
    if (main && names_module(path)) manifest.plugin = true;
    if (manifest.module_path.empty() && (keyword == "wasm" || (main && names_module(path)))) {
      manifest.module_path = path;
    }
    if (manifest.document_path.empty() && (keyword == "entry" || (main && !names_module(path)))) {
      manifest.document_path = path;
    }
  }
  return manifest;
}

}  // namespace kirv
