// Growing one column: the kind a column takes from its values, conflicts,
// and the rows read back as values for a column that turns to JSON text.
#include "kirvl/column_builder.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cmath>

#include "kirv/json.hpp"
#include "util/numbers.hpp"

namespace kirv {
namespace {

// An int converts exactly only when the double lands on it; one that rounds
// up to 2^63 would not convert back at all.
bool exact_as_double(std::int64_t i) {
  double d = static_cast<double>(i);
  // The range check comes before the cast back, since converting a double at or past 2^63 to int64
  // is undefined. INT64_MAX becomes exactly 2^63 and fails here; 2^53 + 1 becomes 2^53 and fails
  // the comparison.
  return d >= -numbers::TWO_TO_63 && d < numbers::TWO_TO_63 && static_cast<std::int64_t>(d) == i;
}

// A Secret takes a String column, matching the "[SECRET]" text append writes for it.
ColumnKind kind_of(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Bool:
      return ColumnKind::Bool;
    case Value::Kind::Int:
      return ColumnKind::Int;
    case Value::Kind::Float:
      return ColumnKind::Float;
    case Value::Kind::Array:
      return ColumnKind::List;
    case Value::Kind::Object:
      return ColumnKind::Struct;
    case Value::Kind::Null:
      return ColumnKind::Null;
    case Value::Kind::String:
    case Value::Kind::Secret:
      break;
  }
  return ColumnKind::String;
}

// Index 0, the text, falls to the default and gives String.
ColumnKind scalar_kind(const Scalar& s) {
  // The alternatives in order: text, int, float, bool, null.
  switch (s.index()) {
    case 1:
      return ColumnKind::Int;
    case 2:
      return ColumnKind::Float;
    case 3:
      return ColumnKind::Bool;
    case 4:
      return ColumnKind::Null;
    default:
      break;
  }
  return ColumnKind::String;
}

// Hands the whole pages inside a buffer about to be freed back to the
// system. A freed buffer in the middle of an arena stays resident until
// reused, so a column joined into another would otherwise hold its copy
// until the whole read ends, raising the read's peak by a part's size.
template <class Buffer>
void release_pages(Buffer& buffer) {
  // Computed once per template instance, on first use.
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t end = begin + buffer.capacity() * sizeof(*buffer.data());
  // first rounds the start up and last rounds the end down, so only pages wholly inside the buffer
  // are released. With 4096-byte pages, a buffer at 5000 with capacity 10000 bytes gives first
  // 8192 and last 12288: one page.
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = end / page * page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

bool is_number(ColumnKind k) { return k == ColumnKind::Int || k == ColumnKind::Float; }

}  // namespace

// These names appear inside conflict sentences, so Struct reads as "object" and List as "array".
std::string_view column_kind_name(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Null:
      return "null";
    case ColumnKind::Bool:
      return "bool";
    case ColumnKind::Int:
      return "int";
    case ColumnKind::Float:
      return "float";
    case ColumnKind::String:
      return "string";
    case ColumnKind::Struct:
      return "object";
    case ColumnKind::List:
      return "array";
    case ColumnKind::Json:
      break;
  }
  return "JSON text";
}

void BitVector::push_many(bool bit, std::size_t count) {
  // Whole bytes at once where the run allows: padding a long column with
  // nulls must not cost a call per row.
  while (count > 0 && size_ % 8 != 0) {
    push(bit);
    --count;
  }
  // The first loop leaves size_ on a byte boundary, so whole bytes go in directly. Example: size
  // 5, count 20 gives 3 single pushes, 2 bytes (16 bits) and 1 more push, for size 26.
  bytes_.insert(bytes_.end(), count / 8, bit ? 0xFF : 0x00);
  size_ += count / 8 * 8;
  for (std::size_t i = 0; i < count % 8; ++i) push(bit);
}

