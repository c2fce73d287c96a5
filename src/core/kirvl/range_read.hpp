// Reading the records of one part of a text into a table: the whole text
// for a one-thread read, one range of it for each thread of a parallel one.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kirv/kirvl_columns.hpp"
#include "kirvl/column_table.hpp"

namespace kirv {

struct RangeRead {
  // failed, when given, is shared by the reads of one text: a read that
  // fails sets it, and one that finds it set stops.
  explicit RangeRead(const ColumnOptions& options, std::atomic<bool>* failed = nullptr)
      : table(options, {}), failed(failed) {}

  TableBuilder table;
  // The records' diagnostics, then those still waiting at the range's end.
  std::vector<Diagnostic> diagnostics;
  LossReport losses;
  // What ended the read early; a column no type holds is noted and the
  // read goes on, as a hard error further on comes first.
  std::optional<KirvlHardError> hard_error;
  std::optional<ColumnError> column_error;
  std::atomic<bool>* failed;
  bool stopped = false;  // by another read's failure

  void fail() {
    if (failed != nullptr) failed->store(true, std::memory_order_relaxed);
  }
  // This read's failure or another's: the read may stop.
  bool any_failed() const { return failed != nullptr && failed->load(std::memory_order_relaxed); }
};

// Reads records from reader over text (the text up to the range's end)
// until its end or a hard error. The table is sized once from the first
// records, for records filling `bytes` bytes from the reader's position on.
void read_range(ReaderCore& reader, std::string_view text, double bytes, bool validate, RangeRead& read);

// The batch of a finished read: its hard error, else its column error,
// else the table.
ColumnsResult finish_read(RangeRead& read);

// The threads a read of `bytes` bytes takes when `requested` were asked
// for (0: by the size).
std::size_t read_threads(std::size_t bytes, std::size_t requested);

// Whether text is UTF-8, checked in up to `threads` parts at once.
bool is_utf8_in_parallel(std::string_view text, std::size_t threads);

// The text read by up to `threads` threads, or nothing when it does not
// split or a part fails: the caller then reads it with one thread, which
// gives the failure its place in the document.
// reader is positioned after the prologue.
std::optional<ColumnsResult> read_in_parallel(std::string_view text, const ReaderCore& reader,
                                              const ColumnOptions& options, std::size_t threads);

}  // namespace kirv
