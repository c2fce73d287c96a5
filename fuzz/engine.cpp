// Resolution over fuzzed files and environment, and the WebAssembly host.
#include "kirv/engine.hpp"

#include <array>
#include <filesystem>

#include "check.hpp"
#include "checks.hpp"
#include "kirv/io.hpp"
#include "kirv/parser.hpp"
#include "kirv/plugin.hpp"
#include "scratch_dir.hpp"

namespace kirv::fuzz {
namespace {

// The plug-in package of the demo, built from its WebAssembly text by the
// fuzz build (KIRV_FUZZ_PLUGIN is the module's path).
void install_plugin_package(const std::string& base) {
  const std::string package = base + "/kirv_packages/@demo/upper";
  std::filesystem::create_directories(package + "/src");
  put_file(package + "/kirv-pkg.kirv", "type markers\n");
  auto module = read_file_bytes(KIRV_FUZZ_PLUGIN);
  KIRV_FUZZ_CHECK(module.has_value());
  put_file(package + "/src/main.wasm", module.value());
}

// The input's pieces at NUL bytes: the document, then up to four files, then
// the environment as NAME=value lines.
constexpr std::array<std::string_view, 4> FILES = {"a.kirv", "b.txt", "c.json", "d.kirvl"};

}  // namespace

void engine(std::string_view input) {
  static const std::string base = [] {
    install_plugin_package(scratch_dir());
    return scratch_dir();
  }();
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (pieces.size() < FILES.size() + 1) {
    std::size_t nul = input.find('\0', start);
    pieces.push_back(input.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  std::string_view env_text = pieces.size() > FILES.size() ? input.substr(std::min(start, input.size())) : "";
  for (std::size_t i = 0; i < FILES.size(); ++i) {
    put_file(base + "/" + std::string(FILES[i]), i + 1 < pieces.size() ? pieces[i + 1] : "");
  }
  Options options;
  options.base_path = base;
  options.packages_dir = base + "/kirv_packages";
  options.env.emplace();
  for (std::size_t at = 0; at < env_text.size();) {
    std::size_t end = std::min(env_text.find('\n', at), env_text.size());
    std::string_view line = env_text.substr(at, end - at);
    std::size_t eq = line.find('=');
    if (eq != std::string_view::npos) options.env->set(line.substr(0, eq), std::string(line.substr(eq + 1)));
    at = end + 1;
  }
  ParseResult document = parse_with(pieces[0], ParseMode::Document);
  resolve(document, options);
}

void wasm_host(std::string_view input) {
  auto module = WasmMarkerModule::from_bytes(input);
  if (!module) return;
  const std::vector<std::string> args = {"a", "1"};
  for (std::size_t i = 0; i < module.value().markers().size() && i < 4; ++i) {
    module.value().apply(module.value().markers()[i], args, Value(std::string("text")));
  }
}

}  // namespace kirv::fuzz
