// Canonical KIRVL text: the field-list checks, promotion to block, the
// "!fields" line and the record lines. Every record is written so that the
// reader gives it back unchanged, or refused.
#include "kirvl/writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kirv/parser.hpp"
#include "kirvl/errors.hpp"
#include "kirvl/line_parts.hpp"
#include "parser/key_end.hpp"
#include "parser/type_hints.hpp"
#include "util/comments.hpp"
#include "util/numbers.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

constexpr std::string_view PROLOGUE = "!kirvl 1\n";
constexpr std::size_t BYTES_PER_RECORD = 64;

KirvlHardError unwritable(std::string message) { return hard_error(KirvlErrorKind::Unwritable, 0, std::move(message)); }

KirvlHardError unwritable_field(const FieldDecl& decl, std::string_view reason) {
  return unwritable("field `" + elide(decl.name) + "`: " + std::string(reason));
}

// The character at pos as messages show it: C-style escapes for the usual
// controls, \u{hex} for other unprintable ones.
std::string shown_character(std::string_view text, std::size_t pos, std::size_t length) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c == '\t') return "\\t";
  if (c == '\n') return "\\n";
  if (c == '\r') return "\\r";
  if (c == ' ' || (c > 0x20 && c < 0x7F)) return std::string(1, static_cast<char>(c));
  char32_t code = c;
  if (length > 1) {
    code = c & (0xFFu >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3Fu);
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(code));
  return buffer;
}

// Position and length of the first character that ends or splits a name.
// Beyond the bytes where the reader ends a name and the ';' between
// declarations, no White_Space may stand inside one either.
std::optional<std::pair<std::size_t, std::size_t>> name_breaker(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (ends_key(c) || c == ';') return std::pair{i, std::size_t{1}};
    if (std::size_t ws = unicode::whitespace_at(name, i)) return std::pair{i, ws};
  }
  return std::nullopt;
}

KirvlResult<void> check_fields(std::span<const FieldDecl> fields) {
  if (fields.empty()) {
    return unwritable(
        "a field list must declare at least one field (\u00a75.3.4); an empty one reads back as a malformed field "
        "list");
  }
  if (fields.size() > MAX_KIRVL_FIELDS) {
    return unwritable("field list declares " + std::to_string(fields.size()) + " fields, over the " +
                      std::to_string(MAX_KIRVL_FIELDS) + " limit (\u00a713)");
  }
  EntryMap<std::string_view, std::size_t> seen;
  for (const FieldDecl& decl : fields) {
    // The type would be dropped from the declaration.
    if (auto status = block_with_type(decl, 0); !status) return status;
    const std::string& name = decl.name;
    if (name.empty()) return unwritable("field name is empty (\u00a75.1.1)");
    if (name.size() > MAX_KIRVL_FIELD_NAME_BYTES) {
      return unwritable("field name `" + elide(name) + "` is " + std::to_string(name.size()) + " bytes, over the " +
                        std::to_string(MAX_KIRVL_FIELD_NAME_BYTES) + " byte limit (\u00a713)");
    }
    if (auto breaker = name_breaker(name)) {
      return unwritable("field name `" + elide(name) + "` contains `" +
                        shown_character(name, breaker->first, breaker->second) +
                        "`, which \u00a75.1.1 excludes; it would read back as a different schema");
    }
    if (seen.find_value(name) != nullptr) {
      return unwritable("field name `" + elide(name) + "` is declared twice (\u00a75.1.4)");
    }
    seen.set(name, 0);
  }
  return {};
}

// A hint the field-list reader would refuse or read as another hint.
std::optional<std::string_view> hint_fault(std::string_view hint) {
  if (hint.find_first_of(");\n\r") != std::string_view::npos) return "it contains `)`, `;` or a line break";
  if (unicode::trim(hint) != hint) return "it has white space at an end, which reading trims";
  if (is_random_hint(hint)) return "it is non-deterministic";
  return std::nullopt;
}

// The value of fields[position] in record. Records built from dicts mostly
// hold their fields in declaration order, so the entry at the field's
// position is tried before the search; keys are unique, so a match there is
// the entry the search would find.
const Value* field_value(const Value& record, std::span<const FieldDecl> fields, std::size_t position) {
  if (!record.is_object()) return nullptr;
  const Object& entries = record.as_object();
  const std::string& name = fields[position].name;
  if (position < entries.size()) {
    const Object::Entry& guess = *(entries.begin() + static_cast<std::ptrdiff_t>(position));
    if (guess.first == name) return &guess.second;
  }
  return entries.find_value(name);
}

