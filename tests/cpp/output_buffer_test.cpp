// The raw-cursor buffer under the JSON and binary writers.
#include "writers/output_buffer.hpp"

#include <gtest/gtest.h>

#include "kirv/json.hpp"

namespace kirv {
namespace {

TEST(OutputBuffer, EmptyPiecesWithoutDataAppendNothing) {
  std::string out = "x";
  {
    OutputBuffer buffer(out);
    buffer.write(std::string_view());
    buffer.write(nullptr, 0);
    buffer.put('y');
  }
  EXPECT_EQ(out, "xy");
}

// A list item whose text is only quotes and brackets reached the writer with
// an empty view that had no data (found by the text-parser fuzz target).
TEST(OutputBuffer, ItemOfQuotesAndBracketsWritesItsJson) {
  EXPECT_EQ(kirv_text_to_json("s\n - '()\n  h"), R"({"s":[{"'":"","h":{}}]})");
}

}  // namespace
}  // namespace kirv
