// Markers that compute a key's new value from its current one: lists,
// texts, numbers, versions, secrets and prompt blocks.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "engine/bounded_text.hpp"
#include "engine/chain.hpp"
#include "engine/markers.hpp"
#include "engine/typed_text.hpp"
#include "engine/values.hpp"
#include "util/numbers.hpp"
#include "util/positional.hpp"
#include "util/unicode.hpp"
#include "writers/prompt_block.hpp"

namespace kirv {
namespace {

std::vector<std::uint64_t> version_numbers(std::string_view version) {
  std::vector<std::uint64_t> parts;
  unicode::for_each_piece(version, '.', [&](std::string_view piece) {
    // Pieces that do not parse are dropped rather than counted as 0: "1.x.3" gives [1,3].
    if (auto n = numbers::parse_u64(piece)) parts.push_back(*n);
  });
  return parts;
}

void stringify_into(std::string& out, const Value& value, std::size_t indent) {
  const std::string pad(indent, ' ');
  if (!value.is_object()) {
    out += pad;
    append_value_string(out, value);
    out += '\n';
    return;
  }
  std::vector<const std::pair<std::string, Value>*> entries;
  for (const auto& entry : value.as_object()) entries.push_back(&entry);
  // Keys are sorted so the text does not depend on the Object's storage order. For {b:1, a:[x,y]}
  // the output is "a", "  - x", "  - y", "b 1", each on its own line.
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  for (const auto* entry : entries) {
    const auto& [key, child] = *entry;
    out += pad;
    out += key;
    if (child.is_array()) {
      out += '\n';
      // Array items are written at the key's indent plus "  - ", and nested arrays or objects
      // inside them are written by append_value_string on a single line.
      for (const Value& item : child.as_array()) {
        out += pad;
        out += "  - ";
        append_value_string(out, item);
        out += '\n';
      }
    } else if (child.is_object()) {
      out += '\n';
      stringify_into(out, child, indent + 2);
    } else {
      out += ' ';
      append_value_string(out, child);
      out += '\n';
    }
  }
}

}  // namespace

// Keywords name delimiters that are awkward to write in a marker argument. Any other argument is
// used literally, and an empty one stays empty.
std::string_view delimiter_from_keyword(std::string_view argument) {
  if (argument == "dot") return ".";
  if (argument == "tab") return "\t";
  if (argument == "space") return " ";
  if (argument == "slash") return "/";
  if (argument == "pipe") return "|";
  if (argument == "dash") return "-";
  if (argument == "semi") return ";";
  return argument;
}

bool compare_versions(std::string_view actual, std::string_view op, std::string_view required) {
  std::vector<std::uint64_t> a = version_numbers(actual), b = version_numbers(required);
  int order = 0;
  // Missing parts count as 0, so "1.2" equals "1.2.0", and parts compare as numbers, so "1.10" is
  // greater than "1.9".
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) && order == 0; ++i) {
    std::uint64_t x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
    order = x < y ? -1 : x > y ? 1 : 0;
  }
  if (op == "<") return order < 0;
  if (op == "=" || op == "==") return order == 0;
  if (op == ">") return order > 0;
  if (op == ">=") return order >= 0;
  if (op == "<=") return order <= 0;
  if (op == "!=") return order != 0;
  // An unrecognised operator always gives false.
  return false;
}

std::string stringify_value(const Value& value, std::size_t indent) {
  std::string out;
  stringify_into(out, value, indent);
  return out;
}

