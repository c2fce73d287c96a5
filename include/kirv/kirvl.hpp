// KIRVL, the record-per-line companion format: limits, hard errors and
// diagnostics, field declarations, the reader, documents and streams.
// Nothing here throws: failures are KirvlHardError values (or, for file
// streams, I/O failures).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kirv/loss.hpp"
#include "kirv/pattern_cache.hpp"
#include "kirv/result.hpp"
#include "kirv/value.hpp"

namespace kirv {

// --- limits ----------------------------------------------------------------

inline constexpr std::uint32_t KIRVL_VERSION = 1;
inline constexpr std::size_t MAX_KIRVL_RECORD_BYTES = 16'777'216;  // record line plus block text
inline constexpr std::size_t MAX_KIRVL_RECORDS = 16'777'216;       // per in-memory parse
inline constexpr std::size_t MAX_KIRVL_FIELD_LISTS = 65'536;       // per document
inline constexpr std::size_t MAX_KIRVL_FIELDS = 4'096;             // per field list
inline constexpr std::size_t MAX_KIRVL_FIELD_NAME_BYTES = 255;
// Diagnostics waiting for the next record (orphan lines). A stream holds
// them until a record takes them, so they must not grow with the input.
inline constexpr std::size_t MAX_KIRVL_PENDING_DIAGNOSTICS = 65'536;
// Read buffer of file streams.
inline constexpr std::size_t KIRVL_READ_BUFFER_BYTES = 8'192;

// --- hard errors and diagnostics -------------------------------------------

enum class KirvlErrorKind : std::uint8_t {
  MissingPrologue,
  UnsupportedVersion,
  UnknownDirective,
  NoFieldList,
  MalformedFieldList,
  DuplicateField,
  MarkerChain,
  NonDeterministicHint,
  BlockWithType,
  ZeroArity,
  Unwritable,
  LimitExceeded,
};

std::string_view kind_name(KirvlErrorKind kind);

struct KirvlHardError {
  KirvlErrorKind kind;
  std::uint64_t line;  // 1-based; 0 where no line applies
  std::string message;
};

// "KIRVL {kind} at line {line}: {message}"
std::string to_text(const KirvlHardError& error);

template <class T>
using KirvlResult = Result<T, KirvlHardError>;

enum class DiagnosticKind : std::uint8_t {
  MissingFields,
  ExtraFields,
  CastFailed,
  UnknownBlockKey,
  BlockFieldNotDeclared,
  OrphanBlockLine,
  ConstraintViolation,
  RecordTruncated,
};

std::string_view kind_name(DiagnosticKind kind);

struct Diagnostic {
  std::string message;
  std::uint64_t record_index;  // 0-based
  std::uint64_t line;          // 1-based
  DiagnosticKind kind;
};

// --- field declarations and typed values ------------------------------------

// The reading an inline part gets: one of the four typed readings, or the
// untyped one (no type, or a type name without a typed reading).
enum class InlineType : std::uint8_t { Untyped, Int, Bool, Float, String };

// One declared field. What follows from the declared parts (their inline
// reading) is worked out by the constructor, from the parts it is given.
class FieldDecl {
 public:
  explicit FieldDecl(std::string name, std::optional<std::string> type_hint = std::nullopt,
                     Constraints constraints = {}, bool block = false);

  Constraints constraints;
  std::string name;
  std::optional<std::string> type_hint;
  bool block = false;

  // The type hint, else the constraints' type name, else null.
  const std::string* effective_type() const {
    if (type_hint) return &*type_hint;
    return constraints.type_name ? &*constraints.type_name : nullptr;
  }
  // The reading of effective_type().
  InlineType inline_type() const { return inline_type_; }

 private:
  InlineType inline_type_ = InlineType::Untyped;
};

struct FieldList {
  std::vector<FieldDecl> fields;
  std::size_t arity = 0;  // declarations without block
  std::uint64_t line = 0;
};

// The field list of records written without one: every key of every
// record, in the order first seen. A record whose key order means nothing
// (a mapping other than a dict, for a Python caller) adds its keys in byte
// order, so that the list does not depend on it.
class FieldSynthesis {
 public:
  void add(const Object& record, bool keep_order);
  // One key of a record whose keys come in their own order.
  void add_name(std::string_view name);
  std::vector<FieldDecl> take() && { return std::move(fields_); }

