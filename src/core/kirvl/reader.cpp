// The reader over a text in memory: prologue, line classification and the
// whole-document read.
#include <algorithm>
#include <cstring>

#include "kirvl/errors.hpp"
#include "kirvl/line_parts.hpp"
#include "kirvl/read_loop.hpp"
#include "util/ascii.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

// The directive that must open a document; a later line starting with it is parsed again as a
// prologue and then skipped.
constexpr std::string_view PROLOGUE_DIRECTIVE = "!kirvl";

// t is the directive, alone or followed by a space or tab.
bool is_directive(std::string_view t, std::string_view directive) {
  // A space or tab must follow the prefix, so "!fieldsx" is not "!fields", while "!fields" alone
  // still matches.
  return t.starts_with(directive) && (t.size() == directive.size() || is_wsp(t[directive.size()]));
}

// Unsigned addition wraps on overflow, which makes the sum smaller than a; for example UINT64_MAX
// + 1 wraps to 0, so the result is UINT64_MAX instead.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

// The lines of a text held in memory; every view is a slice of it.
class TextLines {
 public:
  // The cursor is held by reference, so every read moves the owning reader's cursor and persists
  // after this object is gone; text_ must be the same text the cursor's offsets were taken from.
  TextLines(std::string_view text, ReaderCore::Cursor& cursor) : text_(text), cursor_(cursor) {}

  std::optional<SourceLine> read() {
    // A text ending in '\n' yields no empty last line, because the offset then equals the size.
    if (cursor_.offset >= text_.size()) return std::nullopt;
    // Only one line of lookahead is kept: push_back restores the position before the latest read,
    // not any earlier one.
    last_ = cursor_;
    const char* begin = text_.data() + cursor_.offset;
    std::size_t rest = text_.size() - cursor_.offset;
    const void* feed = std::memchr(begin, '\n', rest);
    std::size_t length = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - begin) : rest;
    // start is the line's byte offset in the whole text, which add_block_line later uses to slice
    // the block straight out of text_.
    SourceLine line{std::string_view(begin, length), cursor_.next_line++, cursor_.offset};
    // The offset skips the '\n' too; a last line without one ends exactly at the end of the text.
    cursor_.offset += feed ? length + 1 : length;
    // CRLF endings are stripped from the view only; because start + text.size() then stops before
    // the '\r', a block never ends with a stray carriage return.
    if (!line.text.empty() && line.text.back() == '\r') line.text.remove_suffix(1);
    return line;
  }

  void push_back() { cursor_ = last_; }

  void begin_record(const SourceLine& line) {
    // Reset per record so nothing leaks from the previous one; the line stays a view into text_.
    input_ = RecordInput{};
    input_.line = line.text;
    input_.line_number = line.number;
    has_block_ = false;
  }

  // Blank lines need no bookkeeping: if a later block line follows, the slice in record_input
  // covers them anyway, and trailing ones fall outside block_end_.
  void add_blank(const SourceLine&) {}

  // The block is one contiguous slice from the first block line's start to the end of the last
  // one's text, keeping indentation and interior blank lines verbatim.
  void add_block_line(const SourceLine& line) {
    if (!has_block_) {
      has_block_ = true;
      block_start_ = line.start;
      input_.block_first_line = line.number;
    }
    block_end_ = line.start + line.text.size();
  }

  RecordInput record_input() {
    // A record without block lines keeps the empty block from begin_record.
    if (has_block_) input_.block = text_.substr(block_start_, block_end_ - block_start_);
    std::size_t l = input_.line.size();
    input_.size = saturating_add(l, input_.block.size());
    if (input_.size > MAX_KIRVL_RECORD_BYTES) {
      input_.truncated = true;
      if (l < MAX_KIRVL_RECORD_BYTES) {
        std::size_t room = MAX_KIRVL_RECORD_BYTES - l;
        input_.block = input_.block.substr(0, unicode::floor_char_boundary(input_.block, room));
      } else {
        // When the line alone reaches the limit, the line is cut and the block dropped entirely.
        input_.line = input_.line.substr(0, unicode::floor_char_boundary(input_.line, MAX_KIRVL_RECORD_BYTES));
        input_.block = {};
      }
    }
    return input_;
  }

 private:
  std::string_view text_;
  ReaderCore::Cursor& cursor_;
  ReaderCore::Cursor last_;
  RecordInput input_;
  // Where the record's block lines begin and end in the text; a record
  // without block lines has no start.
  std::size_t block_start_ = 0;
  std::size_t block_end_ = 0;
  bool has_block_ = false;
};

// A reserved cell needs at least this many bytes of text: rows reserved
// from the line count cannot outgrow the text by more than a few times.
constexpr std::size_t MIN_TEXT_BYTES_PER_RESERVED_CELL = 8;

