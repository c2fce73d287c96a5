// KIRVL read straight into columns, handed over through the Arrow C data
// interface: no value per cell outlives its record.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kirv/arrow_c.hpp"
#include "kirv/kirvl.hpp"

namespace kirv {

// Rows per record batch when reading a file in batches, unless asked.
inline constexpr std::size_t KIRVL_DEFAULT_BATCH_ROWS = 65'536;

// A record takes a cell in every column, also in those its field list does
// not declare, so field lists of different fields would grow a table with
// their number times the records (a few bytes each). A table holds at most
// this many cells per value read, or MAX_ARROW_FREE_CELLS, whichever is
// more; a read past that fails (selecting columns keeps a table within it).
inline constexpr std::size_t MAX_ARROW_CELLS_PER_VALUE = 8;
inline constexpr std::size_t MAX_ARROW_FREE_CELLS = 16'777'216;

// A text of at least PARALLEL_READ_MIN_BYTES is read by
// PARALLEL_READ_THREADS threads, each over a range of whole records; the
// table, diagnostics and errors are those of a one-thread read. Measured
// on records of ten fields as bench/kirvl_arrow.py does, on an idle
// 2-core machine, two threads took 0.80-0.91 of one thread's time in most
// runs from 540 KB to 1 MB, and gained irregularly below (0.88 at 128 KB,
// 0.97 at 256 KB, 1.20 at 64 KB): the second thread's start and the join
// of its columns weigh about as much as the half it reads. They cost
// memory too: at 1 MB the heap grows by 1.24 times the table's size
// against 0.99 with one. A read asks for at most MAX_READ_THREADS.
inline constexpr std::size_t PARALLEL_READ_MIN_BYTES = 524'288;
inline constexpr std::size_t PARALLEL_READ_THREADS = 2;
inline constexpr std::size_t MAX_READ_THREADS = 64;

// What a column whose values no one Arrow type holds exactly becomes.
enum class MixedColumns : std::uint8_t {
  Error,  // the read fails, naming the field
  Json,   // the column holds each value's canonical JSON text
};

struct ColumnOptions {
  // Only these columns, in this order; every one must be declared by some
  // field list. Empty: every declared field, in first-declared order.
  std::optional<std::vector<std::string>> columns;
  bool validate = false;
  MixedColumns mixed = MixedColumns::Error;
  // Threads of an in-memory read (a validating read takes one); 0: by the
  // text's size, as above.
  std::size_t threads = 0;
};

// The read could not make a column: a field whose values mix kinds, a
// requested column that no field list declares, or a table too sparse.
struct ColumnError {
  std::string message;
  bool mixed_kinds = false;  // values of one field that no type holds together
};

// The failure of a file read of bytes that are not UTF-8 text, for bytes
// handed over in memory; nothing when they are. threads as in
// ColumnOptions: bytes a read would split are checked with as many threads.
Status check_utf8(std::string_view bytes, std::size_t threads = 0);

// One record batch: a struct array whose children are the columns, with
// the diagnostics of its records. Both structs are released with the batch
// unless a consumer took them (and set their release to null).
struct ArrowBatch {
  ArrowSchema schema{};
  ArrowArray array{};
  std::vector<Diagnostic> diagnostics;
  LossReport losses;  // the block losses of its records

  ArrowBatch() = default;
  ArrowBatch(ArrowBatch&& other) noexcept;
  ArrowBatch& operator=(ArrowBatch&& other) noexcept;
  ArrowBatch(const ArrowBatch&) = delete;
  ArrowBatch& operator=(const ArrowBatch&) = delete;
  ~ArrowBatch();
};

using ColumnsResult = std::variant<ArrowBatch, KirvlHardError, ColumnError>;

// Reads a whole document in memory into one batch; the batch's diagnostics
// are the document's, trailing ones last.
ColumnsResult read_kirvl_columns(std::string_view text, const ColumnOptions& options);

// Reads a file in batches of at most batch_rows rows. Live memory is one
// batch and one record. A column keeps the type the first batch with
// values in it gave it; a later value that does not fit is a ColumnError.
class KirvlBatchReader {
 public:
  struct Impl;
  using Opened = std::variant<KirvlBatchReader, KirvlHardError, KirvlIoError, Failure>;
  using Item = std::variant<KirvlEnd, ArrowBatch, KirvlHardError, KirvlIoError, ColumnError>;

  static Opened open(const std::string& path, ColumnOptions options, std::size_t batch_rows);

  // The next batch; the last one carries the trailing diagnostics.
  Item next();

  KirvlBatchReader(KirvlBatchReader&&) noexcept;
  KirvlBatchReader& operator=(KirvlBatchReader&&) noexcept;
  ~KirvlBatchReader();

 private:
  explicit KirvlBatchReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kirv
