// Splitting one key line into key, type hint, constraint block, marker chain
// and value.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "kirv/parser.hpp"
#include "parser/key_end.hpp"
#include "parser/line_rules.hpp"
#include "parser/plain_line.hpp"
#include "util/numbers.hpp"
#include "util/swar.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Position of the ']' closing the '[' at open, counting nested pairs; if the
// brackets never balance, the first ']' after open; npos when there is none.
std::size_t constraint_block_end(std::string_view line, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < line.size(); ++i) {
    if (line[i] == '[') {
      ++depth;
    } else if (line[i] == ']' && --depth == 0) {
      return i;
    }
  }
  return line.find(']', open + 1);
}

void split_markers(std::string_view chain, std::vector<std::string_view>& markers) {
  std::size_t start = 0;
  while (markers.size() < MAX_MARKERS) {
    std::size_t colon = chain.find(':', start);
    markers.push_back(chain.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
}

bool has_marker(const std::vector<std::string_view>& markers, std::string_view name) {
  for (std::string_view m : markers) {
    if (m == name) return true;
  }
  return false;
}

// Takes the marker arguments out of the value: the numeric words for a
// random chain, the whole value for an inherit chain.
void extract_args(ParsedLine& parsed) {
  if (!parsed.value.empty() && has_marker(parsed.markers, "random")) {
    unicode::for_each_word(parsed.value, [&parsed](std::string_view word) {
      if (numbers::parse_f64(word)) parsed.args.push_back(word);
    });
    if (!parsed.args.empty()) parsed.value = {};
  }
  if (!parsed.value.empty() && has_marker(parsed.markers, "inherit")) {
    parsed.args.assign(1, unicode::trim(parsed.value));
    parsed.value = {};
  }
}

}  // namespace

namespace {

// Values longer than this are searched by the C library's vector search,
// once for each marker, which costs less there than a word at a time.
constexpr std::size_t LONG_VALUE_BYTES = 32;

// Position of the first `marker` preceded by a space (doubled: followed
// by another), or the text's size. Markers are rare in values, so memchr skips most of the text.
std::size_t find_comment_marker(std::string_view text, char marker, bool doubled) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  for (const char* p = begin + 1; p < end;) {
    p = static_cast<const char*>(std::memchr(p, marker, static_cast<std::size_t>(end - p)));
    if (p == nullptr) break;
    if (p[-1] == ' ' && (!doubled || (p + 1 < end && p[1] == marker))) return static_cast<std::size_t>(p - begin - 1);
    ++p;
  }
  return text.size();
}

// Position of the space that opens the earliest " //" or " #", or the
// text's size. Values seldom hold '#' or '/': a short one is searched eight
// bytes at a time for either, and only those found are looked at around.
std::size_t comment_start(std::string_view text) {
  if (text.size() > LONG_VALUE_BYTES) {
    return std::min(find_comment_marker(text, '/', true), find_comment_marker(text, '#', false));
  }
  const char* s = text.data();
  const std::size_t n = text.size();
  auto opens_comment = [s, n](std::size_t q) {  // s[q] is '#' or '/', q >= 1
    return s[q - 1] == ' ' && (s[q] == '#' || (q + 1 < n && s[q + 1] == '/'));
  };
  // Where in the word at s + at the first comment opens, or 0 (none opens
  // at 0). Words may overlap: bytes seen twice are judged the same twice.
  auto search_word = [s, &opens_comment](std::size_t at) -> std::size_t {
    const std::uint64_t w = swar::load(s + at);
    for (std::uint64_t found = swar::bytes_equal(w, '#') | swar::bytes_equal(w, '/'); found != 0; found &= found - 1) {
      const std::size_t c = at + swar::first_byte(found);
      if ((s[c] == '#' || s[c] == '/') && opens_comment(c)) return c;
    }
    return 0;
  };
  std::size_t q = 1;
  if (n > 8) {
    for (; q + 8 <= n; q += 8) {
      if (std::size_t c = search_word(q)) return c - 1;
    }
    // The last bytes, in a word that ends with the text.
    if (std::size_t c = q < n ? search_word(n - 8) : 0) return c - 1;
    return n;
  }
  for (; q < n; ++q) {
    if ((s[q] == '#' || s[q] == '/') && opens_comment(q)) return q - 1;
  }
  return n;
}

}  // namespace

std::string_view strip_comment(std::string_view text) {
  // The earliest of " //" and " #" ends the value, whichever comes first.
  return unicode::trim_end(text.substr(0, comment_start(text)));
}

namespace {

// The bytes of a plain key. A key may start with any of them but '-',
// which makes a list item or no key line at all.
constexpr std::array<bool, 256> PLAIN_KEY = [] {
  std::array<bool, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (unsigned char c : {'_', '.', '-'}) table[c] = true;
  return table;
}();

bool is_plain_key_byte(char c) { return PLAIN_KEY[static_cast<unsigned char>(c)]; }

// A byte that is neither white space nor part of a multi-byte character:
// a value starting with one is not empty after comment removal.
bool is_visible_ascii(char c) { return c > ' ' && c < 0x7F; }

}  // namespace

std::optional<PlainLine> read_plain_line(std::string_view line) {
  if (line.empty() || !is_plain_key_byte(line[0]) || line[0] == '-') return std::nullopt;
  std::size_t k = 1;
  while (k < line.size() && is_plain_key_byte(line[k])) ++k;
  // One space, then a value that opens no block string.
  if (k + 2 > line.size() || line[k] != ' ' || !is_visible_ascii(line[k + 1]) || line[k + 1] == '|') {
    return std::nullopt;
  }
  return PlainLine{line.substr(0, k), strip_comment(line.substr(k + 1))};
}

bool is_reserved_js_key(std::string_view key) {
  return key == "__proto__" || key == "prototype" || key == "constructor";
}

bool parse_line_into(std::string_view line, ParsedLine& parsed) {
  if (line.empty() || starts_non_key_line(line[0])) return false;

  parsed.type_hint.reset();
  parsed.constraint_block.reset();
  parsed.markers.clear();
  parsed.args.clear();
  parsed.value = {};
  std::size_t p = 0;
  while (p < line.size() && !ends_key(line[p])) ++p;
  parsed.key = line.substr(0, p);

  if (p < line.size() && line[p] == '(') {
    std::size_t close = line.find(')', p + 1);
    if (close != std::string_view::npos) {
      parsed.type_hint = line.substr(p + 1, close - p - 1);
      p = close + 1;
    } else {
      ++p;
    }
  }

  if (p < line.size() && line[p] == '[') {
    std::size_t close = constraint_block_end(line, p);
    if (close != std::string_view::npos) {
      parsed.constraint_block = line.substr(p + 1, close - p - 1);
      p = close + 1;
    } else {
      parsed.constraint_block = line.substr(p + 1);
      p = line.size();
    }
  }

  if (p < line.size() && line[p] == ':') {
    std::size_t end = p + 1;
    while (end < line.size() && !is_blank(line[end])) ++end;
    split_markers(line.substr(p + 1, end - p - 1), parsed.markers);
    p = end;
  }

  while (p < line.size() && is_blank(line[p])) ++p;
  if (p < line.size()) parsed.value = strip_comment(line.substr(p));

  extract_args(parsed);
  return true;
}

std::optional<ParsedLine> parse_line(std::string_view line) {
  ParsedLine parsed;
  if (!parse_line_into(line, parsed)) return std::nullopt;
  return parsed;
}

}  // namespace kirv
