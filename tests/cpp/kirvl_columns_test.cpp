// The producing side of the Arrow C data interface, which Python only sees
// through pyarrow: the layout of exported arrays, a consumer that moves a
// child out before releasing the parent, and batches whose structs were
// taken. Run under the sanitizers, a leak or double free fails here.
#include "kirv/kirvl_columns.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <variant>

namespace kirv {
namespace {

// Any ColumnError or hard error is reported as a test failure with its text. std::get then throws,
// since the result holds no batch.
ArrowBatch read(std::string_view text, MixedColumns mixed = MixedColumns::Error) {
  ColumnOptions options;
  options.mixed = mixed;
  auto result = read_kirvl_columns(text, options);
  if (auto* error = std::get_if<ColumnError>(&result)) ADD_FAILURE() << error->message;
  if (auto* error = std::get_if<KirvlHardError>(&result)) ADD_FAILURE() << to_text(*error);
  return std::move(std::get<ArrowBatch>(result));
}

// Three records: row 0 has a name and a meta block with a tags list, row 1 gives only an id, and
// row 2 gives an id and a name.
constexpr std::string_view TEXT =
    "!kirvl 1\n!fields id(int); name; meta[block]\n1; Ann\n  meta\n    tags\n      - x\n2\n3; Cy\n";

// In the Arrow C data interface the validity bitmap holds row i in bit i from the least
// significant end. So 0b101 means rows 0 and 2 are valid and row 1 is null. Name offsets are
// 32-bit; offsets[2] to offsets[3] span row 2's bytes.
TEST(ArrowExport, LayoutOfColumns) {
  ArrowBatch batch = read(TEXT);
  ASSERT_STREQ(batch.schema.format, "+s");
  ASSERT_EQ(batch.array.length, 3);
  ASSERT_EQ(batch.schema.n_children, 3);
  ArrowSchema* id_schema = batch.schema.children[0];
  ArrowArray* id = batch.array.children[0];
  EXPECT_STREQ(id_schema->format, "l");
  EXPECT_STREQ(id_schema->name, "id");
  EXPECT_EQ(id->null_count, 0);
  EXPECT_EQ(id->buffers[0], nullptr);  // no nulls, no validity bitmap
  EXPECT_EQ(static_cast<const std::int64_t*>(id->buffers[1])[2], 3);
  ArrowArray* name = batch.array.children[1];
  EXPECT_STREQ(batch.schema.children[1]->format, "u");
  EXPECT_EQ(name->null_count, 1);
  const auto* offsets = static_cast<const std::int32_t*>(name->buffers[1]);
  EXPECT_EQ(std::string(static_cast<const char*>(name->buffers[2]) + offsets[2], offsets[3] - offsets[2]), "Cy");
  EXPECT_EQ(static_cast<const std::uint8_t*>(name->buffers[0])[0] & 0b111, 0b101);
  EXPECT_STREQ(batch.schema.children[2]->format, "+s");
  EXPECT_STREQ(batch.schema.children[2]->children[0]->format, "+l");
}

// Under the Arrow C data interface, a consumer moves a child by copying its struct and nulling the
// original's release, so the parent's release skips it. The parent's own release must then set its
// release to null.
TEST(ArrowExport, ConsumerMovesAChildOutBeforeReleasingTheParent) {
  ArrowBatch batch = read(TEXT);
  ArrowArray moved = *batch.array.children[1];
  ArrowSchema moved_schema = *batch.schema.children[1];
  batch.array.children[1]->release = nullptr;
  batch.schema.children[1]->release = nullptr;
  batch.array.release(&batch.array);
  batch.schema.release(&batch.schema);
  EXPECT_EQ(batch.array.release, nullptr);
  // The moved child still owns its buffers.
  const auto* offsets = static_cast<const std::int32_t*>(moved.buffers[1]);
  // offsets[0] is 0, so offsets[1] is the length of row 0's text.
  EXPECT_EQ(std::string(static_cast<const char*>(moved.buffers[2]), offsets[1]), "Ann");
  moved.release(&moved);
  moved_schema.release(&moved_schema);
}

// Moving the batch leaves the source with a null release, so it frees nothing. The array is then
// taken by copying it and nulling its release, and it is freed by hand here. The schema is still
// freed when moved goes out of scope.
TEST(ArrowExport, BatchesReleaseOnlyWhatWasNotTaken) {
  ArrowBatch batch = read(TEXT);
  ArrowBatch moved = std::move(batch);
  EXPECT_EQ(batch.array.release, nullptr);
  ArrowArray taken = moved.array;
  moved.array.release = nullptr;
  taken.release(&taken);
}

// The rows are 1, x, an empty row and 2.5. The null row adds no bytes and the text is quoted, so
// offsets[4], the end of row 3, spans all of 1"x"2.5.
TEST(ArrowExport, JsonColumnsKeepEveryValue) {
  ArrowBatch batch = read("!kirvl 1\n!fields a\n1\nx\n;\n2.5\n", MixedColumns::Json);
  ArrowArray* a = batch.array.children[0];
  const auto* offsets = static_cast<const std::int32_t*>(a->buffers[1]);
  std::string all(static_cast<const char*>(a->buffers[2]), offsets[4]);
  EXPECT_EQ(all, "1\"x\"2.5");
  EXPECT_EQ(a->null_count, 1);
}

// With the options left as constructed, the mixed values under b.k fail the read, and the message
// gives the dotted path.
TEST(ArrowExport, MixedColumnNamesThePath) {
  ColumnOptions options;
  auto result = read_kirvl_columns("!kirvl 1\n!fields a; b[block]\n1\n  b\n    k 1\n2\n  b\n    k x\n", options);
  ASSERT_TRUE(std::holds_alternative<ColumnError>(result));
  EXPECT_EQ(std::get<ColumnError>(result).message,
            "field `b.k` holds int and string values; no Arrow type holds both exactly");
}

}  // namespace
}  // namespace kirv