// Records as Values: each field looked up in its record.
class ValueRecords {
 public:
  ValueRecords(std::span<const Value> records, std::span<const FieldDecl> fields)
      : records_(records), fields_(fields) {}
  std::size_t size() const { return records_.size(); }
  const Value* field(std::size_t record, std::size_t position) const {
    return field_value(records_[record], fields_, position);
  }

 private:
  std::span<const Value> records_;
  std::span<const FieldDecl> fields_;
};

// Records laid out by field.
class TableRecords {
 public:
  explicit TableRecords(const RecordTable& table) : table_(table) {}
  std::size_t size() const { return table_.width == 0 ? 0 : table_.cells.size() / table_.width; }
  const Value* field(std::size_t record, std::size_t position) const {
    const std::optional<Value>& cell = table_.cells[record * table_.width + position];
    return cell ? &*cell : nullptr;
  }

 private:
  const RecordTable& table_;
};

bool is_absent(const Value* value) {
  return value == nullptr || value->kind() == Value::Kind::Null ||
         (value->kind() == Value::Kind::Float && !std::isfinite(value->as_float()));
}

// Rules of the record line that would trim, split or swallow a bare part:
// white space at the ends, ";", and a leading comment or directive mark.
bool changed_by_line_rules(std::string_view text) {
  if (text.empty()) return true;
  if (unicode::whitespace_at(text, 0) != 0 || unicode::whitespace_before(text, text.size()) != 0) return true;
  if (text.find(';') != std::string_view::npos) return true;
  return comments::is_line_comment(text) || text.starts_with('!');
}

bool cast_keeps_text(std::string_view text, const FieldDecl& decl) {
  Scalar read;
  if (decl.effective_type() == nullptr) {
    read = cast_inline_scalar(text);
  } else if (!cast_typed_scalar_into(text, decl.inline_type(), read)) {
    return false;
  }
  const std::string_view* kept = std::get_if<std::string_view>(&read);
  return kept != nullptr && *kept == text;
}

// A bare text as the only part of its line. The reader takes a leading
// quote as quoting only when its first match ends the part, which for a
// text without trailing white space means the last character.
bool reads_back_bare(std::string_view text, const FieldDecl& decl) {
  if (changed_by_line_rules(text)) return false;
  if ((text[0] == '"' || text[0] == '\'') && text.find(text[0], 1) == text.size() - 1) return false;
  return cast_keeps_text(text, decl);
}

bool has_no_inline_form(const Value& value, const FieldDecl& decl) {
  if (value.is_array() || value.is_object()) return true;
  if (!value.is_string()) return false;
  const std::string& text = value.as_string();
  // One pass: find_first_of searches its set once per byte of the text.
  if (std::any_of(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; })) return true;
  return text.find('"') != std::string::npos && text.find('\'') != std::string::npos && inline_needs_quote(text, decl);
}

// What the reader makes of the written value: NaN and the infinities are
// written as absent and come back as null.
bool reads_back_as(const Value& written, const Value& read) {
  if (written.kind() == Value::Kind::Float && !std::isfinite(written.as_float())) {
    return read.kind() == Value::Kind::Null;
  }
  if (written.is_array() && read.is_array()) {
    const Array& a = written.as_array();
    const Array& b = read.as_array();
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!reads_back_as(a[i], b[i])) return false;
    }
    return true;
  }
  if (written.is_object() && read.is_object()) {
    const Object& a = written.as_object();
    const Object& b = read.as_object();
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
      const Value* other = b.find_value(key);
      if (other == nullptr || !reads_back_as(value, *other)) return false;
    }
    return true;
  }
  return written == read;
}

// The block text as the reader collects it: up to its last non-blank line.
std::string_view collected_block(std::string_view block) {
  std::size_t end = block.size();
  while (end > 0) {
    const std::size_t start = block.rfind('\n', end - 1) == std::string_view::npos ? 0 : block.rfind('\n', end - 1) + 1;
    if (!unicode::trim(block.substr(start, end - start)).empty()) break;
    end = start == 0 ? 0 : start - 1;
  }
  return block.substr(0, end);
}

bool may_hold_non_finite(const Value& value) {
  return value.is_array() || value.is_object() ||
         (value.kind() == Value::Kind::Float && !std::isfinite(value.as_float()));
}

