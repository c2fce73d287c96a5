// Reading a text in memory with several threads. The text is cut into
// ranges that start at record lines; each range is read on its own by a
// reader given the prologue and the field lists declared before it, and the
// ranges' tables, diagnostics and losses are joined in order. A record's
// block lines are indented, so a range never starts inside one.
//
// The joined result is the one-thread read's: record indexes and lines are
// the document's, and a column's type does not depend on where its values
// were split. Whatever would make a part differ from the one-thread read
// (a comment block, a hard error, a column no type holds, a bound) gives
// up, and the caller reads the text again with one thread.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <exception>
#include <thread>

#include "kirvl/range_read.hpp"
#include "kirvl/read_loop.hpp"
#include "util/comments.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

// A range needs at least this many bytes: below it, starting a thread
// costs more than reading the records.
constexpr std::size_t MIN_RANGE_BYTES = 16'384;
// Each range's reader holds its own copy of the field lists before it, a
// few hundred bytes per declaration. A text whose field-list lines, copied
// once per range after the first, would pass either bound is read by one
// thread: more lists than one document may declare, or more text.
constexpr std::size_t MAX_COPIED_FIELD_LISTS = MAX_KIRVL_FIELD_LISTS;
constexpr std::size_t MAX_COPIED_FIELD_LIST_BYTES = 1'048'576;

