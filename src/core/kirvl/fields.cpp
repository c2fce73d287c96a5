// "!fields" lines into field lists, and the typed and untyped readings of
// inline parts.
#include <cmath>
#include <unordered_set>

#include "kirv/kirvl.hpp"
#include "kirv/parser.hpp"
#include "kirvl/errors.hpp"
#include "kirvl/line_parts.hpp"
#include "parser/key_end.hpp"
#include "parser/type_hints.hpp"
#include "util/numbers.hpp"
#include "util/quotes.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

constexpr std::string_view FIELDS_DIRECTIVE = "!fields";

// Position of the ']' that closes the '[' at open, counting nested pairs.
std::size_t matching_bracket(std::string_view text, std::size_t open) {
  // depth counts the opening '[' itself, so a ']' returns only when it closes the outermost pair:
  // in "[a[b]]" from 0, depth goes 1, 2, back to 1 at index 4 and to 0 at index 5, which is
  // returned. Without a match the result is npos.
  std::size_t depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '[') {
      ++depth;
    } else if (text[i] == ']' && --depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

bool lists_block_flag(std::string_view inner) {
  std::size_t start = 0;
  // Splits the bracket text at commas and reports whether any trimmed item is exactly "block". The
  // `<=` bound lets the piece after the last comma be checked too: "min=1, block" yields "min=1"
  // and then "block".
  while (start <= inner.size()) {
    std::size_t comma = inner.find(',', start);
    std::size_t end = comma == std::string_view::npos ? inner.size() : comma;
    if (unicode::trim(inner.substr(start, end - start)) == "block") return true;
    start = end + 1;
  }
  return false;
}

KirvlResult<FieldDecl> parse_declaration(std::string_view p, std::uint64_t line) {
  auto malformed = [&](std::string message) { return hard_error(KirvlErrorKind::MalformedFieldList, line, message); };
  std::size_t name_end = 0;
  while (name_end < p.size() && !ends_key(p[name_end])) ++name_end;
  if (name_end > MAX_KIRVL_FIELD_NAME_BYTES) {
    return hard_error(
        KirvlErrorKind::LimitExceeded, line,
        "field name is " + std::to_string(name_end) + " bytes, limit is " + std::to_string(MAX_KIRVL_FIELD_NAME_BYTES));
  }
  if (name_end == 0) return malformed("field declaration `" + elide(p) + "` has no name");

  std::optional<std::string> type_hint;
  Constraints constraints;
  bool block = false;
  std::size_t pos = name_end;
  // The order is fixed: an optional "(type)" directly after the name, then an optional "[...]". A
  // '[' before a '(' leaves the "(...)" as trailing text, which is then rejected as malformed.
  if (pos < p.size() && p[pos] == '(') {
    // Parentheses do not nest: the first ')' closes the type hint.
    std::size_t close = p.find(')', pos + 1);
    if (close == std::string_view::npos) return malformed("unterminated `(` in field declaration `" + elide(p) + "`");
    type_hint = std::string(unicode::trim(p.substr(pos + 1, close - pos - 1)));
    pos = close + 1;
  }
  if (pos < p.size() && p[pos] == '[') {
    std::size_t close = matching_bracket(p, pos);
    if (close == std::string_view::npos) return malformed("unterminated `[` in field declaration `" + elide(p) + "`");
    std::string_view inner = p.substr(pos + 1, close - pos - 1);
    constraints = parse_constraints(inner);
    block = lists_block_flag(inner);
    pos = close + 1;
  }
  std::string_view rest = unicode::trim(p.substr(pos));
  // Anything left after the trimmed declaration is an error. Text starting with ':' gets its own
  // kind, MarkerChain, rather than MalformedFieldList.
  if (!rest.empty()) {
    if (rest[0] == ':') {
      return hard_error(KirvlErrorKind::MarkerChain, line,
                        "marker chain `" + elide(rest) + "` is not allowed in a field declaration");
    }
    return malformed("trailing `" + elide(rest) + "` in field declaration `" + elide(p) + "`");
  }
  FieldDecl decl(std::string(p.substr(0, name_end)), std::move(type_hint), std::move(constraints), block);
  // Both type sources are checked: the parenthesised hint and a type named among the constraints.
  for (const std::optional<std::string>* type : {&decl.type_hint, &decl.constraints.type_name}) {
    if (*type && is_random_hint(**type)) {
      return hard_error(KirvlErrorKind::NonDeterministicHint, line,
                        "non-deterministic type hint `" + **type + "` on field `" + decl.name + "`");
    }
  }
  // A block field may carry neither kind of type; see block_with_type.
  if (auto checked = block_with_type(decl, line); !checked) return std::move(checked).error();
  return decl;
}

}  // namespace

FieldDecl::FieldDecl(std::string name, std::optional<std::string> type_hint, Constraints constraints, bool block)
    : constraints(std::move(constraints)), name(std::move(name)), type_hint(std::move(type_hint)), block(block) {
  // inline_type_ is assigned only when effective_type yields a name.
  if (const std::string* type = effective_type()) inline_type_ = inline_type_of(*type);
}