// Notes each NaN or infinity in value, which the reader gives back as null;
// path is the value's key path, and what it holds is spelled out for the
// first loss only.
void note_non_finite(LossReport& losses, const Value& value, std::string& path) {
  switch (value.kind()) {
    case Value::Kind::Float:
      if (std::isfinite(value.as_float())) return;
      if (!losses.wants_details()) {
        losses.count_another();
        return;
      }
      losses.note(
          Loss{path, 0, std::isnan(value.as_float()) ? "NaN reads back as null" : "infinity reads back as null"});
      return;
    case Value::Kind::Array: {
      const Array& elements = value.as_array();
      for (std::size_t i = 0; i < elements.size(); ++i) {
        const std::size_t length = path.size();
        append_path_index(path, i);
        note_non_finite(losses, elements[i], path);
        path.resize(length);
      }
      return;
    }
    case Value::Kind::Object:
      for (const auto& [key, member] : value.as_object()) {
        const std::size_t length = path.size();
        append_path_key(path, key);
        note_non_finite(losses, member, path);
        path.resize(length);
      }
      return;
    default:
      return;
  }
}

// Records: a size() and each record's field(record, position), null for
// a field the record does not have.
template <class Records>
class GroupWriter {
 public:
  // first_index: the number of the first record among all those written,
  // for the key paths of losses.
  GroupWriter(std::string& out, std::span<const FieldDecl> fields, Records records, LossReport* losses,
              std::size_t first_index)
      : out_(out),
        fields_(fields),
        records_(records),
        as_block_(fields.size(), false),
        values_(fields.size(), nullptr),
        losses_(losses),
        first_index_(first_index) {}

  KirvlResult<void> run() {
    if (auto status = check_fields(fields_); !status) return status;
    if (auto status = promote(); !status) return status;
    write_fields_line();
    for (std::size_t r = 0; r < records_.size(); ++r) {
      for (std::size_t i = 0; i < fields_.size(); ++i) values_[i] = records_.field(r, i);
      if (auto status = write_record(); !status) return status;
      if (losses_) note_record_losses(first_index_ + r);
    }
    return {};
  }