void BitVector::append(const BitVector& other) {
  const std::size_t shift = size_ % 8;
  if (shift == 0) {
    // Aligned: other's bytes are copied as they are.
    bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
  } else {
    // Each byte of other straddles the last partial byte and a new one.
    for (std::uint8_t byte : other.bytes_) {
      // Bits past size_ in a last byte are always zero, since push only sets bits below size_ and
      // push_many fills whole bytes, so OR-ing other's shifted bytes adds no stray bits.
      bytes_.back() |= static_cast<std::uint8_t>(byte << shift);
      bytes_.push_back(static_cast<std::uint8_t>(byte >> (8 - shift)));
    }
  }
  size_ += other.size_;
  // Drops a spilled byte the bits do not reach. Example: 3 bits plus other's 5 are 8 bits in one
  // byte, but the loop pushed a second.
  bytes_.resize((size_ + 7) / 8);
}

void OffsetVector::push_wide(std::int64_t offset) {
  // On the first wide offset every narrow offset is copied into wide_ and narrow_ freed; from then
  // on the vector stays wide.
  if (wide_.empty()) {
    wide_.assign(narrow_.begin(), narrow_.end());
    narrow_ = {};
  }
  wide_.push_back(offset);
}

ColumnConflict kinds_conflict(ColumnKind held, ColumnKind offered, std::string_view detail) {
  std::string reason = "holds ";
  reason += column_kind_name(held);
  reason += " and ";
  reason += column_kind_name(offered);
  reason += " values; no Arrow type holds both exactly";
  reason += detail;
  // The path is empty here; each caller on the way up prefixes its own ".key" or "[]" step.
  return ColumnConflict{"", std::move(reason)};
}

ColumnBuilder::ColumnBuilder(ColumnKind fixed, std::size_t depth) : depth_(depth) {
  // A Null kind leaves the column inferring its kind from its values.
  if (fixed != ColumnKind::Null) fix(fixed);
}

void ColumnBuilder::fix(ColumnKind kind) {
  // Only a column that is still Null-kind takes the kind, so this never changes a column that
  // already took values. Rows appended so far (all nulls) become null rows of the new kind through
  // become.
  if (kind_ != ColumnKind::Null || kind == ColumnKind::Null) return;
  become(kind);
  fixed_ = true;
}

void ColumnBuilder::reserve_scaled(double expected, double margin) {
  // A buffer with room for what is expected keeps it: an estimate may be
  // asked for again, and a new one within the margin of the last must not
  // copy the buffer.
  auto grow = [expected, margin](auto& buffer) {
    // Example: size 1000 with expected 3 wants 3000; below that capacity the buffer is reserved to
    // 3000 × margin, say 3750 for a margin of 1.25.
    const double wanted = static_cast<double>(buffer.size()) * expected;
    if (wanted > static_cast<double>(buffer.capacity())) buffer.reserve(static_cast<std::size_t>(wanted * margin));
  };
  grow(validity_.bytes());
  grow(bits_.bytes());
  grow(words_);
  if (offsets_.is_wide()) {
    grow(offsets_.wide());
  } else {
    grow(offsets_.narrow());
  }
  grow(text_);
  for (auto& child : children_) child->reserve_scaled(expected, margin);
  for (auto& present : child_present_) grow(present.bytes());
}

// Takes a kind for a column that so far held only nulls: the rows so far
// become null rows of that kind.
void ColumnBuilder::become(ColumnKind kind) {
  kind_ = kind;
  // Every earlier row was a null, so each gets a false validity bit; null_count_ already equals
  // rows_.
  validity_.push_many(false, rows_);
  switch (kind) {
    case ColumnKind::Bool:
      bits_.push_many(false, rows_);
      break;
    case ColumnKind::Int:
    case ColumnKind::Float:
      words_.assign(rows_, 0);
      break;
    case ColumnKind::String:
    case ColumnKind::Json:
    case ColumnKind::List:
      // An offsets array has one entry more than its rows; all zeros makes each earlier null row
      // empty.
      offsets_.assign_zeros(rows_ + 1);
      break;
    case ColumnKind::Struct:
    case ColumnKind::Null:
      break;
  }
  // A list's single child starts without a kind, one nesting level deeper.
  if (kind == ColumnKind::List) children_.push_back(std::make_unique<ColumnBuilder>(ColumnKind::Null, depth_ + 1));
}