namespace engine {

std::string replace_every(std::string_view text, std::string_view find, std::string_view with) {
  // Output is capped at MAX_REPLACE_BYTES. Once an append fails, the loop stops and the remaining
  // text is not added. find must not be empty, because an empty match would not advance pos;
  // apply_replace checks this before calling.
  BoundedText out(MAX_REPLACE_BYTES, text.size());
  std::size_t pos = 0;
  bool room = true;
  for (std::size_t hit; room && (hit = text.find(find, pos)) != std::string_view::npos; pos = hit + find.size()) {
    room = out.append(text.substr(pos, hit - pos)) && out.append(with);
  }
  if (room) out.append(text.substr(pos));
  return std::move(out).take();
}

namespace {

std::string_view list_delimiter(const Meta& meta, std::string_view marker) {
  auto argument = marker_argument(meta, marker);
  // Without an argument, the delimiter is a comma.
  return argument ? delimiter_from_keyword(*argument) : std::string_view(",");
}

std::optional<double> bound(const Meta& meta, std::size_t n) {
  auto argument = marker_argument(meta, "clamp", n);
  // The n-th clamp argument is parsed as a double; a missing or unparsable one gives nullopt.
  return argument ? numbers::parse_f64(*argument) : std::nullopt;
}

// What sort compares an element by: numbers with numbers, texts otherwise.
struct SortKey {
  // Set only for numeric elements; two numbers compare by value, and every other pair compares by
  // text.
  std::optional<double> number;
  std::string text;
  // The element's original position, used to copy elements in sorted order without converting them
  // back.
  std::size_t index;
};

bool sorts_before(const SortKey& a, const SortKey& b) {
  if (a.number && b.number) return *a.number < *b.number;
  return a.text < b.text;
}

}  // namespace

void apply_secret(const KeyContext& k) {
  const Value& current = k.slot;
  // A value that is already secret is left alone, so it is never wrapped twice.
  if (current.kind() == Value::Kind::Secret) return;
  k.store(Secret{value_to_string(current)});
}

void apply_unique(const KeyContext& k) {
  Value& current = k.slot;
  if (!current.is_array()) return;
  std::unordered_set<std::string> seen;
  Array kept;
  for (Value& element : current.as_array()) {
    // Elements with equal value_to_string text count as duplicates. The first is kept, in order,
    // and elements are moved out of the slot before the new array is stored.
    if (seen.insert(value_to_string(element)).second) kept.push_back(std::move(element));
  }
  k.store(std::move(kept));
}

void apply_split(const KeyContext& k) {
  const Value& current = k.slot;
  if (!current.is_string()) return;
  std::string_view text = current.as_string();
  std::string_view delimiter = list_delimiter(k.meta, "split");
  Array pieces;
  auto add = [&](std::string_view piece) {
    // Pieces are trimmed and empty ones dropped, so "a, ,b" gives ["a","b"]. Each piece is then
    // typed by cast_primitive.
    piece = unicode::trim(piece);
    if (!piece.empty()) pieces.push_back(cast_primitive(piece));
  };
  // An empty delimiter splits into single UTF-8 characters. A byte that does not start a valid
  // sequence becomes its own one-byte piece.
  if (delimiter.empty()) {
    for (std::size_t pos = 0; pos < text.size();) {
      std::size_t length = std::max<std::size_t>(1, unicode::valid_sequence_at(text, pos));
      add(text.substr(pos, length));
      pos += length;
    }
  } else {
    std::size_t start = 0;
    for (std::size_t hit; (hit = text.find(delimiter, start)) != std::string_view::npos;
         start = hit + delimiter.size()) {
      add(text.substr(start, hit - start));
    }
    add(text.substr(start));
  }
  k.store(std::move(pieces));
}

void apply_join(const KeyContext& k) {
  const Value& current = k.slot;
  if (!current.is_array()) return;
  std::string_view delimiter = list_delimiter(k.meta, "join");
  BoundedText joined(MAX_JOIN_BYTES, 0);
  std::string element_text;
  bool room = true;
  for (std::size_t i = 0; room && i < current.as_array().size(); ++i) {
    element_text.clear();
    append_value_string(element_text, current.as_array()[i]);
    // The delimiter goes before every element except the first. Once MAX_JOIN_BYTES would be
    // passed, appending stops.
    room = (i == 0 || joined.append(delimiter)) && joined.append(element_text);
  }
  k.store(std::move(joined).take());
}

void apply_clamp(const KeyContext& k) {
  auto low = bound(k.meta, 0), high = bound(k.meta, 1);
  // Both bounds are required. The min/max check runs before the type check, so "clamp:10:5" stores
  // an error even on a non-number.
  if (!low || !high) return;
  if (*low > *high) {
    std::string text = "CONSTRAINT_ERR: clamp min (";
    append_positional(text, *low);
    text += ") > max (";
    append_positional(text, *high);
    text += ')';
    k.store(std::move(text));
    return;
  }
  const Value& current = k.slot;
  if (!is_number(current)) return;
  // With bounds 0 and 10, 12 becomes 10, and normalize_number gives the result its number form.
  k.store(normalize_number(std::clamp(number_of(current), *low, *high)));
}

void apply_round(const KeyContext& k) {
  const Value& current = k.slot;
  if (!is_number(current)) return;
  std::uint64_t digits = 0;
  if (auto argument = marker_argument(k.meta, "round")) {
    auto n = numbers::parse_u64(*argument);
    // A digit count above the uint32 range, or an unparsable one, leaves the default of 0 digits.
    if (n && *n <= std::numeric_limits<std::uint32_t>::max()) digits = *n;
  }
  const double v = number_of(current);
  const double scale = std::pow(10.0, static_cast<double>(digits));
  // With 2 digits, 3.14159 scales to 314.159, rounds to 314 and becomes 3.14. std::round rounds
  // halves away from zero, so 2.5 with 0 digits gives 3.
  const double scaled = v * scale;
  // Past the double's range the number has no digits left to round: it
  // stays as it is rather than turning into inf / inf.
  const double x = std::isfinite(scaled) ? std::round(scaled) / scale : v;
  if (digits == 0) {
    // With zero digits the result is stored as an integer, saturating at the int64 limits.
    k.store(saturating_int64(x));
  } else {
    k.store(x);
  }
}

void apply_replace(const KeyContext& k) {
  const Value& current = k.slot;
  if (!current.is_string()) return;
  auto find = marker_argument(k.meta, "replace");
  if (!find || find->empty()) return;
  // Without a second argument, every match is removed: "replace:foo" deletes each "foo".
  std::string_view with = marker_argument(k.meta, "replace", 1).value_or(std::string_view());
  k.store(replace_every(current.as_string(), *find, with));
}

void apply_sort(const KeyContext& k) {
  const Value& current = k.slot;
  if (!current.is_array()) return;
  const Array& elements = current.as_array();
  std::vector<SortKey> keys;
  keys.reserve(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Value& e = elements[i];
    // [10, 9, 2] sorts numerically to [2, 9, 10]. A number and a text compare by text, so 10 sorts
    // before "9".
    keys.push_back({is_number(e) ? std::optional(number_of(e)) : std::nullopt, value_to_string(e), i});
  }
  // A stable sort keeps equal keys in their original order. "desc" reverses the result afterwards,
  // so equal elements come out in reverse original order.
  std::stable_sort(keys.begin(), keys.end(), sorts_before);
  if (marker_argument(k.meta, "sort") == "desc") std::reverse(keys.begin(), keys.end());
  Array sorted;
  sorted.reserve(keys.size());
  for (const SortKey& key : keys) sorted.push_back(elements[key.index]);
  k.store(std::move(sorted));
}

void apply_sum(const KeyContext& k) {
  const Value& current = k.slot;
  if (!current.is_array()) return;
  double sum = 0;
  bool whole = true;
  for (const Value& element : current.as_array()) {
    std::optional<double> term;
    switch (element.kind()) {
      case Value::Kind::String:
        // Text elements count only when parse_f64 accepts them. Values of any other kind are
        // skipped.
        term = numbers::parse_f64(element.as_string());
        break;
      case Value::Kind::Int:
        sum += static_cast<double>(element.as_int());
        // Integers are added without clearing whole, so [1, 2, 3] gives the integer 6.
        continue;
      case Value::Kind::Float:
        term = element.as_float();
        break;
      default:
        continue;
    }
    if (!term) continue;
    sum += *term;
    if (std::trunc(*term) != *term) whole = false;
  }
  // The result is an integer only when every float or text term was whole and the sum fits below
  // 2^63. [1, "2.5", 3] gives 6.5, and [1, "2", 3.0] gives 6.
  if (whole && numbers::is_whole_below_2_63(sum)) {
    k.store(static_cast<std::int64_t>(sum));
  } else {
    k.store(sum);
  }
}

void apply_version(const KeyContext& k) {
  // The parser reads a version such as 1.10 as the number 1.1; the test
  // needs the digits as written.
  auto actual = value_as_written_text(k);
  if (!actual) return;
  std::string_view op = marker_argument(k.meta, "version").value_or(">=");
  // The operator defaults to ">=". A missing required version parses to no parts, which compare as
  // zeros, so the default test is true for any version.
  std::string_view required = marker_argument(k.meta, "version", 1).value_or(std::string_view());
  k.store(compare_versions(*actual, op, required));
}

void apply_prompt(const KeyContext& k) {
  // The label defaults to the key name. The body is the value written by stringify_value at indent
  // 0.
  std::string_view label = marker_argument(k.meta, "prompt").value_or(k.key);
  std::string block;
  open_prompt_block(block, label);
  block += stringify_value(k.slot, 0);
  close_prompt_block(block);
  k.store(std::move(block));
}

}  // namespace engine
}  // namespace kirv
