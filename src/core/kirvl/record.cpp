// Assembly of one record: the record line's inline parts, the block parsed
// as KIRV, the fill of absent fields and the record's diagnostics.
#include <algorithm>
#include <type_traits>

#include "kirv/parser.hpp"
#include "kirvl/errors.hpp"
#include "kirvl/line_parts.hpp"
#include "kirvl/read_loop.hpp"
#include "kirvl/validate.hpp"
#include "parser/key_end.hpp"

namespace kirv {
namespace {

// A slice becomes a copy of its bytes from text, a boxed block value is copied out, and any other
// scalar converts directly.
Value cell_value(const KirvlCell& cell, std::string_view text) {
  return std::visit(
      [&](const auto& v) -> Value {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, TextSlice>) {
          return Value(text.substr(v.offset, v.size));
        } else if constexpr (std::is_same_v<T, Box<Value>>) {
          return *v;
        } else {
          return Value(v);
        }
      },
      cell);
}

// The inline parts of a record line, left to right.
class InlineParts {
 public:
  struct Part {
    std::string_view text;
    // Marks text taken from between quotes, which inline_value keeps as a string without casting.
    bool quoted;
  };

  explicit InlineParts(std::string_view line) : s_(line) {}

  bool done() const { return done_; }

  // Once the parts are exhausted, an empty final part is returned, so "a;" yields "a" and then an
  // empty part, and an empty line yields one empty part.
  Part next() {
    const std::size_t n = s_.size();
    while (p_ < n && is_wsp(s_[p_])) ++p_;
    if (p_ == n) return last({}, false);
    // Quotes count only if the closing quote is followed by nothing but spaces and then ';' or the
    // end: "\"a;b\" ; c" gives the quoted part a;b, but "\"a\" x; y" falls through and gives the
    // bare part "a" x with its quotes.
    if (s_[p_] == '"' || s_[p_] == '\'') {
      std::size_t close = s_.find(s_[p_], p_ + 1);
      if (close != std::string_view::npos) {
        std::size_t q = close + 1;
        while (q < n && is_wsp(s_[q])) ++q;
        if (q == n || s_[q] == ';') {
          Part part{s_.substr(p_ + 1, close - p_ - 1), true};
          if (q == n) return last(part.text, true);
          p_ = q + 1;
          return part;
        }
      }
    }
    // The part starts at p_, past any space or tab: only its end needs
    // trimming.
    std::size_t semicolon = s_.find(';', p_);
    if (semicolon == std::string_view::npos) return last(trim_end_wsp(s_.substr(p_)), false);
    Part part{trim_end_wsp(s_.substr(p_, semicolon - p_)), false};
    p_ = semicolon + 1;
    return part;
  }

 private:
  Part last(std::string_view text, bool quoted) {
    done_ = true;
    return Part{text, quoted};
  }

  std::string_view s_;
  std::size_t p_ = 0;
  bool done_ = false;
};

// First characters that mark a block line as something other than a key, for block_key_lines.
bool starts_non_key(char c) { return c == '!' || c == '#' || c == '(' || c == '-' || c == '/' || c == ':' || c == '['; }

// Where a record's values go. Values: a Value per declaration appended to
// a vector, which validation reads. Scalars: inline parts stay views into
// the text, for readers that copy them into their own layout at once.
// A sink hands out the next declaration's scalar to fill (slot), then
// takes it (commit).
class ValueSink {
 public:
  // start_ is where this record's values begin in a vector that may already hold earlier records.
  explicit ValueSink(std::vector<Value>& cells) : cells_(cells), start_(cells.size()) {}
  Scalar& slot() { return scalar_; }
  void commit() { cells_.push_back(to_value(scalar_)); }
  // Overwrites the Null placeholder fill_values committed, so it must come after fill_values.
  void set_block(std::size_t declaration, Value&& value) { values()[declaration] = std::move(value); }
  // The pointer is valid only until the vector grows again.
  Value* values() { return cells_.data() + start_; }