void ColumnBuilder::append_null() {
  // start_validity runs before the null is counted, so the earlier rows get true bits first.
  if (kind_ != ColumnKind::Null) start_validity();
  ++rows_;
  ++null_count_;
  switch (kind_) {
    case ColumnKind::Null:
      return;
    case ColumnKind::Bool:
      bits_.push(false);
      break;
    case ColumnKind::Int:
    case ColumnKind::Float:
      words_.push_back(0);
      // Per-row flags exist only once ints and floats have both been seen; before that the
      // column's one sort is implied.
      if (has_int_ && has_float_) row_is_float_.push_back(false);
      break;
    case ColumnKind::String:
    case ColumnKind::Json:
    case ColumnKind::List:
      // Repeating the last offset gives the null row zero length.
      offsets_.push(offsets_.back());
      break;
    case ColumnKind::Struct:
      // Children are not padded here; each is padded with pad_to when a later row reaches it, and
      // the absent bit keeps value_at from reading them.
      for (BitVector& present : child_present_) present.push(false);
      break;
  }
  validity_.push(false);
}

std::optional<ColumnConflict> ColumnBuilder::append(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::String:
      // Strings and secrets in a JSON column are written below as JSON text; elsewhere they take
      // the scalar path.
      if (kind_ != ColumnKind::Json) return append(Scalar(std::string_view(v.as_string())));
      break;
    case Value::Kind::Secret:
      if (kind_ != ColumnKind::Json) return append(Scalar(std::string_view("[SECRET]")));
      break;
    case Value::Kind::Int:
      return append(Scalar(v.as_int()));
    case Value::Kind::Float:
      return append(Scalar(v.as_float()));
    case Value::Kind::Bool:
      return append(Scalar(v.as_bool()));
    case Value::Kind::Null:
      return append(Scalar(Null{}));
    case Value::Kind::Array:
    case Value::Kind::Object:
      break;
  }
  if (kind_ == ColumnKind::Json) {
    std::string text;
    write_json(text, v);
    append_text(text);
    return std::nullopt;
  }
  ColumnKind offered = kind_of(v);
  // The depth check comes before become, so a column that nests too deep is left unchanged.
  if (depth_ == MAX_ARROW_COLUMN_NESTING) {
    return ColumnConflict{
        "", "nests deeper than " + std::to_string(MAX_ARROW_COLUMN_NESTING) + " levels, more than Arrow readers take"};
  }
  if (kind_ == ColumnKind::Null) become(offered);
  // kind(), not kind_, so a number column that mixed in floats is named float in the message.
  if (offered != kind_) return kinds_conflict(kind(), offered);
  if (offered == ColumnKind::Struct) return append_struct(v.as_object());
  return append_list(v.as_array());
}

std::optional<ColumnConflict> ColumnBuilder::append(const Scalar& s) {
  if (std::holds_alternative<Null>(s)) {
    append_null();
    return std::nullopt;
  }
  if (kind_ == ColumnKind::Json) {
    std::string text;
    write_json(text, to_value(s));
    append_text(text);
    return std::nullopt;
  }
  ColumnKind offered = scalar_kind(s);
  if (kind_ == ColumnKind::Null) become(offered);
  if (is_number(offered) && is_number(kind_)) {
    // A fixed int column takes no floats: its declaration says int.
    if (fixed_ && kind_ == ColumnKind::Int && offered == ColumnKind::Float) {
      return kinds_conflict(kind_, offered);
    }
    // Ints and floats share words_: a float is stored as its bit pattern and read back with
    // bit_cast in value_at.
    if (const auto* f = std::get_if<double>(&s)) return append_number(std::bit_cast<std::int64_t>(*f), true);
    return append_number(std::get<std::int64_t>(s), false);
  }
  // Once the numbers are handled, only text and bool remain as matching kinds.
  if (offered != kind_) return kinds_conflict(kind(), offered);
  if (const auto* text = std::get_if<std::string_view>(&s)) {
    append_text(*text);
    return std::nullopt;
  }
  bits_.push(std::get<bool>(s));
  ++rows_;
  mark_valid();
  return std::nullopt;
}

