// Number spellings and the indented KIRV text that carries a record's block
// fields.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kirv/parser.hpp"
#include "kirvl/writer.hpp"
#include "util/positional.hpp"
#include "util/quotes.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

// The parser cuts a value at " #" and " //" even inside quotes. A leading
// "#" or "//" is no cut: the value starts after the spaces that end the key.
bool cut_as_comment(std::string_view text) {
  // For example "a #b" and "x // y" are cut here, while "#tag" alone is not, since it has no space
  // before the mark.
  return text.find(" #") != std::string_view::npos || text.find(" //") != std::string_view::npos;
}

// The quote is double unless the text holds a double quote, then single; a text holding both has
// no quoted form and gives nullopt. The text goes between the quotes unescaped, so `a"b` becomes
// `'a"b'`.
std::optional<std::string> quoted(std::string_view text) {
  char quote = '"';
  if (text.find('"') != std::string_view::npos) {
    if (text.find('\'') != std::string_view::npos) return std::nullopt;
    quote = '\'';
  }
  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  out += text;
  out += quote;
  return out;
}

// The one-line form of a string, or nullopt when it holds a newline or would be cut as a comment.
// Quotes go on when the bare text would not read back as itself: empty text, whitespace at either
// end, the block markers "|" and "|+", text that already looks quoted, or any text cast does not
// return as the same string value.
std::optional<std::string> text_scalar(const std::string& text) {
  if (text.find('\n') != std::string::npos || cut_as_comment(text)) return std::nullopt;
  const bool needs_quotes = text.empty() || unicode::whitespace_at(text, 0) != 0 ||
                            unicode::whitespace_before(text, text.size()) != 0 || text == "|" || text == "|+" ||
                            is_quoted(text) || !(cast(text) == Value(text));
  if (needs_quotes) return quoted(text);
  return text;
}

void indent_to(std::string& out, std::size_t indent) { out.append(indent, ' '); }

// Writes "key |+" and then each line of text on its own line, two columns deeper. The loop runs
// once more after the last newline, so "a\n" ends in a line of only indentation.
void write_multiline(std::string& out, std::string_view key, std::string_view text, std::size_t indent) {
  indent_to(out, indent);
  out += key;
  out += " |+\n";
  std::size_t start = 0;
  while (true) {
    const std::size_t feed = text.find('\n', start);
    indent_to(out, indent + 2);
    out += text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
    out += '\n';
    if (feed == std::string_view::npos) break;
    start = feed + 1;
  }
}

// Pointers into object sorted by key, so the output does not depend on insertion order; they stay
// valid only while object is unchanged.
std::vector<const Object::Entry*> sorted_entries(const Object& object) {
  std::vector<const Object::Entry*> entries;
  entries.reserve(object.size());
  for (const auto& entry : object) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
  return entries;
}

// Whether a value can sit on the "- key value" lead line of an array element. Arrays and Secrets
// never can, an object only when empty (the key alone), and a string only when it is non-empty,
// single-line and has a one-line form; Int, Float, Bool and Null always can.
bool leads_element(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Array:
    case Value::Kind::Secret:
      return false;
    case Value::Kind::Object:
      return value.as_object().size() == 0;
    case Value::Kind::String:
      return !value.as_string().empty() && value.as_string().find('\n') == std::string::npos &&
             kirv_scalar(value).has_value();
    default:
      return true;
  }
}

// indent is the element's: the keys after the lead line align with the
// lead key, four columns in from the array's key.
void write_object_element(std::string& out, const Object& object, std::size_t indent, std::size_t depth) {
  indent_to(out, indent);
  // An element with no keys is a bare dash.
  if (object.size() == 0) {
    out += "-\n";
    return;
  }
  const auto entries = sorted_entries(object);
  // The lead is the first key in sorted order whose value can lead; when none can, the first key
  // is used.
  auto lead = std::find_if(entries.begin(), entries.end(), [](auto* e) { return leads_element(e->second); });
  if (lead == entries.end()) lead = entries.begin();
  out += "- ";
  out += (*lead)->first;
  // Example: {"a": [1], "b": 2} gives the lead "- b 2", and "a" follows as an entry at indent + 2.
  if (auto form = kirv_scalar((*lead)->second); form && !form->empty()) {
    out += ' ';
    out += *form;
  }
  out += '\n';
  // Depth grows by two here because the array and the element object each count as a level.
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it != lead) write_kirv_entry(out, (*it)->first, (*it)->second, indent + 2, depth + 2);
  }
}

void write_array(std::string& out, std::string_view key, const Array& array, std::size_t indent, std::size_t depth) {
  indent_to(out, indent);
  out += key;
  // An empty array is written as its key with ":join" and no elements.
  if (array.empty()) out += ":join";
  out += '\n';
  // The key line is still written at the limit, but its elements are not; write_kirv_entry drops
  // whole entries only past the limit.
  if (depth >= MAX_KIRVL_BLOCK_DEPTH) return;
  for (const Value& element : array) {
    if (element.is_object()) {
      write_object_element(out, element.as_object(), indent + 2, depth);
      continue;
    }
    indent_to(out, indent + 2);
    out += "- ";
    if (auto form = kirv_scalar(element)) {
      out += *form;
    } else if (element.is_string()) {
      out += element.as_string();
    }
    out += '\n';
  }
}

}  // namespace

// Writes nothing for NaN or infinity. The search for '.' starts at the digits just written, so an
// earlier '.' in out does not count; digits without one get ".0" so the number reads back as a
// float, not an int.
void write_float(std::string& out, double number) {
  if (!std::isfinite(number)) return;
  const std::size_t start = out.size();
  append_positional(out, number);
  if (out.find('.', start) == std::string::npos) out += std::string_view(".0");
}

// The same digits without the ".0" suffix and without the finite check.
std::string trim_float(double number) {
  std::string out;
  append_positional(out, number);
  return out;
}

// Non-finite floats become "null"; arrays, objects, secrets and strings text_scalar refuses give
// nullopt.
std::optional<std::string> kirv_scalar(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Int:
      return std::to_string(value.as_int());
    case Value::Kind::Float: {
      if (!std::isfinite(value.as_float())) return "null";
      std::string out;
      write_float(out, value.as_float());
      return out;
    }
    case Value::Kind::Null:
      return "null";
    case Value::Kind::Bool:
      return value.as_bool() ? "true" : "false";
    case Value::Kind::String:
      return text_scalar(value.as_string());
    default:
      return std::nullopt;
  }
}

void write_kirv_entry(std::string& out, std::string_view key, const Value& value, std::size_t indent,
                      std::size_t depth) {
  // An entry past the depth limit is dropped whole, key included.
  if (depth > MAX_KIRVL_BLOCK_DEPTH) return;
  if (value.is_array()) return write_array(out, key, value.as_array(), indent, depth);
  // An object writes its key alone and then its entries sorted, two columns deeper; an empty
  // object is just the key line.
  if (value.is_object()) {
    indent_to(out, indent);
    out += key;
    out += '\n';
    for (const auto* entry : sorted_entries(value.as_object())) {
      write_kirv_entry(out, entry->first, entry->second, indent + 2, depth + 1);
    }
    return;
  }
  auto form = kirv_scalar(value);
  // A text that no one-line form carries is written as a literal block,
  // which neither quoting nor the comment cut touches.
  if (!form && value.is_string()) return write_multiline(out, key, value.as_string(), indent);
  if (!form) return;  // a Secret is never written in clear
  indent_to(out, indent);
  out += key;
  out += ' ';
  out += *form;
  out += '\n';
}

}  // namespace kirv
