/*
 * Gives the targets that need files one directory, made by mkdtemp on first call and kept for the
 * process, and replaces files in it; any failure aborts.
 */
#include "scratch_dir.hpp"

#include <cstdlib>
#include <fstream>

#include "check.hpp"

namespace kirv::fuzz {

const std::string& scratch_dir() {
  static const std::string dir = [] {
    std::string pattern = "/tmp/kirv-fuzz-XXXXXX";
    KIRV_FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  return dir;
}

void put_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  KIRV_FUZZ_CHECK(out.good());
}

}  // namespace kirv::fuzz