std::optional<ColumnConflict> ColumnBuilder::append_number(std::int64_t bits, bool is_float) {
  if (is_float ? !has_float_ : !has_int_) {
    // The first number of the other sort: from here on each row says which.
    if ((is_float && has_int_) || (!is_float && has_float_)) row_is_float_.assign(rows_, has_float_);
    (is_float ? has_float_ : has_int_) = true;
  }
  words_.push_back(bits);
  if (has_int_ && has_float_) row_is_float_.push_back(is_float);
  ++rows_;
  mark_valid();
  return std::nullopt;
}

void ColumnBuilder::append_text(std::string_view text) {
  // The new last offset is the end of this row's text.
  text_.append(text);
  offsets_.push(static_cast<std::int64_t>(text_.size()));
  ++rows_;
  mark_valid();
}

std::size_t ColumnBuilder::child_for(std::string_view key, std::size_t rows) {
  if (const std::size_t* index = child_index_.find_value(key)) return *index;
  child_index_.append_new(key, children_.size());
  child_names_.emplace_back(key);
  children_.push_back(std::make_unique<ColumnBuilder>(ColumnKind::Null, depth_ + 1));
  // A new child gets `rows` absent bits for the rows before the key first appeared; its builder
  // has no rows until padded.
  child_present_.emplace_back().push_many(false, rows);
  return children_.size() - 1;
}

std::optional<ColumnConflict> ColumnBuilder::append_struct(const Object& object) {
  for (const auto& [key, value] : object) {
    ColumnBuilder& child = *children_[child_for(key, rows_)];
    // Padding first puts the child's new row at the same index as this row.
    child.pad_to(rows_);
    if (auto conflict = child.append(value)) {
      conflict->path = "." + key + conflict->path;
      return conflict;
    }
  }
  // Whether each key was in the row: a key set to null and a missing key
  // are both null in Arrow, but not in the row's JSON text.
  for (std::size_t i = 0; i < children_.size(); ++i) child_present_[i].push(children_[i]->rows() > rows_);
  ++rows_;
  mark_valid();
  return std::nullopt;
}

std::optional<ColumnConflict> ColumnBuilder::append_list(const Array& array) {
  ColumnBuilder& child = *children_.front();
  for (const Value& item : array) {
    // On a conflict the items of this row already taken stay beyond the
    // last offset, where no row reads them.
    if (auto conflict = child.append(item)) {
      conflict->path = "[]" + conflict->path;
      return conflict;
    }
  }
  // Example: a child that held 5 rows and an array of 2 items gives offset 7.
  offsets_.push(static_cast<std::int64_t>(child.rows()));
  ++rows_;
  mark_valid();
  return std::nullopt;
}

ColumnKind ColumnBuilder::kind() const {
  // A column is Float from its first float value or by declaration.
  if (is_number(kind_)) return has_float_ || kind_ == ColumnKind::Float ? ColumnKind::Float : ColumnKind::Int;
  return kind_;
}