 private:
  std::vector<Value>& cells_;
  std::size_t start_;
  Scalar scalar_;
};

class ScalarSink {
 public:
  explicit ScalarSink(ScalarCells& cells) : cells_(cells) {}
  // The scalar is appended in place, so commit has nothing left to do.
  Scalar& slot() { return cells_.inline_values.emplace_back(); }
  void commit() {}
  void set_block(std::size_t declaration, Value&& value) {
    // Block values are kept apart, tagged with their declaration index, while the inline entry
    // stays null.
    cells_.block_values.emplace_back(declaration, std::move(value));
  }

 private:
  ScalarCells& cells_;
};

// A whole document's cells: inline texts become slices of the document's
// text, which the record line views.
class CellSink {
 public:
  // start_ is taken before this record commits any cell, so set_block's indices are relative to
  // the record.
  explicit CellSink(DocumentCells& cells) : cells_(cells.cells), text_(cells.text), start_(cells_.size()) {}
  Scalar& slot() { return scalar_; }
  void commit() {
    cells_.push_back(std::visit(
        [&](const auto& v) -> KirvlCell {
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string_view>) {
            // A non-empty view must be a slice of text_, since its offset is measured from text_'s
            // start; an empty view gets a default slice without computing an offset.
            return v.empty() ? TextSlice{} : TextSlice{static_cast<std::size_t>(v.data() - text_.data()), v.size()};
          } else {
            return v;
          }
        },
        scalar_));
  }
  void set_block(std::size_t declaration, Value&& value) {
    // The Null cell from fill_values is replaced by the boxed block value.
    cells_[start_ + declaration] = Box<Value>(std::move(value));
  }
  // The record's cells as values, for validation.
  std::vector<Value> values() const {
    std::vector<Value> values;
    // A fresh copy is built on each call; run calls it once, only when validating.
    values.reserve(cells_.size() - start_);
    for (std::size_t i = start_; i < cells_.size(); ++i) values.push_back(cell_value(cells_[i], text_));
    return values;
  }

 private:
  std::vector<KirvlCell>& cells_;
  std::string_view text_;
  std::size_t start_;
  Scalar scalar_;
};

template <class Sink>
class RecordBuilder {
 public:
  RecordBuilder(ReaderState& state, std::size_t field_list, const RecordInput& input, Sink sink)
      : list_(state.field_lists[field_list]),
        input_(input),
        validate_(state.validate),
        patterns_(state.patterns),
        sink_(sink) {
    // The index is assigned as soon as the builder exists, and pending orphan diagnostics are
    // moved in first, so they precede the record's own.
    record_.index = state.records_seen++;
    record_.line = input.line_number;
    record_.field_list = field_list;
    record_.diagnostics = std::move(state.pending);
    // Cleared after the move so the pending list is empty for the next record.
    state.pending.clear();
  }

  KirvlRecord run() && {
    if (input_.truncated) {
      add(DiagnosticKind::RecordTruncated, "record is " + std::to_string(input_.size) + " bytes, truncated to the " +
                                               std::to_string(MAX_KIRVL_RECORD_BYTES) + " byte limit");
    }
    // The block is parsed before fill_values, but its map is applied only afterwards, because
    // set_block overwrites the cells fill_values commits.
    std::optional<Object> block_map = parse_block();
    fill_values();
    if (block_map) apply_block_map(*block_map);
    if (validate_) {
      // The scalar sink has no assembled values, so it skips validation.
      if constexpr (std::is_same_v<Sink, ValueSink>) validate(sink_.values());
      if constexpr (std::is_same_v<Sink, CellSink>) validate(sink_.values().data());
    }
    return std::move(record_);
  }

 private:
  void validate(const Value* values) {
    validate_record(list_, values, record_, patterns_, [this](std::size_t i) {
      // A block field's violation cites its key's line in the block; an inline field's cites the
      // record line.
      return list_.fields[i].block ? key_line(list_.fields[i].name) : input_.line_number;
    });
  }

  void add(DiagnosticKind kind, std::string message) { add_at(kind, std::move(message), input_.line_number); }
  void add_at(DiagnosticKind kind, std::string message, std::uint64_t line) {
    record_.diagnostics.push_back(Diagnostic{std::move(message), record_.index, line, kind});
  }