KirvlResult<void> block_with_type(const FieldDecl& decl, std::uint64_t line) {
  // Passes non-block fields, and block fields that have neither a hint nor a constraint type.
  if (!decl.block || (!decl.type_hint && !decl.constraints.type_name)) return {};
  return hard_error(KirvlErrorKind::BlockWithType, line, "field `" + decl.name + "` combines `block` with a type");
}

KirvlResult<FieldList> parse_field_list(std::string_view trimmed_line, std::uint64_t line) {
  // trimmed_line must begin with "!fields"; the body is whatever follows those seven bytes,
  // trimmed.
  std::string_view body = unicode::trim(trimmed_line.substr(FIELDS_DIRECTIVE.size()));
  if (body.empty()) return hard_error(KirvlErrorKind::MalformedFieldList, line, "`!fields` declares no fields");

  FieldList list;
  list.line = line;
  // Names are checked against a keyed hash set: a list may hold thousands.
  std::unordered_set<std::string_view, KeyHash, KeyEqual> names;
  std::size_t start = 0;
  // With the `<=` bound, a trailing ';' produces an empty last piece, so "a; b;" fails with "empty
  // field declaration".
  while (start <= body.size()) {
    std::size_t semicolon = body.find(';', start);
    std::size_t end = semicolon == std::string_view::npos ? body.size() : semicolon;
    std::string_view piece = unicode::trim(body.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) return hard_error(KirvlErrorKind::MalformedFieldList, line, "empty field declaration");
    // Checked before the next piece is parsed, so a list may hold exactly MAX_KIRVL_FIELDS fields
    // and the next one fails.
    if (list.fields.size() == MAX_KIRVL_FIELDS) {
      return hard_error(KirvlErrorKind::LimitExceeded, line,
                        "more than " + std::to_string(MAX_KIRVL_FIELDS) + " fields in one field list");
    }
    auto decl = parse_declaration(piece, line);
    if (!decl) return std::move(decl).error();
    FieldDecl& accepted = decl.value();
    // Views into body, which outlives the set.
    if (!names.insert(piece.substr(0, accepted.name.size())).second) {
      return hard_error(KirvlErrorKind::DuplicateField, line, "duplicate field name `" + accepted.name + "`");
    }
    // Arity counts only inline fields: block fields take no position among a record's inline
    // values.
    if (!accepted.block) ++list.arity;
    list.fields.push_back(std::move(accepted));
  }
  // A list whose fields are all block fields is rejected even though each declaration was valid.
  if (list.arity == 0) {
    return hard_error(KirvlErrorKind::ZeroArity, line,
                      "field list has arity 0 \u2014 every field is declared [block]; at least one inline field is "
                      "required");
  }
  return list;
}

InlineType inline_type_of(std::string_view type_name) {
  // Array, Object and names type_named does not know all fall through to Untyped.
  switch (type_named(type_name)) {
    case TypeName::Int:
      return InlineType::Int;
    case TypeName::Bool:
      return InlineType::Bool;
    case TypeName::Float:
      return InlineType::Float;
    case TypeName::String:
      return InlineType::String;
    case TypeName::Array:
    case TypeName::Object:
    case TypeName::None:
      break;
  }
  return InlineType::Untyped;
}

std::optional<Value> cast_typed_checked(std::string_view text, InlineType type) {
  Scalar scalar;
  // A text the type rejects gives nullopt instead of a fallback value.
  if (!cast_typed_scalar_into(text, type, scalar)) return std::nullopt;
  return to_value(scalar);
}

bool cast_typed_scalar_into(std::string_view text, InlineType type, Scalar& out) {
  switch (type) {
    case InlineType::Int:
      // A leading plus is accepted, so "+5" reads as 5.
      if (auto i = numbers::parse_i64(text, numbers::PlusSign::Allowed)) {
        out = *i;
        return true;
      }
      return false;
    case InlineType::Bool:
      // Only the exact lowercase spellings are accepted; "True" fails.
      if (text != "true" && text != "false") return false;
      out = text == "true";
      return true;
    case InlineType::Float: {
      // parse_f64 also reads the spellings of infinity and NaN, and rounds
      // overflowing literals to infinity: a finite result excludes all three.
      auto f = numbers::parse_f64(text);
      // For example, "1e400" parses to infinity and is rejected.
      if (!f || !std::isfinite(*f)) return false;
      out = *f;
      return true;
    }
    case InlineType::String:
      // The text is kept as it stands, quotes included.
      out = text;
      return true;
    case InlineType::Untyped:
      break;
  }
  // The untyped reading cannot fail, so it always returns true.
  out = cast_inline_scalar(text);
  return true;
}

Scalar cast_inline_scalar(std::string_view text) {
  // Quoted text stays a string with its quotes; any other text is left to cast_scalar.
  if (is_quoted(text)) return text;
  return cast_scalar(text);
}

}  // namespace kirv