Value ColumnBuilder::value_at(std::size_t row) const {
  if (kind_ == ColumnKind::Null || !is_valid(row)) return Value();
  switch (kind_) {
    case ColumnKind::Bool:
      return Value(bits_.at(row));
    case ColumnKind::Int:
    case ColumnKind::Float: {
      // With no per-row flags, every number row has the column's one sort, given by has_float_.
      bool is_float = row_is_float_.empty() ? has_float_ : static_cast<bool>(row_is_float_[row]);
      return is_float ? Value(std::bit_cast<double>(words_[row])) : Value(words_[row]);
    }
    case ColumnKind::String:
    case ColumnKind::Json:
      return Value(std::string_view(text_).substr(static_cast<std::size_t>(offsets_[row]),
                                                  static_cast<std::size_t>(offsets_[row + 1] - offsets_[row])));
    case ColumnKind::Struct: {
      Object object;
      for (std::size_t i = 0; i < children_.size(); ++i) {
        // Absent keys are left out, so a missing key and a key set to null read back differently.
        if (child_present_[i].at(row)) {
          object.append_new(child_names_[i], children_[i]->value_at(row));
        }
      }
      return Value(std::move(object));
    }
    case ColumnKind::List: {
      Array items;
      // The list's items are the child's rows between this row's two offsets.
      for (auto i = offsets_[row]; i < offsets_[row + 1]; ++i) {
        items.push_back(children_.front()->value_at(static_cast<std::size_t>(i)));
      }
      return Value(std::move(items));
    }
    case ColumnKind::Null:
      break;
  }
  return Value();
}

std::optional<ColumnConflict> ColumnBuilder::widening_conflict() const {
  if (has_int_ && kind() == ColumnKind::Float) {
    for (std::size_t row = 0; row < rows_; ++row) {
      bool is_int = row_is_float_.empty() ? !has_float_ : !row_is_float_[row];
      // Only valid int rows are checked: a null row's zero word is no value.
      if (is_valid(row) && is_int && !exact_as_double(words_[row])) {
        return kinds_conflict(ColumnKind::Int, ColumnKind::Float,
                              "; " + std::to_string(words_[row]) + " has no exact float");
      }
    }
  }
  for (const auto& child : children_) {
    if (auto conflict = child->widening_conflict()) {
      // A list child adds a "[]" step to the path.
      conflict->path = (kind_ == ColumnKind::List ? "[]" : "") + conflict->path;
      return conflict;
    }
  }
  return std::nullopt;
}

ColumnBuilder ColumnBuilder::to_json(std::size_t rows) const {
  ColumnBuilder json(ColumnKind::Json);
  for (std::size_t row = 0; row < rows; ++row) {
    // Rows past this column's end, as in a column padded later, come out as nulls.
    if (row >= rows_) {
      json.append_null();
      continue;
    }
    Value v = value_at(row);
    (void)json.append(v);
  }
  return json;
}

bool ColumnBuilder::joins(const ColumnBuilder& tail) const {
  // A column of only nulls joins anything, and ints join floats here; whether every int has an
  // exact float is left to widening_conflict.
  if (kind_ == ColumnKind::Null || tail.kind_ == ColumnKind::Null) return true;
  if (is_number(kind_) && is_number(tail.kind_)) return true;
  if (kind_ != tail.kind_) return false;
  if (kind_ == ColumnKind::List) return children_.front()->joins(*tail.children_.front());
  if (kind_ != ColumnKind::Struct) return true;
  // Only keys both structs hold are compared; a key only in tail becomes a new child and cannot
  // conflict.
  for (std::size_t i = 0; i < tail.children_.size(); ++i) {
    const std::size_t* index = child_index_.find_value(tail.child_names_[i]);
    if (index != nullptr && !children_[*index]->joins(*tail.children_[i])) return false;
  }
  return true;
}