// Sizes the rows once, from the first record's width and the number of
// lines: growing a vector of hundreds of megabytes step by step costs more
// than the parse (every step copies and faults in fresh pages).
void reserve_cells(std::vector<KirvlCell>& cells, std::string_view text, std::size_t width) {
  // Counts '\n' bytes only; a final line without a newline is not counted, which only lowers the
  // reservation.
  std::size_t lines = 0;
  for (const char* p = text.data(); const void* feed = std::memchr(p, '\n', text.data() + text.size() - p);
       p = static_cast<const char*>(feed) + 1) {
    ++lines;
  }
  // Example: 1000 lines of width 5 would ask for 5000 cells, but a 20000-byte text caps the
  // reservation at 2500.
  cells.reserve(std::min(lines * width, text.size() / MIN_TEXT_BYTES_PER_RESERVED_CELL));
}

}  // namespace

KirvlResult<std::uint32_t> parse_prologue(std::string_view t, std::uint64_t line) {
  // The size test requires at least one byte after "!kirvl", so a bare "!kirvl" is reported as a
  // missing prologue rather than read as an empty version.
  if (!(t.size() > PROLOGUE_DIRECTIVE.size() && is_directive(t, PROLOGUE_DIRECTIVE))) {
    return hard_error(KirvlErrorKind::MissingPrologue, line, "expected `!kirvl <version>`, found `" + elide(t) + "`");
  }
  // Skips the directive and the one separator byte is_directive guaranteed, then trims the rest.
  std::string_view v = unicode::trim(t.substr(PROLOGUE_DIRECTIVE.size() + 1));
  bool digits = !v.empty();
  // Only ASCII digits pass: a sign, a fraction or an empty version is refused.
  for (char c : v) digits = digits && ascii::is_digit(c);
  if (!digits) {
    return hard_error(KirvlErrorKind::MissingPrologue, line,
                      "prologue version must be a decimal integer, found `" + elide(v) + "`");
  }
  std::uint64_t version = 0;
  for (char c : v) {
    version = version * 10 + static_cast<std::uint64_t>(c - '0');
    // Accumulation stops once past UINT32_MAX, so a long digit string cannot overflow 64 bits; any
    // such value already differs from KIRVL_VERSION.
    if (version > UINT32_MAX) break;
  }
  if (version != KIRVL_VERSION) {
    return hard_error(KirvlErrorKind::UnsupportedVersion, line,
                      "KIRVL version `" + std::string(v) + "` is not supported (this build implements " +
                          std::to_string(KIRVL_VERSION) + ")");
  }
  return KIRVL_VERSION;
}

// t must be non-empty, since t[0] is read. Order matters: the block-comment toggle is tested
// first, so directives inside a block comment are skipped, not parsed.
KirvlResult<LineClass> classify(ReaderState& state, std::string_view t, std::uint64_t line) {
  if (comments::is_block_toggle(t)) {
    state.in_block_comment = !state.in_block_comment;
    return LineClass::Skip;
  }
  if (state.in_block_comment) return LineClass::Skip;
  if (t[0] == '!') {
    if (is_directive(t, "!fields")) {
      auto list = parse_field_list(t, line);
      // A malformed field list is reported before the list-count limit is tested.
      if (!list) return std::move(list).error();
      if (state.field_lists.size() == MAX_KIRVL_FIELD_LISTS) {
        return hard_error(KirvlErrorKind::LimitExceeded, line,
                          "more than " + std::to_string(MAX_KIRVL_FIELD_LISTS) + " field lists in one document");
      }
      // The new list becomes the current one for every later record; earlier lists stay in place,
      // so records already read keep valid indices.
      state.current_field_list = state.field_lists.size();
      state.field_lists.push_back(std::move(list).value());
      return LineClass::Skip;
    }
    if (is_directive(t, PROLOGUE_DIRECTIVE)) {
      // A repeated prologue is only checked for errors; its version is discarded.
      auto version = parse_prologue(t, line);
      if (!version) return std::move(version).error();
      return LineClass::Skip;
    }
    std::string message = "`";
    message += elide(t);
    message += "` is neither a prologue nor a field list; a record starting with `!` must quote it";
    return hard_error(KirvlErrorKind::UnknownDirective, line, std::move(message));
  }
  // Line comments are tested after directives, so a line starting with '!' never counts as a
  // comment.
  if (comments::is_line_comment(t)) return LineClass::Skip;
  return LineClass::Record;
}

KirvlResult<void> note_orphan(ReaderState& state, std::string_view t, std::uint64_t line) {
  if (state.pending.size() == MAX_KIRVL_PENDING_DIAGNOSTICS) {
    return hard_error(KirvlErrorKind::LimitExceeded, line,
                      "more than " + std::to_string(MAX_KIRVL_PENDING_DIAGNOSTICS) +
                          " indented lines with no open record before the next record");
  }
  // The diagnostic is tied to records_seen, the index the next record will get; RecordBuilder
  // moves pending diagnostics into that record, and read_document appends whatever remains after
  // the last one.
  state.pending.push_back(Diagnostic{"indented line `" + elide(t) + "` has no open record; discarded",
                                     state.records_seen, line, DiagnosticKind::OrphanBlockLine});
  return {};
}