 private:
  KirvlResult<void> promote() {
    bool any_inline = false;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const FieldDecl& decl = fields_[i];
      as_block_[i] = decl.block;
      for (std::size_t r = 0; r < records_.size() && !as_block_[i]; ++r) {
        const Value* value = records_.field(r, i);
        as_block_[i] = value != nullptr && has_no_inline_form(*value, decl);
      }
      any_inline = any_inline || !as_block_[i];
    }
    if (!any_inline && !keep_one_field_inline()) {
      return unwritable(
          "every field would have to be promoted to a block, which leaves the field list at arity 0 (\u00a75.3.4); "
          "the value has no KIRVL rendering");
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const FieldDecl& decl = fields_[i];
      if (as_block_[i] || !decl.type_hint) continue;
      if (auto fault = hint_fault(*decl.type_hint)) {
        return unwritable_field(
            decl, "type hint `" + elide(*decl.type_hint) + "` would not read back: " + std::string(*fault));
      }
    }
    return {};
  }

  // The reader needs one inline field, so the first field whose values can
  // all sit on a record line stays there: quoted where a quote is free, bare
  // otherwise, and refused when even that would not read back. Collections
  // never qualify: they would come back as null.
  bool keep_one_field_inline() {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].block) continue;
      bool fits = true;
      for (std::size_t r = 0; r < records_.size() && fits; ++r) {
        const Value* value = records_.field(r, i);
        fits = value == nullptr || !(value->is_array() || value->is_object() ||
                                     (value->is_string() && value->as_string().find('\n') != std::string::npos));
      }
      if (fits) {
        as_block_[i] = false;
        return true;
      }
    }
    return false;
  }

  void write_declaration(std::size_t i) {
    const FieldDecl& decl = fields_[i];
    const Constraints& c = decl.constraints;
    const bool block = as_block_[i];
    out_ += decl.name;
    if (!block && decl.type_hint) {
      out_ += '(';
      out_ += *decl.type_hint;
      out_ += ')';
    }
    std::vector<std::string> items;
    if (!block && c.type_name) items.push_back("type:" + *c.type_name);
    if (c.required) items.emplace_back("required");
    if (c.readonly) items.emplace_back("readonly");
    if (c.min) items.push_back("min:" + trim_float(*c.min));
    if (c.max) items.push_back("max:" + trim_float(*c.max));
    if (c.pattern) items.push_back("pattern:" + *c.pattern);
    if (c.enum_values) {
      std::string joined = "enum:";
      for (std::size_t k = 0; k < c.enum_values->size(); ++k) {
        if (k > 0) joined += '|';
        joined += (*c.enum_values)[k];
      }
      items.push_back(std::move(joined));
    }
    if (block) items.emplace_back("block");
    if (items.empty()) return;
    write_constraint_block(items);
  }

  // The reader ends the block at the "]" that balances its "[", so brackets
  // a pattern or enum value leaves open or closes early are balanced by lone
  // "[" or "]" pieces, which the constraint syntax ignores.
  void write_constraint_block(const std::vector<std::string>& items) {
    std::string inner;
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (k > 0) inner += ", ";
      inner += items[k];
    }
    std::ptrdiff_t depth = 0;
    std::ptrdiff_t lowest = 0;
    for (char c : inner) {
      depth += c == '[' ? 1 : c == ']' ? -1 : 0;
      lowest = std::min(lowest, depth);
    }
    out_ += '[';
    for (std::ptrdiff_t k = 0; k < -lowest; ++k) out_ += "[, ";
    out_ += inner;
    for (std::ptrdiff_t k = 0; k < depth - lowest; ++k) out_ += ", ]";
    out_ += ']';
  }

  void write_fields_line() {
    out_ += "!fields ";
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (i > 0) out_ += "; ";
      write_declaration(i);
    }
    out_ += '\n';
  }

  KirvlResult<void> write_inline(const FieldDecl& decl, const Value& value) {
    if (value.is_string()) {
      const std::string& text = value.as_string();
      if (!inline_needs_quote(text, decl)) {
        out_ += text;
      } else if (text.find('"') == std::string::npos || text.find('\'') == std::string::npos) {
        const char quote = text.find('"') == std::string::npos ? '"' : '\'';
        out_ += quote;
        out_ += text;
        out_ += quote;
      } else if (reads_back_bare(text, decl)) {
        out_ += text;
      } else {
        return unwritable_field(decl, "`" + elide(text) +
                                          "` holds both quote characters and, written bare, would not read back "
                                          "unchanged");
      }
      return {};
    }
    const std::size_t start = out_.size();
    switch (value.kind()) {
      case Value::Kind::Int:
        numbers::append_i64(out_, value.as_int());
        break;
      case Value::Kind::Float:
        write_float(out_, value.as_float());
        break;
      case Value::Kind::Bool:
        out_ += value.as_bool() ? std::string_view("true") : std::string_view("false");
        break;
      case Value::Kind::Secret:
        return unwritable_field(decl, "a secret is never written in clear");
      default:
        return {};
    }
    // A typed field reads its parts by its type: an Int in a float field
    // would come back as a Float, a Bool in an int field as null.
    if (decl.inline_type() == InlineType::Untyped || is_absent(&value)) return {};
    // Decimal digits and the words true and false read back exactly under
    // their own type.
    if ((value.kind() == Value::Kind::Int && decl.inline_type() == InlineType::Int) ||
        (value.kind() == Value::Kind::Bool && decl.inline_type() == InlineType::Bool)) {
      return {};
    }
    const std::string_view text = std::string_view(out_).substr(start);
    if (auto read = cast_typed_checked(text, decl.inline_type()); read && *read == value) return {};
    std::string reason = "`";
    reason += elide(text);
    reason += "` does not read back as the same value under its type `";
    reason += *decl.effective_type();
    reason += '`';
    return unwritable_field(decl, std::move(reason));
  }

  // The record whose field values are in values_.
  KirvlResult<void> write_record() {
    const std::size_t start = out_.size();
    bool all_absent = true;
    for (std::size_t i = 0; i < fields_.size() && all_absent; ++i) {
      all_absent = as_block_[i] || is_absent(values_[i]);
    }
    if (all_absent) {
      out_ += ';';
    } else {
      bool first = true;
      for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (as_block_[i]) continue;
        if (!first) out_ += std::string_view("; ");
        first = false;
        if (const Value* value = values_[i]) {
          if (auto status = write_inline(fields_[i], *value); !status) return status;
        }
      }
    }
    out_ += '\n';
    const std::size_t block_start = out_.size();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const Value* value = values_[i];
      if (as_block_[i] && value != nullptr && value->kind() != Value::Kind::Null) {
        write_kirv_entry(out_, fields_[i].name, *value, 2, 0);
      }
    }
    if (out_.size() - start > MAX_KIRVL_RECORD_BYTES) {
      return unwritable("a record is " + std::to_string(out_.size() - start) + " bytes, over the " +
                        std::to_string(MAX_KIRVL_RECORD_BYTES) + " byte limit (\u00a713)");
    }
    if (out_.size() > block_start) return check_block(std::string_view(out_).substr(block_start));
    return {};
  }

  // Nested texts, keys and elements can land in places where the block
  // parser reads them as something else; a block that does not parse back
  // into its values is refused rather than written wrong.
  KirvlResult<void> check_block(std::string_view block) {
    ParseResult parsed = parse_with(collected_block(block), ParseMode::Fragment);
    const Object* root = parsed.root.is_object() ? &parsed.root.as_object() : nullptr;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (!as_block_[i]) continue;
      const Value* written = values_[i];
      const Value* read = root ? root->find_value(fields_[i].name) : nullptr;
      const Value null;
      if (parsed.truncated || !reads_back_as(written ? *written : null, read ? *read : null)) {
        return unwritable_field(fields_[i],
                                "its value has no block form that reads back unchanged (a nested text, key or "
                                "element would be read as something else, or it nests too deep)");
      }
    }
    return {};
  }

  // Paths are built only for values that may hold a NaN or an infinity.
  void note_record_losses(std::size_t index) {
    std::string path;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const Value* value = values_[i];
      if (value == nullptr || !may_hold_non_finite(*value)) continue;
      if (path.empty()) append_path_index(path, index);
      const std::size_t length = path.size();
      append_path_key(path, fields_[i].name);
      note_non_finite(*losses_, *value, path);
      path.resize(length);
    }
  }

  std::string& out_;
  std::span<const FieldDecl> fields_;
  Records records_;
  std::vector<bool> as_block_;
  std::vector<const Value*> values_;  // the current record's, field by field
  LossReport* losses_;
  std::size_t first_index_;
};

