// Column offsets kept 32-bit while they fit and 64-bit from the first one
// that does not: every offset reads back as pushed, wherever the switch
// falls, and zeroing makes them narrow again.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kirvl/column_builder.hpp"

namespace kirv {
namespace {

constexpr std::int64_t NARROW_MAX = std::numeric_limits<std::int32_t>::max();

struct OffsetsCase {
  const char* name;
  std::vector<std::int64_t> pushed;
  bool wide;
};

class OffsetVectorTest : public ::testing::TestWithParam<OffsetsCase> {};

TEST_P(OffsetVectorTest, ReadsBackWhatWasPushed) {
  const OffsetsCase& c = GetParam();
  OffsetVector offsets;
  offsets.assign_zeros(1);
  for (std::int64_t offset : c.pushed) offsets.push(offset);
  EXPECT_EQ(offsets.is_wide(), c.wide);
  ASSERT_EQ(offsets.size(), c.pushed.size() + 1);
  EXPECT_EQ(offsets[0], 0);
  for (std::size_t i = 0; i < c.pushed.size(); ++i) EXPECT_EQ(offsets[i + 1], c.pushed[i]) << i;
  EXPECT_EQ(offsets.back(), c.pushed.empty() ? 0 : c.pushed.back());
  // The exported buffer is the one of the layout reported.
  EXPECT_EQ(offsets.narrow().empty(), c.wide);
  EXPECT_EQ(offsets.wide().size(), c.wide ? c.pushed.size() + 1 : 0u);
  offsets.assign_zeros(3);
  EXPECT_FALSE(offsets.is_wide());
  EXPECT_EQ(offsets.size(), 3u);
  EXPECT_EQ(offsets.back(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, OffsetVectorTest,
    ::testing::Values(
        OffsetsCase{"none", {}, false}, OffsetsCase{"small", {3, 3, 9}, false},
        OffsetsCase{"up_to_the_narrow_bound", {1, NARROW_MAX - 1, NARROW_MAX}, false},
        OffsetsCase{"first_past_the_bound", {NARROW_MAX + 1, NARROW_MAX + 5}, true},
        OffsetsCase{"past_the_bound_after_narrow_ones", {7, NARROW_MAX, NARROW_MAX + 1, NARROW_MAX + 1}, true},
        OffsetsCase{"far_past_the_bound", {2, 4, std::int64_t{1} << 40, (std::int64_t{1} << 40) + 2}, true}),
    [](const ::testing::TestParamInfo<OffsetsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kirv