 private:
  std::vector<FieldDecl> fields_;
  EntryMap<std::string, int> seen_;
};

// A declaration marked block may not also be typed (by a hint or a
// `type:` constraint): the BlockWithType error at line, or none.
KirvlResult<void> block_with_type(const FieldDecl& decl, std::uint64_t line);

// --- records and documents -----------------------------------------------------

struct KirvlRecord {
  // One value per declaration of its field list, in declaration order;
  // fields that received nothing hold Null.
  std::vector<Value> values;
  std::uint64_t index = 0;
  std::uint64_t line = 0;
  std::size_t field_list = 0;
  std::vector<Diagnostic> diagnostics;
  // What the KIRV parser dropped or cut in the block, beyond what the
  // diagnostics say: paths run from the record ("[4].tags"), lines are the
  // document's.
  LossReport losses;
};

// The record values as an object keyed by the field names.
Value record_object(const FieldList& list, std::span<const Value> values);

// Where a text lies in a document's text.
struct TextSlice {
  std::size_t offset = 0;
  std::size_t size = 0;
};

// One field's value in a document, in the order of Value's kinds. An inline
// text is the slice of the document's text it was read from, so that reading
// a document makes and frees no string per field; a block value is held
// whole. Slices are offsets, so a document copies and moves freely.
using KirvlCell = std::variant<TextSlice, std::int64_t, double, bool, Null, Box<Value>>;

struct KirvlDocument {
  std::uint32_t version = KIRVL_VERSION;
  std::vector<FieldList> field_lists;
  std::vector<std::size_t> record_field_lists;
  std::vector<std::uint64_t> record_lines;
  std::vector<Diagnostic> diagnostics;  // records' diagnostics in order, then the trailing ones
  LossReport losses;                    // every record's block losses
  // The text read, which the text cells slice: the document's own copy, or
  // the caller's text when it was read by parse_lines_borrowing.
  std::string own_text;
  std::string_view borrowed_text;
  // The records' values row after row, each row in the declaration order of
  // the record's field list. Keys live once, in the field lists: a record
  // costs its values only.
  std::vector<KirvlCell> cells;
  std::vector<std::size_t> record_starts;  // first cell of each record

  std::size_t size() const { return record_starts.size(); }
  std::span<const KirvlCell> record_cells(std::size_t i) const {
    return {cells.data() + record_starts[i], field_lists[record_field_lists[i]].fields.size()};
  }
  std::string_view text() const { return borrowed_text.data() != nullptr ? borrowed_text : own_text; }
  std::string_view text_of(TextSlice slice) const { return text().substr(slice.offset, slice.size); }
  Value value_of(const KirvlCell& cell) const;
  // Record i as an object keyed by field name.
  Value record(std::size_t i) const;

  // "[" records as canonical JSON joined by "," "]".
  std::string to_json() const;
  // Each record as canonical JSON followed by a line feed.
  std::string to_ndjson() const;
  // Canonical KIRVL text: the prologue, then each run of records that share
  // a field list under that list. With losses, also the places the reader
  // will not give back as written (see write_lines).
  KirvlResult<std::string> to_kirvl(LossReport* losses = nullptr) const;
};

// Canonical KIRVL text of records under one field list, or an Unwritable
// error (line 0) when the text would not read back as the same records.
// NaN and the infinities are the exception: with no KIRVL form, they are
// written as absent on a record line and as null in a block, and read back
// as null; losses, when given, notes where ("[2].score").
KirvlResult<std::string> write_lines(std::span<const FieldDecl> fields, std::span<const Value> records,
                                     LossReport* losses = nullptr);

// Records already laid out by field: row r holds record r's value of each
// field in the field list's order, and an empty cell is a field the record
// does not have. Keys outside the field list are never written, so a table
// needs none of them.
struct RecordTable {
  std::size_t width = 0;
  std::vector<std::optional<Value>> cells;
};

// write_lines of the records that table lays out under fields (its width).
KirvlResult<std::string> write_lines(std::span<const FieldDecl> fields, const RecordTable& table,
                                     LossReport* losses = nullptr);

// Parses a whole document in memory, keeping a copy of the text for its
// text cells; the first hard error instead of a document.
KirvlResult<KirvlDocument> parse_lines_with(std::string_view text, bool validate);
// As parse_lines_with, but the document's text cells view text itself,
// which must outlive the document and its copies: no copy of a text that is
// kept anyway.
KirvlResult<KirvlDocument> parse_lines_borrowing(std::string_view text, bool validate);

struct KirvlEnd {};
using KirvlItem = std::variant<KirvlEnd, KirvlRecord, KirvlHardError>;

struct ScalarCells;

// The state every reader shares, whatever its line source: field lists,
// diagnostics waiting for a record, comment state and mode.
struct ReaderState {
  std::vector<FieldList> field_lists;
  std::optional<std::size_t> current_field_list;
  std::vector<Diagnostic> pending;
  std::uint64_t records_seen = 0;
  std::uint32_t version = 0;
  bool in_block_comment = false;
  bool finished = false;
  bool validate = false;
  PatternCache patterns;
};

// Reads a borrowed text record by record. The text is never copied; every
// call must pass the same text.
class ReaderCore {
 public:
  // A reader positioned after the prologue.
  static KirvlResult<ReaderCore> start(std::string_view text, bool validate);

