// The syntax of a constraint block: comma-separated flags and name:value
// pieces, later pieces overriding earlier ones.
#include "kirv/parser.hpp"
#include "util/numbers.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

std::vector<std::string> split_enum(std::string_view text) {
  std::vector<std::string> values;
  unicode::for_each_piece(text, '|', [&](std::string_view piece) { values.emplace_back(piece); });
  return values;
}

// The words "required" and "readonly" alone are flags, and any other piece needs a colon. Name and
// value are trimmed, and pieces with no colon or an unknown name are dropped. A repeated name
// overwrites the earlier value, so "min:1, min:5" ends with min 5.
void apply_piece(Constraints& c, std::string_view piece) {
  if (piece == "required") {
    c.required = true;
    return;
  }
  if (piece == "readonly") {
    c.readonly = true;
    return;
  }
  std::size_t colon = piece.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view name = unicode::trim(piece.substr(0, colon));
  std::string_view value = unicode::trim(piece.substr(colon + 1));
  if (name == "min") {
    // parse_f64 gives nothing for an unreadable number, so "min:3, min:x" leaves no min bound at
    // all.
    c.min = numbers::parse_f64(value);
  } else if (name == "max") {
    c.max = numbers::parse_f64(value);
  } else if (name == "type") {
    c.type_name = std::string(value);
  } else if (name == "pattern") {
    c.pattern = std::string(value);
  } else if (name == "enum") {
    c.enum_values = split_enum(value);
  }
}

}  // namespace

Constraints parse_constraints(std::string_view text) {
  Constraints constraints;
  std::size_t start = 0;
  // "<=" lets the piece after the last comma be read. An empty text or a trailing comma gives an
  // empty piece, which is skipped, and the loop ends once start passes the size.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::size_t end = comma == std::string_view::npos ? text.size() : comma;
    std::string_view piece = unicode::trim(text.substr(start, end - start));
    if (!piece.empty()) apply_piece(constraints, piece);
    start = end + 1;
  }
  return constraints;
}

}  // namespace kirv
