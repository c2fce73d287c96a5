// Replays the fuzz targets' seed corpora and every stored finding through the
// targets' own checks, so a finding once mended stays mended. A broken
// property aborts the test binary with the property's text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "checks.hpp"

namespace kirv {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  void (*check)(std::string_view);
};

constexpr Target TARGETS[] = {
    {"text_parser", fuzz::text_parser},
    {"json_reader", fuzz::json_reader},
    {"kirvb_decoder", fuzz::kirvb_decoder},
    {"kirvl", fuzz::kirvl},
    {"format_and_diff", fuzz::format_and_diff},
    {"engine", fuzz::engine},
    {"wasm_host", fuzz::wasm_host},
    {"differential", fuzz::differential},
};

std::size_t replay(const fs::path& dir, const Target& target) {
  std::size_t count = 0;
  if (!fs::is_directory(dir)) return count;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().string());
    target.check(bytes);
    ++count;
  }
  return count;
}

class FuzzReplay : public testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, SeedsAndFindingsKeepTheirProperties) {
  const fs::path source(KIRV_SOURCE_DIR);
  EXPECT_GT(replay(source / "fuzz" / "corpus" / GetParam().name, GetParam()), 0u);
  replay(source / "tests" / "fixtures" / "fuzz" / GetParam().name, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, testing::ValuesIn(TARGETS),
                         [](const testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kirv
