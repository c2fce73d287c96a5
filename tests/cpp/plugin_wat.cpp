/*
 * Builds wasm modules for the plug-in tests. plugin_wat assembles WAT text from a PluginParts,
 * using export_func, packed and wat_bytes for the exports and data segments. wasm_from_wat writes
 * that text into a fresh temporary directory, runs wat2wasm on it, reads back the binary and
 * deletes the directory. fixture_wasm does the same for a .wat file kept in the source tree. An
 * empty byte string stands for text that wat2wasm refused.
 */
#include "plugin_wat.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kirv::test_support {

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

std::string wasm_from_wat(const std::string& wat, bool check) {
  // mkdtemp replaces the trailing XXXXXX in place, through the writable buffer data() gives, so
  // each call gets its own directory and parallel tests do not collide.
  std::string dir = (fs::temp_directory_path() / "kirv-wat-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const fs::path source = fs::path(dir) / "m.wat";
  const fs::path binary = fs::path(dir) / "m.wasm";
  std::ofstream(source, std::ios::binary) << wat;
  // --no-check lets wat2wasm emit modules that fail validation, so load-time rejections can be
  // tested.
  const std::string command =
      "wat2wasm " + std::string(check ? "" : "--no-check ") + source.string() + " -o " + binary.string();
  // A nonzero exit status from wat2wasm yields empty bytes instead of reading a binary that may
  // not exist.
  std::string bytes = std::system(command.c_str()) == 0 ? read_all(binary) : std::string();
  // The directory is removed whether or not compilation succeeded.
  fs::remove_all(dir);
  return bytes;
}

std::string fixture_wasm(const std::string& relative_path) {
  // A name without a slash is a fixture name: "echo" becomes tests/fixtures/plugins/echo.wat. A
  // name with a slash is taken as it stands, relative to KIRV_SOURCE_DIR.
  const fs::path source = fs::path(KIRV_SOURCE_DIR) / (relative_path.find('/') == std::string::npos
                                                           ? "tests/fixtures/plugins/" + relative_path + ".wat"
                                                           : relative_path);
  return wasm_from_wat(read_all(source));
}

std::string wat_bytes(const std::string& bytes) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out = "\"";
  // Iterating as unsigned char keeps bytes of 0x80 and above from sign-extending, so c >> 4 stays
  // within 0 to 15.
  for (unsigned char c : bytes) {
    out += '\\';
    out += HEX[c >> 4];
    out += HEX[c & 15];
  }
  return out + "\"";
}

std::string packed(unsigned pointer, unsigned length) {
  // The pointer goes in the high 32 bits and the length in the low 32 bits: packed(4096, 11) gives
  // 4096 << 32 | 11 = 17592186044427.
  return "(i64.const " + std::to_string((static_cast<unsigned long long>(pointer) << 32) | length) + ")";
}

std::string export_func(const std::string& name, const std::string& signature, const std::string& body) {
  return "(func (export \"" + name + "\") " + signature + " " + body + ")";
}

PluginParts with(void (*change)(PluginParts&)) {
  PluginParts parts;
  change(parts);
  return parts;
}

bool message_matches(const MessageCase& c, const std::string& message) {
  return c.exact ? message == c.message : message.starts_with(c.message);
}

std::string plugin_wat(const PluginParts& parts) {
  // The default kirv_markers returns offset 0 and the markers length, matching the data segment
  // written at offset 0 below.
  const std::string markers_func =
      parts.markers_func.empty()
          ? export_func("kirv_markers", "(result i64)", packed(0, static_cast<unsigned>(parts.markers.size())))
          : parts.markers_func;
  const std::string apply_func = parts.apply_func.empty()
                                     ? export_func("kirv_apply", "(param i32 i32) (result i64)",
                                                   packed(4096, static_cast<unsigned>(parts.output.size())))
                                     : parts.apply_func;
  std::string wat = "(module\n" + parts.imports + "\n" + parts.memory + "\n";
  // The data segments are written only when there is a memory for them to land in.
  if (!parts.memory.empty()) {
    wat += "(data (i32.const 0) " + wat_bytes(parts.markers) + ")\n";
    wat += "(data (i32.const 4096) " + wat_bytes(parts.output) + ")\n";
  }
  // The functions are emitted in a fixed order, and "-" drops one entirely, so a test can remove
  // an export.
  for (const std::string* func : {&markers_func, &parts.alloc_func, &apply_func}) {
    if (*func != "-") wat += *func + "\n";
  }
  // Extra text goes inside the module, just before its closing parenthesis.
  return wat + parts.extra + ")\n";
}

}  // namespace kirv::test_support
