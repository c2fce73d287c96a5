// One Arrow column grown value by value. A column starts without a type and
// takes the narrowest one that holds every value it receives exactly; a
// value no such type holds is a conflict, never a conversion.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kirv/arrow_c.hpp"
#include "kirv/entry_map.hpp"
#include "kirv/parser.hpp"
#include "kirv/value.hpp"

namespace kirv {

enum class ColumnKind : std::uint8_t { Null, Bool, Int, Float, String, Struct, List, Json };

std::string_view column_kind_name(ColumnKind kind);

// Arrow readers refuse types nested deeper than they recurse (pyarrow: 64
// levels, counting the table's own struct); a column nests at most this deep.
inline constexpr std::size_t MAX_ARROW_COLUMN_NESTING = 60;

// Where and why a value did not fit: the path below the column (".key" and
// "[]" steps) and the reason, a sentence that follows the field's name.
struct ColumnConflict {
  std::string path;
  std::string reason;
};

// "holds {held} and {offered} values; no Arrow type holds both exactly"
ColumnConflict kinds_conflict(ColumnKind held, ColumnKind offered, std::string_view detail = {});

// Bits appended one at a time, least significant first: validity bitmaps
// and boolean values.
class BitVector {
 public:
  void push(bool bit) {
    if (size_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<std::uint8_t>(1u << (size_ % 8));
    ++size_;
  }
  void push_many(bool bit, std::size_t count);
  // Appends every bit of other after these.
  void append(const BitVector& other);
  bool at(std::size_t i) const { return (bytes_[i / 8] >> (i % 8)) & 1u; }
  std::size_t size() const { return size_; }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t size_ = 0;
};

// Offsets appended one at a time, 32-bit (the layout readers expect) for
// as long as they fit and 64-bit from the first one that does not: the
// column is built in the layout it is exported in.
class OffsetVector {
 public:
  std::size_t size() const { return wide_.empty() ? narrow_.size() : wide_.size(); }
  std::int64_t operator[](std::size_t i) const { return wide_.empty() ? narrow_[i] : wide_[i]; }
  std::int64_t back() const { return wide_.empty() ? narrow_.back() : wide_.back(); }
  void push(std::int64_t offset) {
    if (wide_.empty() && offset <= std::numeric_limits<std::int32_t>::max()) {
      narrow_.push_back(static_cast<std::int32_t>(offset));
    } else {
      push_wide(offset);
    }
  }
  // n zero offsets, narrow.
  void assign_zeros(std::size_t n) {
    narrow_.assign(n, 0);
    wide_ = {};
  }
  void reserve(std::size_t n) {
    if (wide_.empty()) {
      narrow_.reserve(n);
    } else {
      wide_.reserve(n);
    }
  }
  bool is_wide() const { return !wide_.empty(); }
  std::vector<std::int32_t>& narrow() { return narrow_; }
  std::vector<std::int64_t>& wide() { return wide_; }

 private:
  void push_wide(std::int64_t offset);

  std::vector<std::int32_t> narrow_;
  std::vector<std::int64_t> wide_;  // empty while every offset fits narrow_
};

class ColumnBuilder {
 public:
  // fixed: the kind a declaration or an earlier batch settled; Null infers.
  // depth: how many struct and list levels enclose the column.
  explicit ColumnBuilder(ColumnKind fixed = ColumnKind::Null, std::size_t depth = 0);

  // Appends v as the next row; on a conflict the column is unchanged in
  // its first rows() rows and the conflict is returned.
  std::optional<ColumnConflict> append(const Value& v);
  // The same for a scalar, which appends as its value would.
  std::optional<ColumnConflict> append(const Scalar& s);
  void append_null();
  void pad_to(std::size_t rows) {
    while (rows_ < rows) append_null();
  }

  // Settles the kind of a column that has no values yet.
  void fix(ColumnKind kind);
  // Makes room for `margin` times `expected` times what every buffer holds
  // now, unless it has room for `expected` times already: a read that
  // knows how much input is left sizes its columns once, instead of
  // doubling them into buffers up to twice the size they need.
  void reserve_scaled(double expected, double margin);

  std::size_t rows() const { return rows_; }
  // The kind the finished column has: numbers that mixed ints and floats
  // are Float (when exact, see widening_conflict).
  ColumnKind kind() const;
  // The value of row i as it was appended.
  Value value_at(std::size_t row) const;
  // A conflict when ints and floats met and some int has no exact float.
  std::optional<ColumnConflict> widening_conflict() const;
  // The column's first `rows` rows as canonical JSON texts, nulls kept.
  ColumnBuilder to_json(std::size_t rows) const;

  // Whether the rows of tail, a column grown from the values that follow
  // this one's, join this column without a conflict.
  bool joins(const ColumnBuilder& tail) const;
  // Appends tail's rows, as appending its values one by one would: the
  // same column, whichever way the values were split. Where the two do not
  // join, or one is JSON text already, both become JSON text, the column
  // of mixed values. tail is spent.
  void append_rows(ColumnBuilder&& tail);

  // Moves the column out through the Arrow C data interface; the builder
  // is spent afterwards. Call widening_conflict() first.
  void export_to(std::string_view name, ArrowSchema& schema, ArrowArray& array);

 private:
  void become(ColumnKind kind);
  std::optional<ColumnConflict> append_number(std::int64_t bits, bool is_float);
  void append_text(std::string_view text);
  // The struct child for key, added with its first rows absent when new.
  std::size_t child_for(std::string_view key, std::size_t rows);
  std::optional<ColumnConflict> append_struct(const Object& object);
  std::optional<ColumnConflict> append_list(const Array& array);
  // A column's validity bits exist from its first null on: until then
  // every row is valid, and a column without nulls exports no bitmap.
  void mark_valid() {
    if (null_count_ > 0) validity_.push(true);
  }
  bool is_valid(std::size_t row) const { return null_count_ == 0 || validity_.at(row); }
  // The bits of the rows so far, all valid, for a column about to take its
  // first null.
  void start_validity() {
    if (null_count_ == 0) validity_.push_many(true, rows_);
  }

  ColumnKind kind_ = ColumnKind::Null;
  bool fixed_ = false;
  std::size_t depth_ = 0;
  std::size_t rows_ = 0;
  std::size_t null_count_ = 0;
  BitVector validity_;
  // Bool
  BitVector bits_;
  // Int and Float: the value's bits; row_is_float_ only once both met.
  std::vector<std::int64_t> words_;
  std::vector<bool> row_is_float_;
  bool has_int_ = false;
  bool has_float_ = false;
  // String and Json: offsets into text_; List: offsets into the child.
  OffsetVector offsets_;
  std::string text_;
  // Struct: one child per key in first-seen order; List: one child.
  EntryMap<std::string, std::size_t> child_index_;
  std::vector<std::string> child_names_;
  std::vector<std::unique_ptr<ColumnBuilder>> children_;
  std::vector<BitVector> child_present_;  // Struct: which rows had each key
};

}  // namespace kirv