  std::optional<Object> parse_block() {
    // A block of only white space gives no map, so every block field stays Null.
    if (unicode::trim(input_.block).empty()) return std::nullopt;
    ParseResult parsed = parse_with(input_.block, ParseMode::Fragment);
    if (parsed.truncated) {
      add(DiagnosticKind::RecordTruncated, "block content exceeded a KIRV parser limit (\u00a713) and was truncated");
    }
    if (!parsed.losses.empty()) note_block_losses(parsed.losses);
    return std::move(parsed.root.as_object());
  }

  // Every declaration's value in declaration order: inline ones from the
  // record line's parts, block ones Null until the block map is applied.
  void fill_values() {
    // A line that is only ";" sets every field to null and skips the part-count diagnostics.
    const bool all_null = trim_wsp(input_.line) == ";";
    InlineParts parts(input_.line);
    std::size_t count = 0;
    for (const FieldDecl& decl : list_.fields) {
      Scalar& slot = sink_.slot();
      // Block declarations consume no part, and once the parts run out, the remaining inline
      // fields become Null.
      if (decl.block || all_null || parts.done()) {
        slot = Null{};
      } else {
        InlineParts::Part part = parts.next();
        ++count;
        inline_value(decl, part.text, part.quoted, slot);
      }
      sink_.commit();
    }
    if (all_null) return;
    // Leftover parts are counted only to report extras. Note that a trailing ";" adds an empty
    // part, so "a;b;c;" counts 4 against arity 3.
    while (!parts.done()) {
      parts.next();
      ++count;
    }
    const std::size_t arity = list_.arity;
    if (count == arity) return;
    auto counts =
        "record has " + std::to_string(count) + " inline part(s), field list declares " + std::to_string(arity) + "; ";
    if (count < arity) {
      // Example: arity 3 and "a;b" give count 2 and one trailing field set to null.
      add(DiagnosticKind::MissingFields, counts + std::to_string(arity - count) + " trailing field(s) set to null");
    } else if (count > arity) {
      add(DiagnosticKind::ExtraFields, counts + std::to_string(count - arity) + " discarded");
    }
  }

  // The parser's report, with its path under the record and its line in
  // the document. A cut the diagnostic announces is kept too: the report
  // names the limit.
  [[gnu::cold]] void note_block_losses(const LossReport& block) {
    // Only the first loss is reported in full; the rest are only counted.
    const Loss& first = block.first();
    std::string path;
    append_path_index(path, record_.index);
    if (!first.path.empty()) {
      path += '.';
      path += first.path;
    }
    const std::uint64_t line = first.line == 0 ? input_.line_number : input_.block_first_line + first.line - 1;
    record_.losses.note(Loss{std::move(path), line, first.reason});
    for (std::size_t i = 1; i < block.count(); ++i) record_.losses.count_another();
  }

  void inline_value(const FieldDecl& decl, std::string_view text, bool quoted, Scalar& out) {
    if (quoted) {
      out = text;
    } else if (text.empty()) {
      out = Null{};
    } else if (const std::string* type = decl.effective_type(); type == nullptr) {
      out = cast_inline_scalar(text);
    } else if (!cast_typed_scalar_into(text, decl.inline_type(), out)) {
      add(DiagnosticKind::CastFailed, "field `" + decl.name + "`: `" + elide(text) + "` is not a valid " + *type);
      out = Null{};
    }
  }

  void apply_block_map(Object& block_map) {
    std::vector<Object::Entry*> entries;
    entries.reserve(block_map.size());
    for (auto& entry : block_map) entries.push_back(&entry);
    // Sorting by key makes the order of the diagnostics independent of the block's own key order.
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
    EntryMap<std::string_view, std::size_t> by_name;
    for (std::size_t i = 0; i < list_.fields.size(); ++i) by_name.set(list_.fields[i].name, i);
    for (Object::Entry* entry : entries) {
      const std::size_t* found = by_name.find_value(entry->first);
      if (found == nullptr) {
        add_at(DiagnosticKind::UnknownBlockKey, "block key `" + entry->first + "` matches no declared field",
               key_line(entry->first));
      } else if (!list_.fields[*found].block) {
        add_at(DiagnosticKind::BlockFieldNotDeclared,
               "block key `" + entry->first + "` matches a field that is not declared [block]; inline value kept",
               key_line(entry->first));
      } else {
        sink_.set_block(*found, std::move(entry->second));
      }
    }
  }