std::string_view line_at(std::string_view text, std::size_t start) {
  std::size_t feed = text.find('\n', start);
  std::string_view line = text.substr(start, feed == std::string_view::npos ? text.size() - start : feed - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// A line the reader takes as a record line whatever came before it, when
// no comment block is open.
bool is_record_line(std::string_view line) {
  if (is_indented(line)) return false;
  std::string_view t = unicode::trim(line);
  return !t.empty() && t[0] != '!' && !comments::is_line_comment(t) && !comments::is_block_toggle(t);
}

// The start of the line after the one holding offset, or text.size().
std::size_t next_line_start(std::string_view text, std::size_t offset) {
  std::size_t feed = text.find('\n', offset);
  return feed == std::string_view::npos ? text.size() : feed + 1;
}

// The start of the first record line at or after offset, or text.size().
std::size_t next_record_line(std::string_view text, std::size_t offset) {
  std::size_t start = offset;
  if (start > 0 && text[start - 1] != '\n') start = next_line_start(text, start);
  while (start < text.size() && !is_record_line(line_at(text, start))) start = next_line_start(text, start);
  return start;
}

// What a range holds before it is read: its line feeds, the lines that
// may declare field lists, and whether a line may toggle a comment block.
struct RangeScan {
  std::uint64_t feeds = 0;
  std::vector<std::pair<std::size_t, std::uint64_t>> field_lines;  // start, line feeds before it in the range
  bool toggles = false;
};

RangeScan scan(std::string_view text, std::size_t begin, std::size_t end) {
  RangeScan result;
  const char* p = text.data() + begin;
  const char* stop = text.data() + end;
  while (p < stop) {
    if (*p == '!' && std::string_view(p, stop - p).starts_with("!fields")) {
      result.field_lines.emplace_back(p - text.data(), result.feeds);
    } else if (*p == '#' && std::string_view(p, stop - p).starts_with("###")) {
      result.toggles = true;
    }
    const void* feed = std::memchr(p, '\n', stop - p);
    if (feed == nullptr) break;
    ++result.feeds;
    p = static_cast<const char*>(feed) + 1;
  }
  return result;
}

// Runs work(i) for i in [0, n) on n threads, the calling thread taking
// i = 0; false, once the started ones have ended, when a thread could not
// be started. An exception of any part is rethrown here once all have ended.
template <class Work>
bool run_parallel(std::size_t n, Work work) {
  std::vector<std::exception_ptr> failures(n);
  auto guarded = [&](std::size_t i) {
    try {
      work(i);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(n - 1);
  bool started = true;
  try {
    for (std::size_t i = 1; i < n; ++i) threads.emplace_back(guarded, i);
  } catch (const std::system_error&) {
    started = false;
  }
  if (started) guarded(0);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return started;
}

// The loss report with its record index moved by offset: a loss path
// starts with the record's index ("[4].tags").
LossReport shifted(const LossReport& report, std::uint64_t offset) {
  if (report.empty() || offset == 0) return report;
  Loss first = report.first();
  const std::size_t close = first.path.find(']');
  std::uint64_t index = 0;
  std::from_chars(first.path.data() + 1, first.path.data() + close, index);
  std::string path;
  append_path_index(path, index + offset);
  first.path = path + first.path.substr(close + 1);
  LossReport moved;
  moved.note(std::move(first));
  for (std::size_t i = 1; i < report.count(); ++i) moved.count_another();
  return moved;
}

}  // namespace

bool is_utf8_in_parallel(std::string_view text, std::size_t threads) {
  const std::size_t parts = std::min(threads, std::max<std::size_t>(1, text.size() / MIN_RANGE_BYTES));
  if (parts < 2) return unicode::is_valid_utf8(text);
  // Parts begin where a character may: UTF-8 text is valid exactly when
  // every part is, since valid parts join into valid text and a valid text
  // cut between characters leaves valid parts. Past three continuation
  // bytes the text is invalid wherever it is cut.
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 1; i < parts; ++i) {
    std::size_t start = text.size() / parts * i;
    for (int step = 0; step < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++step) ++start;
    starts.push_back(start);
  }
  starts.push_back(text.size());
  std::vector<char> valid(parts, 0);
  const bool ran = run_parallel(parts, [&](std::size_t i) {
    valid[i] = unicode::is_valid_utf8(text.substr(starts[i], starts[i + 1] - starts[i]));
  });
  if (!ran) return unicode::is_valid_utf8(text);
  return std::all_of(valid.begin(), valid.end(), [](char v) { return v != 0; });
}

std::optional<ColumnsResult> read_in_parallel(std::string_view text, const ReaderCore& reader,
                                              const ColumnOptions& options, std::size_t threads) {
  // Range boundaries: record lines after the prologue, near equal parts.
  const std::size_t after_prologue = next_record_line(text, reader.cursor().offset);
  std::vector<std::size_t> starts{0};
  const std::size_t parts = std::min(threads, std::max<std::size_t>(1, text.size() / MIN_RANGE_BYTES));
  for (std::size_t i = 1; i < parts; ++i) {
    // Each search goes on from the last boundary: the text is walked once.
    std::size_t start = next_record_line(text, std::max({after_prologue, text.size() / parts * i, starts.back()}));
    if (start == text.size()) break;
    if (start > starts.back()) starts.push_back(start);
  }
  const std::size_t n = starts.size();
  if (n < 2) return std::nullopt;
  starts.push_back(text.size());

  std::vector<RangeScan> scans(n);
  if (!run_parallel(n, [&](std::size_t i) { scans[i] = scan(text, starts[i], starts[i + 1]); })) return std::nullopt;
  if (std::any_of(scans.begin(), scans.end(), [](const RangeScan& s) { return s.toggles; })) return std::nullopt;
  std::size_t field_lines = 0, field_bytes = 0;
  for (const RangeScan& s : scans) {
    field_lines += s.field_lines.size();
    for (const auto& line : s.field_lines) field_bytes += line_at(text, line.first).size();
  }
  if (field_lines * (n - 1) > MAX_COPIED_FIELD_LISTS || field_bytes * (n - 1) > MAX_COPIED_FIELD_LIST_BYTES) {
    return std::nullopt;
  }

  // Each range's reader starts with the field lists declared before it,
  // read here as the reader of the range before reads them.
  std::vector<ReaderCore> readers;
  std::vector<std::uint64_t> first_lines{1};
  readers.push_back(reader);
  ReaderState state;
  state.version = readers.front().state().version;
  for (std::size_t i = 1; i < n; ++i) {
    for (const auto& [start, feeds] : scans[i - 1].field_lines) {
      auto classified = classify(state, unicode::trim(line_at(text, start)), first_lines.back() + feeds);
      if (!classified) return std::nullopt;
    }
    first_lines.push_back(first_lines.back() + scans[i - 1].feeds);
    readers.push_back(ReaderCore::resume(state, ReaderCore::Cursor{starts[i], first_lines.back()}));
  }

  // A part that fails stops the others: the text is read again anyway.
  std::atomic<bool> failed{false};
  std::vector<RangeRead> reads;
  reads.reserve(n);
  for (std::size_t i = 0; i < n; ++i) reads.emplace_back(options, &failed);
  const bool read = run_parallel(n, [&](std::size_t i) {
    // The first range's table sizes its columns for the whole text: the
    // others are appended to it.
    const std::size_t end = i == 0 ? text.size() : starts[i + 1];
    const auto bytes = static_cast<double>(end - readers[i].cursor().offset);
    read_range(readers[i], text.substr(0, starts[i + 1]), bytes, false, reads[i]);
  });
  if (!read) return std::nullopt;

  RangeRead& joined = reads.front();
  std::uint64_t records = 0;
  for (std::size_t i = 0; i < n; ++i) {
    RangeRead& read = reads[i];
    if (read.hard_error || read.column_error || read.stopped) return std::nullopt;
    if (i > 0) {
      if (!joined.table.joins(read.table)) return std::nullopt;
      for (Diagnostic& d : read.diagnostics) {
        d.record_index += records;
        joined.diagnostics.push_back(std::move(d));
      }
      joined.losses.merge(shifted(read.losses, records));
      joined.table.append_rows(std::move(read.table));
    }
    records = joined.table.rows();
  }
  if (records > MAX_KIRVL_RECORDS || !joined.table.cells_within_bound()) return std::nullopt;
  return finish_read(joined);
}

}  // namespace kirv
