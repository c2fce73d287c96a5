// The two columnar reads: a whole text in memory into one batch, and a file
// in batches. Both run the ordinary reader and hand each record's values to
// the columns before the next record is read.
#include <utility>

#include "kirv/io.hpp"
#include "kirv/kirvl_columns.hpp"
#include "kirvl/column_table.hpp"
#include "kirvl/errors.hpp"
#include "kirvl/range_read.hpp"
#include "kirvl/scalar_cells.hpp"

namespace kirv {
namespace {

// Records read before the columns are sized for the rest of the text, and
// the room added beyond the estimate. A column that outgrows it doubles,
// copying itself while both copies are resident, and later records are
// often longer (counters gain digits); room never written costs address
// space only. The columns are sized early, as the buffers the doublings
// before it leave behind stay resident (a fifth of a 1 MB table's size
// when sized at 4096 records), and again from a larger sample, which
// grows only a column the first estimate fell short for.
constexpr std::uint64_t RESERVE_FIRST_SAMPLE_RECORDS = 256;
constexpr std::uint64_t RESERVE_SECOND_SAMPLE_RECORDS = 4096;
constexpr double RESERVE_MARGIN = 1.25;

void release(ArrowBatch& batch) {
  if (batch.array.release != nullptr) batch.array.release(&batch.array);
  if (batch.schema.release != nullptr) batch.schema.release(&batch.schema);
}

void append(std::vector<Diagnostic>& to, std::vector<Diagnostic>& from) {
  for (Diagnostic& d : from) to.push_back(std::move(d));
  from.clear();
}

}  // namespace

std::size_t read_threads(std::size_t bytes, std::size_t requested) {
  if (requested != 0) return requested;
  return bytes >= PARALLEL_READ_MIN_BYTES ? PARALLEL_READ_THREADS : 1;
}

Status check_utf8(std::string_view bytes, std::size_t threads) {
  if (is_utf8_in_parallel(bytes, read_threads(bytes.size(), threads))) return {};
  return Failure{std::string(INVALID_UTF8_MESSAGE)};
}

ArrowBatch::ArrowBatch(ArrowBatch&& other) noexcept
    : schema(std::exchange(other.schema, ArrowSchema{})),
      array(std::exchange(other.array, ArrowArray{})),
      diagnostics(std::move(other.diagnostics)),
      losses(std::move(other.losses)) {}

ArrowBatch& ArrowBatch::operator=(ArrowBatch&& other) noexcept {
  if (this != &other) {
    release(*this);
    schema = std::exchange(other.schema, ArrowSchema{});
    array = std::exchange(other.array, ArrowArray{});
    diagnostics = std::move(other.diagnostics);
    losses = std::move(other.losses);
  }
  return *this;
}

ArrowBatch::~ArrowBatch() { release(*this); }

namespace {

void clear_cells(std::vector<Value>& cells) { cells.clear(); }
void clear_cells(ScalarCells& cells) { cells.clear(); }

// Cells: a validating read takes values, others take scalars.
template <class Cells>
void read_records(ReaderCore& reader, std::string_view text, double bytes, RangeRead& read) {
  TableBuilder& table = read.table;
  const std::size_t first_offset = reader.cursor().offset;
  Cells cells;
  while (true) {
    if (read.any_failed()) {
      read.stopped = true;
      return;
    }
    clear_cells(cells);
    KirvlItem item = reader.next_item_into(text, cells);
    if (auto* error = std::get_if<KirvlHardError>(&item)) {
      read.hard_error = std::move(*error);
      read.fail();
      return;
    }
    auto* record = std::get_if<KirvlRecord>(&item);
    if (record == nullptr) break;
    // The same bound as a whole-document parse: this read holds every
    // record too, only in another layout.
    if (table.rows() == MAX_KIRVL_RECORDS) {
      read.hard_error = hard_error(KirvlErrorKind::LimitExceeded, record->line,
                                   "more than " + std::to_string(MAX_KIRVL_RECORDS) + " records in an in-memory parse");
      read.fail();
      return;
    }
    if (read.column_error) continue;
    if (auto added = table.add(reader.state().field_lists, record->field_list, cells); !added) {
      read.column_error = std::move(added).error();
      read.fail();
      continue;
    }
    append(read.diagnostics, record->diagnostics);
    read.losses.merge(record->losses);
    // The rest of the text holds about as many records per byte as the
    // sample did.
    if (table.rows() == RESERVE_FIRST_SAMPLE_RECORDS || table.rows() == RESERVE_SECOND_SAMPLE_RECORDS) {
      table.reserve_scaled(bytes / static_cast<double>(reader.cursor().offset - first_offset), RESERVE_MARGIN);
    }
  }
  append(read.diagnostics, reader.state().pending);
}

}  // namespace

void read_range(ReaderCore& reader, std::string_view text, double bytes, bool validate, RangeRead& read) {
  if (validate) return read_records<std::vector<Value>>(reader, text, bytes, read);
  read_records<ScalarCells>(reader, text, bytes, read);
}

ColumnsResult finish_read(RangeRead& read) {
  if (read.hard_error) return std::move(*read.hard_error);
  if (read.column_error) return std::move(*read.column_error);
  std::vector<ColumnSeed> seeds;
  auto finished = read.table.finish(true, seeds);
  if (!finished) return std::move(finished).error();
  ArrowBatch& batch = *finished;
  batch.diagnostics = std::move(read.diagnostics);
  batch.losses = std::move(read.losses);
  return std::move(batch);
}

ColumnsResult read_kirvl_columns(std::string_view text, const ColumnOptions& options) {
  auto started = ReaderCore::start(text, options.validate);
  if (!started) return std::move(started).error();
  ReaderCore& reader = started.value();
  const std::size_t threads = read_threads(text.size(), options.threads);
  if (threads > 1 && !options.validate) {
    if (auto read = read_in_parallel(text, reader, options, threads)) return std::move(*read);
  }
  RangeRead read(options);
  read_range(reader, text, static_cast<double>(text.size() - reader.cursor().offset), options.validate, read);
  return finish_read(read);
}

struct KirvlBatchReader::Impl {
  KirvlFileStream stream;
  ColumnOptions options;
  std::size_t batch_rows;
  std::vector<ColumnSeed> seeds;
  bool done = false;
};

KirvlBatchReader::Opened KirvlBatchReader::open(const std::string& path, ColumnOptions options,
                                                std::size_t batch_rows) {
  auto opened = KirvlFileStream::open(path, options.validate);
  if (auto* error = std::get_if<KirvlHardError>(&opened)) return std::move(*error);
  if (auto* error = std::get_if<KirvlIoError>(&opened)) return std::move(*error);
  if (auto* failure = std::get_if<Failure>(&opened)) return std::move(*failure);
  return KirvlBatchReader(std::make_unique<Impl>(Impl{
      std::move(std::get<KirvlFileStream>(opened)), std::move(options), batch_rows == 0 ? 1 : batch_rows, {}, false}));
}

KirvlBatchReader::Item KirvlBatchReader::next() {
  Impl& impl = *impl_;
  if (impl.done) return KirvlEnd{};
  TableBuilder table(impl.options, impl.seeds);
  std::vector<Diagnostic> diagnostics;
  LossReport losses;
  while (table.rows() < impl.batch_rows) {
    KirvlStreamItem item = impl.stream.next();
    if (auto* record = std::get_if<KirvlRecord>(&item)) {
      if (auto added = table.add(impl.stream.state().field_lists, record->field_list, record->values); !added) {
        impl.done = true;
        return std::move(added).error();
      }
      append(diagnostics, record->diagnostics);
      losses.merge(record->losses);
      continue;
    }
    if (std::holds_alternative<KirvlEnd>(item)) {
      impl.done = true;
      diagnostics.insert(diagnostics.end(), impl.stream.state().pending.begin(), impl.stream.state().pending.end());
      break;
    }
    impl.done = true;
    if (auto* error = std::get_if<KirvlHardError>(&item)) return std::move(*error);
    return std::move(std::get<KirvlIoError>(item));
  }
  if (table.rows() == 0 && impl.done && diagnostics.empty()) return KirvlEnd{};
  auto finished = table.finish(false, impl.seeds);
  if (!finished) {
    impl.done = true;
    return std::move(finished).error();
  }
  ArrowBatch& batch = *finished;
  batch.diagnostics = std::move(diagnostics);
  batch.losses = std::move(losses);
  return std::move(batch);
}

KirvlBatchReader::KirvlBatchReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
KirvlBatchReader::KirvlBatchReader(KirvlBatchReader&&) noexcept = default;
KirvlBatchReader& KirvlBatchReader::operator=(KirvlBatchReader&&) noexcept = default;
KirvlBatchReader::~KirvlBatchReader() = default;

}  // namespace kirv