  // The line of a key's first top-level occurrence in the block, else the
  // record line. The lines are found once per record, when first needed.
  std::uint64_t key_line(std::string_view key) {
    // Lines are computed lazily, at most once per builder, since only diagnostics and validation
    // need them.
    if (!key_lines_) key_lines_ = block_key_lines(input_.block, input_.block_first_line);
    const std::uint64_t* line = key_lines_->find_value(key);
    return line ? *line : input_.line_number;
  }

  // A reference into state.field_lists, which the build does not grow while it runs.
  const FieldList& list_;
  const RecordInput& input_;
  bool validate_;
  PatternCache& patterns_;
  Sink sink_;
  KirvlRecord record_;

  std::optional<EntryMap<std::string_view, std::uint64_t>> key_lines_;
};

}  // namespace

// A line counts as top level when its indent is no deeper than any earlier non-blank line, and the
// first occurrence of a key wins. With first_line 10 and "a: 1\n  b: 2\nc: 3", a maps to 10, c to
// 12, and b is skipped; the keys are views into block.
EntryMap<std::string_view, std::uint64_t> block_key_lines(std::string_view block, std::uint64_t first_line) {
  EntryMap<std::string_view, std::uint64_t> lines;
  std::size_t min_indent = SIZE_MAX;
  std::uint64_t number = first_line;
  std::size_t start = 0;
  // The loop runs while start <= size so the piece after a final '\n' is still examined; it ends
  // at the first piece without a newline.
  while (start <= block.size()) {
    std::size_t feed = block.find('\n', start);
    std::size_t end = feed == std::string_view::npos ? block.size() : feed;
    std::string_view piece = block.substr(start, end - start);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    std::size_t indent = unicode::leading_whitespace(piece);
    std::string_view t = unicode::trim_end(piece.substr(indent));
    if (!t.empty() && indent <= min_indent) {
      min_indent = indent;
      if (!starts_non_key(t[0])) {
        std::size_t key_end = 0;
        while (key_end < t.size() && !ends_key(t[key_end])) ++key_end;
        std::string_view key = t.substr(0, key_end);
        if (lines.find_value(key) == nullptr) lines.set(key, number);
      }
    }
    if (feed == std::string_view::npos) break;
    start = feed + 1;
    ++number;
  }
  return lines;
}

// Each overload picks the sink matching its cell layout; the builder is run once, as an rvalue.
KirvlRecord build(ReaderState& state, std::size_t field_list, const RecordInput& input, std::vector<Value>& cells) {
  return RecordBuilder<ValueSink>(state, field_list, input, ValueSink(cells)).run();
}

KirvlRecord build(ReaderState& state, std::size_t field_list, const RecordInput& input, ScalarCells& cells) {
  return RecordBuilder<ScalarSink>(state, field_list, input, ScalarSink(cells)).run();
}

KirvlRecord build(ReaderState& state, std::size_t field_list, const RecordInput& input, DocumentCells& cells) {
  return RecordBuilder<CellSink>(state, field_list, input, CellSink(cells)).run();
}

Value KirvlDocument::value_of(const KirvlCell& cell) const { return cell_value(cell, text()); }

// Rebuilds record i as an Object keyed by its field list's names, copying each cell's value.
Value KirvlDocument::record(std::size_t i) const {
  const std::span<const KirvlCell> cells = record_cells(i);
  std::vector<Value> values;
  values.reserve(cells.size());
  for (const KirvlCell& cell : cells) values.push_back(value_of(cell));
  return record_object(field_lists[record_field_lists[i]], values);
}

Value record_object(const FieldList& list, std::span<const Value> values) {
  Object object;
  object.reserve(values.size());
  // Keys follow declaration order, and values must not outnumber the list's fields.
  for (std::size_t i = 0; i < values.size(); ++i) object.append_new(list.fields[i].name, values[i]);
  return Value(std::move(object));
}

}  // namespace kirv
