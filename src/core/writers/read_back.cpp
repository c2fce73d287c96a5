/*
 * Decides, without parsing, whether a key or a bare, quoted or block text would come back
 * unchanged, and returns the first reason it would not as a Lost value. key_loss and
 * bare_text_loss are the slow paths behind the header's quick checks, and BYTE_CLASS is the table
 * those checks consult. describe turns a Lost into the user's message.
 */
#include "writers/read_back.hpp"

#include <array>

#include "kirv/parser.hpp"
#include "parser/directives.hpp"
#include "parser/key_end.hpp"
#include "parser/line_rules.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

// Bytes that end a key (the parser's key scanner) or split its line.
constexpr auto KEY_BREAK = [] {
  // Copies the parser's key-end table and adds the line feed, so a key holding one is broken too.
  std::array<bool, 256> table = KEY_END;
  table['\n'] = true;
  return table;
}();

// A key line "!x" or "!x value" that the parser takes as a directive.
bool reads_as_directive(std::string_view key, bool value_follows) {
  // With a value after the key only the use and include directives apply; otherwise only flag
  // directives do.
  if (value_follows) return key == USE_DIRECTIVE || key == INCLUDE_DIRECTIVE;
  return is_flag_directive(key);
}

constexpr std::size_t PREVIEW_BYTES = 40;

// From this many bytes on, the library's search for '#' and '/' (which
// skips 32 bytes at a time) beats testing chunks.
constexpr std::size_t LONG_TEXT_BYTES = 128;

// Whether strip_comment would cut or trim the text, for a text whose last
// byte is no white space. A chunk and the chunk one byte further mark each
// space followed by '#' or '/', the start of every marker; the bytes are
// looked at one by one only past a chunk that holds such a pair.
bool has_comment_marker(std::string_view text) {
  // Long texts go to strip_comment directly: any change in length is a cut or trim.
  if (text.size() >= LONG_TEXT_BYTES) return strip_comment(text).size() != text.size();
  using read_back::Chunk;
  constexpr std::size_t PAIRS = sizeof(Chunk);
  // Lane k pairs bytes i+k and i+k+1, so one test covers the pairs starting at i to i+15; it also
  // flags a space before a lone '/'.
  auto marker_starts = [p = text.data()](std::size_t i) {
    const Chunk here = read_back::load_chunk(p + i);
    const Chunk next = read_back::load_chunk(p + i + 1);
    return read_back::any_marked((here == ' ') & ((next == '#') | (next == '/')));
  };
  std::size_t from = 0;
  if (text.size() > PAIRS) {
    // For 40 bytes, last is 23: the loop tests starts 0 and 16, then the overlapping test at 23
    // reaches the final pair, bytes 38 and 39.
    const std::size_t last = text.size() - PAIRS - 1;
    for (; from < last; from += PAIRS) {
      if (marker_starts(from)) break;
    }
    if (from >= last) {
      if (!marker_starts(last)) return false;
      from = last;
    }
  }
  // Bytes are confirmed from the flagged chunk to the end, or from the start for texts of 16 bytes
  // or fewer, since a flagged pair may be a lone '/'.
  for (std::size_t i = from + 1; i < text.size(); ++i) {
    if (text[i - 1] != ' ') continue;
    // A marker is only looked for after a space; bare_text_loss calls this only when the first
    // byte lacks TEXT_EDGE, which rules out '#' and '/' there.
    if (text[i] == '#' || (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/')) return true;
  }
  return false;
}

// The loss of a text the parser casts, or none when it stays this text.
Lost cast_loss(std::string_view text) {
  switch (cast_kind(text)) {
    case CastKind::Text:
      return Lost::None;
    case CastKind::QuotedText:
      return Lost::LosesQuotes;
    case CastKind::Int:
      return Lost::ReadsAsInt;
    case CastKind::Float:
      return Lost::ReadsAsFloat;
    case CastKind::Bool:
      return Lost::ReadsAsBool;
    case CastKind::Null:
      return Lost::ReadsAsNull;
  }
  return Lost::None;
}

// Texts of at most 40 bytes are shown whole; longer ones are cut where floor_char_boundary sets
// the cut and end in '...'.
std::string preview(std::string_view text) {
  if (text.size() <= PREVIEW_BYTES) return std::string(text);
  return std::string(text.substr(0, unicode::floor_char_boundary(text, PREVIEW_BYTES))) + "...";
}

std::string reads_back_as(std::string_view text, const char* what) {
  return "text '" + preview(text) + "' reads back as " + what;
}

char first_key_break(std::string_view key) {
  for (char c : key) {
    if (KEY_BREAK[static_cast<unsigned char>(c)]) return c;
  }
  return '\0';
}

std::string quoted_character(char c) {
  switch (c) {
    case ' ':
      return "a space";
    case '\t':
      return "a tab";
    case '\n':
      return "a line feed";
    default:
      return std::string("'") + c + '\'';
  }
}

}  // namespace

namespace read_back {
// The KEY_SUSPECT and MARKER bits must mark the same bytes as key_suspects and marker_bytes, since
// any_byte uses this table below four bytes and those tests from four bytes on.
const std::array<std::uint8_t, 256> BYTE_CLASS = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    // In a signed chunk these are exactly the bytes below 0x21, as bytes past ASCII are negative
    // there.
    if (c <= ' ' || c >= 0x80) table[c] |= KEY_SUSPECT | FIRST_SUSPECT | TEXT_EDGE;
  }
  for (unsigned char c : {'(', ':', '['}) table[c] |= KEY_SUSPECT | FIRST_SUSPECT;
  for (unsigned char c : {'#', '-', '/', '!'}) table[c] |= FIRST_SUSPECT;
  for (unsigned char c : {'|', '#', '/'}) table[c] |= TEXT_EDGE;
  for (unsigned char c : {'#', '/', '\n'}) table[c] |= MARKER;
  // Only these bytes and the digits can start a cast; any other first byte lets a text skip
  // cast_kind.
  for (unsigned char c : {'-', '"', '\'', 't', 'f', 'n'}) table[c] |= CAST_START;
  for (unsigned char c = '0'; c <= '9'; ++c) table[c] |= CAST_START;
  return table;
}();
}  // namespace read_back