  // The next record, the end, or a hard error; after the end or an error,
  // the end on every call.
  KirvlItem next_item(std::string_view text);
  // As next_item, but a record's values are appended to cells and its
  // `values` stays empty: a whole document keeps all values in one vector.
  KirvlItem next_item_into(std::string_view text, std::vector<Value>& cells);
  // As next_item_into, with inline values as scalars viewing the text; only
  // for a reader that does not validate.
  KirvlItem next_item_into(std::string_view text, ScalarCells& cells);
  // As next_item_into, with inline texts as slices of text.
  KirvlItem next_item_into(std::string_view text, std::vector<KirvlCell>& cells);

  const ReaderState& state() const { return state_; }
  ReaderState& state() { return state_; }

  // Where the next line starts. Handing a line back rewinds it: the text is
  // in memory, so re-reading a line is cheaper than keeping it aside.
  struct Cursor {
    std::size_t offset = 0;
    std::uint64_t next_line = 1;
  };

  // A reader that goes on at cursor in state: one part of a text read on
  // its own, by a reader given the prologue and field lists before it.
  static ReaderCore resume(ReaderState state, Cursor cursor);
  Cursor cursor() const { return cursor_; }

 private:
  ReaderState state_;
  Cursor cursor_;
};

// --- file streams -------------------------------------------------------------

// A read that failed once the file was open: an operating-system error or
// a line that is not UTF-8.
struct KirvlIoError {
  Failure failure;
};

using KirvlStreamItem = std::variant<KirvlEnd, KirvlRecord, KirvlHardError, KirvlIoError>;

// Streams a file record by record. Live memory is bounded by the record
// limit whatever the file holds: longer lines are read and counted, not
// kept.
class KirvlFileStream {
 public:
  struct Impl;

  using Opened = std::variant<KirvlFileStream, KirvlHardError, KirvlIoError, Failure>;

  // Opens the file and reads up to the prologue: the stream, a hard error,
  // a read failure, or the failure to open (Failure). read_buffer_bytes
  // exists for tests that split records across reads.
  static Opened open(const std::string& path, bool validate, std::size_t read_buffer_bytes = KIRVL_READ_BUFFER_BYTES);

  KirvlStreamItem next();
  const ReaderState& state() const;

  KirvlFileStream(KirvlFileStream&&) noexcept;
  KirvlFileStream& operator=(KirvlFileStream&&) noexcept;
  ~KirvlFileStream();

 private:
  explicit KirvlFileStream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Streams the records of a text it holds, one at a time, as KirvlFileStream
// does a file's.
class KirvlTextStream {
 public:
  // Reads up to the prologue: the stream, or the hard error there.
  static KirvlResult<KirvlTextStream> open(std::string text, bool validate);

  // The next record, the end, or a hard error; never a read failure.
  KirvlStreamItem next();
  const ReaderState& state() const { return reader_.state(); }

 private:
  KirvlTextStream(std::string text, ReaderCore reader) : text_(std::move(text)), reader_(std::move(reader)) {}

  std::string text_;
  ReaderCore reader_;  // keeps offsets into text_ only, so the text may move with it
};

}  // namespace kirv