KirvlResult<std::size_t> require_field_list(const ReaderState& state, std::uint64_t line) {
  if (state.current_field_list) return *state.current_field_list;
  return hard_error(KirvlErrorKind::NoFieldList, line, "record line with no `!fields` in effect");
}

KirvlResult<ReaderCore> ReaderCore::start(std::string_view text, bool validate) {
  ReaderCore reader;
  reader.state_.validate = validate;
  // A leading byte order mark is skipped by starting the cursor past it, so the prologue test sees
  // "!kirvl" first.
  if (text.starts_with(unicode::BYTE_ORDER_MARK)) reader.cursor_.offset = unicode::BYTE_ORDER_MARK.size();
  TextLines lines(text, reader.cursor_);
  // The prologue is read through the reader's own cursor, so the returned reader resumes just
  // after it.
  auto version = read_prologue(reader.state_, lines);
  if (!version) return std::move(version).error();
  return reader;
}

// Continues from a saved state and cursor without reading the prologue again; the cursor must
// belong to the same text later passed to next_item.
ReaderCore ReaderCore::resume(ReaderState state, Cursor cursor) {
  ReaderCore reader;
  reader.state_ = std::move(state);
  reader.cursor_ = cursor;
  return reader;
}

KirvlItem ReaderCore::next_item(std::string_view text) {
  std::vector<Value> values;
  KirvlItem item = next_item_into(text, values);
  // Values are collected into a local vector and moved into the record only when the item is a
  // record; otherwise they are dropped.
  if (auto* record = std::get_if<KirvlRecord>(&item)) record->values = std::move(values);
  return item;
}

KirvlItem ReaderCore::next_item_into(std::string_view text, std::vector<Value>& cells) {
  // Each call wraps the member cursor in a fresh TextLines, so every call must pass the same text.
  TextLines lines(text, cursor_);
  return read_record(state_, lines, cells);
}

KirvlItem ReaderCore::next_item_into(std::string_view text, ScalarCells& cells) {
  TextLines lines(text, cursor_);
  return read_record(state_, lines, cells);
}

KirvlItem ReaderCore::next_item_into(std::string_view text, std::vector<KirvlCell>& cells) {
  TextLines lines(text, cursor_);
  // Pairing the cells with the text lets inline texts be stored as offsets into it.
  DocumentCells document_cells{cells, text};
  return read_record(state_, lines, document_cells);
}

namespace {

// Reads the records of document.text() into document.
KirvlResult<KirvlDocument> read_document(KirvlDocument&& document, bool validate) {
  const std::string_view text = document.text();
  auto started = ReaderCore::start(text, validate);
  if (!started) return std::move(started).error();
  ReaderCore& reader = started.value();
  while (true) {
    // The cell count before the read is where this record's cells begin, kept in record_starts.
    const std::size_t start = document.cells.size();
    KirvlItem item = reader.next_item_into(text, document.cells);
    if (auto* error = std::get_if<KirvlHardError>(&item)) return std::move(*error);
    auto* record = std::get_if<KirvlRecord>(&item);
    // An item that is neither an error nor a record ends the document.
    if (record == nullptr) break;
    // The limit is tested before the record is stored, so at most MAX_KIRVL_RECORDS are kept.
    if (document.size() == MAX_KIRVL_RECORDS) {
      return hard_error(KirvlErrorKind::LimitExceeded, record->line,
                        "more than " + std::to_string(MAX_KIRVL_RECORDS) + " records in an in-memory parse");
    }
    document.record_starts.push_back(start);
    // After the first record, cells.size() is that record's width, because its cells started at 0;
    // the reservation is made once, from that width.
    if (document.size() == 1) reserve_cells(document.cells, text, document.cells.size());
    document.record_field_lists.push_back(record->field_list);
    document.record_lines.push_back(record->line);
    for (Diagnostic& d : record->diagnostics) document.diagnostics.push_back(std::move(d));
    document.losses.merge(record->losses);
  }
  ReaderState& state = reader.state();
  // Orphan lines after the last record have no record to go to, so they join the document's
  // diagnostics at the end.
  for (Diagnostic& d : state.pending) document.diagnostics.push_back(std::move(d));
  state.pending.clear();
  document.version = state.version;
  document.field_lists = std::move(state.field_lists);
  return std::move(document);
}

}  // namespace

KirvlResult<KirvlDocument> parse_lines_with(std::string_view text, bool validate) {
  KirvlDocument document;
  document.own_text = text;
  return read_document(std::move(document), validate);
}

KirvlResult<KirvlDocument> parse_lines_borrowing(std::string_view text, bool validate) {
  KirvlDocument document;
  document.borrowed_text = text;
  return read_document(std::move(document), validate);
}

}  // namespace kirv
