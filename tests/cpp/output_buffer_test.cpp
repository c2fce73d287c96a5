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

// Pieces of every length up to past the short copies, runs up to past the
// short fill, and truncation, after text of every length, across growth:
// the buffer holds exactly what a plain string append makes.
TEST(OutputBuffer, HoldsWhatAppendingMakes) {
  std::string source;
  for (int i = 0; i < 64; ++i) source += static_cast<char>('a' + i % 26);
  std::string out;
  std::string expected;
  {
    OutputBuffer buffer(out);
    for (std::size_t n = 1; n <= 40; ++n) {
      for (std::size_t offset = 0; offset < 3; ++offset) {
        buffer.write(source.data() + offset, n);
        expected.append(source, offset, n);
        buffer.fill(n % 20, ' ');
        expected.append(n % 20, ' ');
        const std::size_t mark = buffer.size();
        buffer.write("dropped", 7);
        buffer.truncate(mark);
        buffer.put('|');
        expected += '|';
      }
    }
  }
  EXPECT_EQ(out, expected);
}

// The room grows a chunk at a time: pieces longer than a chunk, runs of
// many short pieces across chunk ends, and a target that already held text
// and capacity keep every byte.
TEST(OutputBuffer, GrowsAcrossChunksKeepingWhatTheTargetHeld) {
  for (std::size_t reserved : {std::size_t{0}, std::size_t{1} << 20}) {
    std::string out = "head:";
    out.reserve(reserved);
    std::string expected = out;
    {
      OutputBuffer buffer(out);
      for (std::size_t n : {std::size_t{5000}, std::size_t{1}, std::size_t{9000}, std::size_t{4096}}) {
        const std::string piece(n, static_cast<char>('a' + n % 26));
        buffer.write(piece);
        expected += piece;
        for (int i = 0; i < 700; ++i) {
          buffer.write("0123456789", 1 + i % 10);
          expected.append("0123456789", 1 + i % 10);
          buffer.fill(i % 24, '.');
          expected.append(i % 24, '.');
        }
      }
    }
    EXPECT_EQ(out, expected) << "reserved " << reserved;
  }
}

// A list item whose text is only quotes and brackets reached the writer with
// an empty view that had no data (found by the text-parser fuzz target).
TEST(OutputBuffer, ItemOfQuotesAndBracketsWritesItsJson) {
  EXPECT_EQ(kirv_text_to_json("s\n - '()\n  h"), R"({"s":[{"'":"","h":{}}]})");
}

}  // namespace
}  // namespace kirv