void ColumnBuilder::append_rows(ColumnBuilder&& tail) {
  if (tail.kind_ == ColumnKind::Null) {
    // A tail of only nulls adds null rows and nothing else.
    pad_to(rows_ + tail.rows_);
    return;
  }
  // This side turns to JSON text when tail already is, or when the two do not join; the next line
  // then brings tail to JSON text to match.
  if (kind_ != ColumnKind::Json && (tail.kind_ == ColumnKind::Json || !joins(tail))) *this = to_json(rows_);
  if (kind_ == ColumnKind::Json && tail.kind_ != ColumnKind::Json) tail = tail.to_json(tail.rows_);
  // Only a column with no kind yet reaches here Null; its rows become null rows of tail's kind.
  if (kind_ == ColumnKind::Null) become(tail.kind_);
  // The row count before tail's rows, used below for number flags and struct padding.
  const std::size_t rows = rows_;
  // A bitmap is needed only if either side has a null; a tail without nulls has no bitmap of its
  // own, so its rows get true bits.
  if (null_count_ > 0 || tail.null_count_ > 0) {
    start_validity();
    if (tail.null_count_ == 0) {
      validity_.push_many(true, tail.rows_);
    } else {
      validity_.append(tail.validity_);
    }
  }
  rows_ += tail.rows_;
  null_count_ += tail.null_count_;
  switch (kind_) {
    case ColumnKind::Bool:
      bits_.append(tail.bits_);
      break;
    case ColumnKind::Int:
    case ColumnKind::Float: {
      const bool has_int = has_int_ || tail.has_int_;
      const bool has_float = has_float_ || tail.has_float_;
      if (has_int && has_float) {
        // From here on each row says which sort it is, on both sides.
        if (row_is_float_.empty()) row_is_float_.assign(rows, has_float_);
        if (tail.row_is_float_.empty()) {
          row_is_float_.insert(row_is_float_.end(), tail.rows_, tail.has_float_);
        } else {
          row_is_float_.insert(row_is_float_.end(), tail.row_is_float_.begin(), tail.row_is_float_.end());
        }
      }
      has_int_ = has_int;
      has_float_ = has_float;
      words_.insert(words_.end(), tail.words_.begin(), tail.words_.end());
      break;
    }
    case ColumnKind::String:
    case ColumnKind::Json:
    case ColumnKind::List: {
      // List offsets continue from this side's last offset, text offsets from the current text
      // length. Tail's first offset (always 0) is skipped: text 10 bytes long and tail offsets [0,
      // 3, 5] push 13 and 15.
      const std::int64_t base = kind_ == ColumnKind::List ? offsets_.back() : static_cast<std::int64_t>(text_.size());
      offsets_.reserve(offsets_.size() + tail.offsets_.size() - 1);
      for (std::size_t i = 1; i < tail.offsets_.size(); ++i) offsets_.push(base + tail.offsets_[i]);
      if (kind_ == ColumnKind::List) {
        children_.front()->append_rows(std::move(*tail.children_.front()));
      } else {
        text_.append(tail.text_);
      }
      break;
    }
    case ColumnKind::Struct: {
      // taken marks the children tail supplied; it is resized as child_for adds new ones.
      std::vector<bool> taken(children_.size(), false);
      for (std::size_t i = 0; i < tail.children_.size(); ++i) {
        const std::size_t index = child_for(tail.child_names_[i], rows);
        taken.resize(children_.size(), false);
        // Each child is padded to the old row count so tail's rows follow this side's rows
        // exactly.
        children_[index]->pad_to(rows);
        children_[index]->append_rows(std::move(*tail.children_[i]));
        child_present_[index].append(tail.child_present_[i]);
        taken[index] = true;
      }
      for (std::size_t i = 0; i < children_.size(); ++i) {
        // Keys tail never had are absent in all of tail's rows.
        if (!taken[i]) child_present_[i].push_many(false, tail.rows_);
      }
      break;
    }
    case ColumnKind::Null:
      break;
  }
  // Tail's buffers are freed by the reset below; their whole pages are returned first.
  release_pages(tail.validity_.bytes());
  release_pages(tail.bits_.bytes());
  release_pages(tail.words_);
  release_pages(tail.offsets_.narrow());
  release_pages(tail.offsets_.wide());
  release_pages(tail.text_);
  tail = ColumnBuilder();
}

}  // namespace kirv