KirvlResult<void> write_group(std::string& out, std::span<const FieldDecl> fields, std::span<const Value> records,
                              LossReport* losses = nullptr, std::size_t first_index = 0) {
  return GroupWriter<ValueRecords>(out, fields, ValueRecords(records, fields), losses, first_index).run();
}

// The prologue and one group of records.
template <class Records>
KirvlResult<std::string> lines_of(std::span<const FieldDecl> fields, Records records, LossReport* losses) {
  std::string out;
  out.reserve(BYTES_PER_RECORD * records.size() + BYTES_PER_RECORD);
  out += PROLOGUE;
  if (auto status = GroupWriter<Records>(out, fields, records, losses, 0).run(); !status) {
    return std::move(status).error();
  }
  return out;
}

}  // namespace

bool inline_needs_quote(std::string_view text, const FieldDecl& decl) {
  if (changed_by_line_rules(text)) return true;
  if (text.starts_with('"') || text.starts_with('\'')) return true;
  return !cast_keeps_text(text, decl);
}

KirvlResult<std::string> write_lines(std::span<const FieldDecl> fields, std::span<const Value> records,
                                     LossReport* losses) {
  return lines_of(fields, ValueRecords(records, fields), losses);
}

KirvlResult<std::string> write_lines(std::span<const FieldDecl> fields, const RecordTable& table, LossReport* losses) {
  return lines_of(fields, TableRecords(table), losses);
}

KirvlResult<std::string> KirvlDocument::to_kirvl(LossReport* losses) const {
  std::string out;
  out.reserve(BYTES_PER_RECORD * size() + BYTES_PER_RECORD);
  out += PROLOGUE;
  if (size() == 0) {
    if (!field_lists.empty()) {
      if (auto status = write_group(out, field_lists.front().fields, {}); !status) return std::move(status).error();
    }
    return out;
  }
  std::size_t run_start = 0;
  while (run_start < size()) {
    const std::size_t list = record_field_lists[run_start];
    std::vector<Value> run;
    for (std::size_t i = run_start; i < size() && record_field_lists[i] == list; ++i) run.push_back(record(i));
    if (auto status = write_group(out, field_lists[list].fields, run, losses, run_start); !status)
      return std::move(status).error();
    run_start += run.size();
  }
  return out;
}

}  // namespace kirv