// The first failing check is returned: a key with both a suspect first byte and a break byte
// reports KeyStart.
Lost key_loss(std::string_view key, bool value_follows, KeyPlace place) {
  if (key.empty()) return Lost::EmptyKey;
  if (starts_non_key_line(key[0])) return Lost::KeyStart;
  for (char c : key) {
    if (KEY_BREAK[static_cast<unsigned char>(c)]) return Lost::KeyCharacter;
  }
  if (is_reserved_js_key(key)) return Lost::ReservedKey;
  if (unicode::whitespace_at(key, 0) != 0) return Lost::KeyEdgeWhiteSpace;
  if (!value_follows && unicode::whitespace_before(key, key.size()) != 0) return Lost::KeyEdgeWhiteSpace;
  if (place == KeyPlace::Line && key[0] == '!' && reads_as_directive(key, value_follows)) return Lost::KeyDirective;
  return Lost::None;
}

Lost bare_text_loss(std::string_view text, TextPlace place) {
  if (text.empty()) return Lost::EmptyText;
  using read_back::byte_class;
  const std::uint8_t first = byte_class(text.front());
  // No edge byte is white space, a control byte, non-ASCII, '|', '#' or '/', which leaves only an
  // inner comment marker or a cast to check.
  if (((first | byte_class(text.back())) & read_back::TEXT_EDGE) == 0) {
    if (has_comment_marker(text)) return Lost::CommentMarker;
    return (first & read_back::CAST_START) == 0 ? Lost::None : cast_loss(text);
  }
  // After a key only spaces and tabs are skipped; an element is trimmed whole.
  if (place == TextPlace::Element ? unicode::whitespace_at(text, 0) != 0 : (text[0] == ' ' || text[0] == '\t')) {
    return Lost::EdgeWhiteSpace;
  }
  // An item's text loses its comment before its key is split off, so there
  // the space after the key makes a leading '#' or "//" a comment marker.
  if (place == TextPlace::ItemHead && (text[0] == '#' || text.starts_with("//"))) return Lost::CommentMarker;
  // strip_comment shortens the text by cutting at a marker or trimming its end; trailing white
  // space in the text reports EdgeWhiteSpace even when a marker is there too.
  if (strip_comment(text).size() != text.size()) {
    return unicode::whitespace_before(text, text.size()) != 0 ? Lost::EdgeWhiteSpace : Lost::CommentMarker;
  }
  // Casts come after edges and markers, so ' 42' on a key line reports EdgeWhiteSpace.
  if (Lost lost = cast_loss(text); lost != Lost::None) return lost;
  // Only a key line opens a block string.
  if (place == TextPlace::KeyLine && (text == "|" || text == "|+")) return Lost::OpensBlock;
  return Lost::None;
}

// The only test is whether strip_comment leaves the quoted form at full length; casts and edges
// are not looked at.
bool quoted_text_reads_back(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return strip_comment(quoted).size() == quoted.size();
}

