// The reader's control flow, written once over any line source: the walk to
// the prologue and the walk to the next record with its block lines. The
// in-memory reader and the file stream differ only in their sources.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kirv/kirvl.hpp"
#include "kirvl/line_parts.hpp"
#include "kirvl/scalar_cells.hpp"
#include "util/comments.hpp"
#include "util/unicode.hpp"

namespace kirv {

// One line as a source delivers it: carriage return removed, not trimmed.
// `start` is its offset in the input where the source has one.
struct SourceLine {
  std::string_view text;
  std::uint64_t number = 0;
  std::size_t start = 0;
};

// What build() needs of one record; the texts are already cut to the
// record limit when `truncated` is set, and `size` is the uncut size.
struct RecordInput {
  std::string_view line;
  std::uint64_t line_number = 0;
  std::string_view block;
  std::uint64_t block_first_line = 0;
  bool truncated = false;
  std::uint64_t size = 0;
};

// A source provides:
//   std::optional<SourceLine> read();          the next line, empty at the end
//   void push_back();                          the last line read comes again
//   void begin_record(const SourceLine&);      a record line
//   void add_blank(const SourceLine&);         a blank line after it
//   void add_block_line(const SourceLine&);    an indented line after it
//   RecordInput record_input();                the record gathered so far

enum class LineClass { Skip, Record };

// Classifies a trimmed, non-blank, non-indented line: comment-block
// toggles and field-list lines change the state, comments are skipped.
KirvlResult<LineClass> classify(ReaderState& state, std::string_view trimmed, std::uint64_t line);
// Records an orphan line's diagnostic; a hard error when too many wait.
KirvlResult<void> note_orphan(ReaderState& state, std::string_view trimmed, std::uint64_t line);
KirvlResult<std::size_t> require_field_list(const ReaderState& state, std::uint64_t line);
// Builds one record; its values are appended to cells, one per declaration.
KirvlRecord build(ReaderState& state, std::size_t field_list, const RecordInput& input, std::vector<Value>& cells);
// The same record with its values as scalars; a validating reader needs
// values (the overload above).
KirvlRecord build(ReaderState& state, std::size_t field_list, const RecordInput& input, ScalarCells& cells);
// The same record into a document's cells.
KirvlRecord build(ReaderState& state, std::size_t field_list, const RecordInput& input, DocumentCells& cells);

// The line of each top-level key of a block text whose first line has the
// given number; a key's first occurrence wins. Views into block.
EntryMap<std::string_view, std::uint64_t> block_key_lines(std::string_view block, std::uint64_t first_line);

inline bool is_indented(std::string_view line) { return !line.empty() && unicode::whitespace_at(line, 0) != 0; }

template <class Source>
KirvlResult<std::uint32_t> read_prologue(ReaderState& state, Source& source) {
  std::uint64_t last_line = 0;
  while (auto line = source.read()) {
    last_line = line->number;
    std::string_view t = unicode::trim(line->text);
    if (t.empty()) continue;
    if (comments::is_block_toggle(t)) {
      state.in_block_comment = !state.in_block_comment;
      continue;
    }
    if (state.in_block_comment || comments::is_line_comment(t)) continue;
    auto version = parse_prologue(t, line->number);
    if (version) {
      state.version = *version;
    } else {
      state.finished = true;
    }
    return version;
  }
  state.finished = true;
  return KirvlHardError{KirvlErrorKind::MissingPrologue, last_line == 0 ? 1 : last_line,
                        "document has no `!kirvl <version>` prologue"};
}

template <class Source, class Cells>
KirvlItem read_record(ReaderState& state, Source& source, Cells& cells) {
  if (state.finished) return KirvlEnd{};
  while (auto line = source.read()) {
    std::string_view t = unicode::trim(line->text);
    if (t.empty()) continue;
    if (state.in_block_comment) {
      if (comments::is_block_toggle(t)) state.in_block_comment = false;
      continue;
    }
    if (is_indented(line->text)) {
      if (auto noted = note_orphan(state, t, line->number); !noted) {
        state.finished = true;
        return std::move(noted).error();
      }
      continue;
    }
    auto cls = classify(state, t, line->number);
    if (!cls) {
      state.finished = true;
      return std::move(cls).error();
    }
    if (cls.value() == LineClass::Skip) continue;
    auto field_list = require_field_list(state, line->number);
    if (!field_list) {
      state.finished = true;
      return std::move(field_list).error();
    }
    source.begin_record(*line);
    while (auto next = source.read()) {
      if (unicode::leading_whitespace(next->text) == next->text.size()) {
        source.add_blank(*next);
      } else if (is_indented(next->text)) {
        source.add_block_line(*next);
      } else {
        source.push_back();
        break;
      }
    }
    return build(state, field_list.value(), source.record_input(), cells);
  }
  state.finished = true;
  return KirvlEnd{};
}

}  // namespace kirv