Lost block_loss(std::string_view text, bool keep_indentation) {
  if (text.size() > MAX_BLOCK_BYTES) return Lost::BlockTooLong;
  std::size_t start = 0;
  while (true) {
    // The piece after the last line feed runs to the end, so an empty text or one ending in a line
    // feed yields an empty line and returns BlankLine.
    std::size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    // The parser skips blank lines and trims each line's end; "|" trims
    // every start too, "|+" only the first line's, which sets the base.
    if (unicode::trim(line).empty()) return Lost::BlankLine;
    if (unicode::whitespace_before(line, line.size()) != 0) return Lost::LineEdgeWhiteSpace;
    // "a\n  b" returns None with keep_indentation and LineEdgeWhiteSpace without; "  a\nb" returns
    // LineEdgeWhiteSpace either way.
    if ((start == 0 || !keep_indentation) && unicode::whitespace_at(line, 0) != 0) return Lost::LineEdgeWhiteSpace;
    if (lf == std::string_view::npos) return Lost::None;
    start = lf + 1;
  }
}

std::string describe(Lost lost, std::string_view text) {
  switch (lost) {
    case Lost::None:
      return {};
    case Lost::EmptyText:
      return "empty text does not read back as text";
    case Lost::ReadsAsInt:
      return reads_back_as(text, "an int");
    case Lost::ReadsAsFloat:
      return reads_back_as(text, "a float");
    case Lost::ReadsAsBool:
      return reads_back_as(text, "a bool");
    case Lost::ReadsAsNull:
      return reads_back_as(text, "null");
    case Lost::LosesQuotes:
      return "text '" + preview(text) + "' loses its quotes";
    case Lost::OpensBlock:
      return "text '" + preview(text) + "' opens a block string";
    case Lost::CommentMarker:
      return "text '" + preview(text) + "' is cut at its comment marker";
    case Lost::EdgeWhiteSpace:
      return "text '" + preview(text) + "' loses its leading or trailing white space";
    case Lost::LineBreakInItem:
      return "multi-line text in a list item is split into lines";
    case Lost::BlankLine:
      return "multi-line text loses its blank lines";
    case Lost::LineEdgeWhiteSpace:
      return "multi-line text loses the white space at the ends of its lines";
    case Lost::BlockTooLong:
      static_assert(MAX_BLOCK_BYTES == 1024 * 1024, "the text spells the limit out");
      return "multi-line text longer than 1 MiB is cut";
    case Lost::NotANumber:
      return "NaN reads back as text";
    case Lost::Infinity:
      return "infinity reads back as text";
    case Lost::Secret:
      return "a secret is written as [SECRET]";
    case Lost::EmptyList:
      return "empty list reads back as an empty object";
    case Lost::ListInList:
      return "list inside a list is written as text";
    case Lost::ObjectInItem:
      return "object inside a list item is written as text";
    case Lost::ListInItem:
      return "list inside a list item is written as text";
    case Lost::EmptyObjectInList:
      return "empty object in a list is dropped";
    case Lost::OneEntryObjectInList:
      return "object with one entry in a list reads back as text";
    case Lost::ListTooLong:
      return "list longer than the reader's " + std::to_string(MAX_LIST_ELEMENTS) + " elements is cut";
    case Lost::DepthCut:
      return "nesting deeper than the reader's " + std::to_string(MAX_STACK_ENTRIES) + " levels is flattened";
    case Lost::TopLevelNotObject:
      return "top-level value that is not an object does not read back";
    case Lost::EmptyKey:
      return "empty key does not read back";
    case Lost::KeyStart:
      return "key '" + preview(text) + "' starting with '" + std::string(1, text[0]) + "' does not read back";
    case Lost::KeyCharacter:
      return "key '" + preview(text) + "' with " + quoted_character(first_key_break(text)) + " does not read back";
    case Lost::ReservedKey:
      return "reserved key '" + preview(text) + "' is dropped";
    case Lost::KeyEdgeWhiteSpace:
      return "key '" + preview(text) + "' loses its leading or trailing white space";
    case Lost::KeyDirective:
      return "key '" + preview(text) + "' reads back as a directive";
    case Lost::ByteOrderMark:
      return "key starting with a byte order mark loses it";
    case Lost::DocumentTooLong:
      static_assert(MAX_INPUT_BYTES == 16 * 1024 * 1024, "the text spells the limit out");
      return "text longer than the reader's 16 MiB is cut";
    case Lost::TooManyLines:
      return "text with more than the reader's " + std::to_string(MAX_LINES) + " lines is cut";
    case Lost::NoItemForm:
      return "object in a list item, with no entry that fits on a line, followed by another item has no exact form";
  }
  return {};
}

}  // namespace kirv
