// What the parser gives back for the pieces the text writer writes: the
// rules a key or a text must meet to come back unchanged, asked by the
// writer as it writes (never by parsing its output again).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kirv {

// Why a piece of written text would not read back as given.
enum class Lost : std::uint8_t {
  None,
  // texts
  EmptyText,
  ReadsAsInt,
  ReadsAsFloat,
  ReadsAsBool,
  ReadsAsNull,
  LosesQuotes,
  OpensBlock,
  CommentMarker,
  EdgeWhiteSpace,
  LineBreakInItem,
  BlankLine,
  LineEdgeWhiteSpace,
  BlockTooLong,
  // other values
  NotANumber,
  Infinity,
  Secret,
  EmptyList,
  ListInList,
  ObjectInItem,
  ListInItem,
  EmptyObjectInList,
  OneEntryObjectInList,
  ListTooLong,
  DepthCut,
  TopLevelNotObject,
  // keys
  EmptyKey,
  KeyStart,
  KeyCharacter,
  ReservedKey,
  KeyEdgeWhiteSpace,
  KeyDirective,
  // the document as a whole
  ByteOrderMark,
  DocumentTooLong,
  TooManyLines,
  // strict mode only: no form reads back exactly
  NoItemForm,
};

// Where a key is written: on its own key line (where directives are read),
// or at the head of a list item.
enum class KeyPlace : std::uint8_t { Line, ItemHead };

// A key written at the start of a line, followed by " value" when
// value_follows, otherwise ending the line.
Lost key_loss(std::string_view key, bool value_follows, KeyPlace place);

// Byte classes for the first and last bytes of keys and texts.
namespace read_back {
inline constexpr std::uint8_t FIRST_SUSPECT = 1;  // may start a line that is no key line, or a directive
inline constexpr std::uint8_t TEXT_EDGE = 2;      // may make a text's first or last byte lose it
inline constexpr std::uint8_t CAST_START = 4;     // may start a text the parser casts to another type
inline constexpr std::uint8_t KEY_SUSPECT = 8;    // ends a key or its line, white space, non-ASCII
inline constexpr std::uint8_t MARKER = 16;        // may be part of a comment marker, or end a line
extern const std::array<std::uint8_t, 256> BYTE_CLASS;

inline std::uint8_t byte_class(char c) { return BYTE_CLASS[static_cast<unsigned char>(c)]; }

// The bytes of keys and texts are checked eight at a time: each test says
// whether any byte of a 64-bit word is of a kind.
inline constexpr std::uint64_t ONES = 0x0101010101010101ULL;
inline constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;

// Nonzero when a byte of word is c.
constexpr std::uint64_t has_byte(std::uint64_t word, char c) {
  const std::uint64_t v = word ^ (ONES * static_cast<unsigned char>(c));
  return (v - ONES) & ~v & HIGHS;
}

// Nonzero when a byte of word is a space, a control byte or not ASCII.
constexpr std::uint64_t has_space_or_non_ascii(std::uint64_t word) { return ((word - ONES * 0x21) | word) & HIGHS; }

// A byte that ends a key or its line, white space or not ASCII.
constexpr bool has_key_suspect(std::uint64_t word) {
  return (has_space_or_non_ascii(word) | has_byte(word, '(') | has_byte(word, ':') | has_byte(word, '[')) != 0;
}

// A byte of a comment marker, or a line feed.
constexpr bool has_marker_byte(std::uint64_t word) {
  return (has_byte(word, '#') | has_byte(word, '/') | has_byte(word, '\n')) != 0;
}

inline std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

inline std::uint64_t load_half(const char* p) {
  std::uint32_t half;
  std::memcpy(&half, p, sizeof half);
  return half;
}

// Whether a byte of a non-empty text is of a kind: word_test for words of
// its bytes, byte_kind its class bits. From four bytes on, words made of
// overlapping pieces (a byte seen twice changes no answer); below, a table
// lookup per byte costs less than making a word.
template <typename WordTest>
inline bool any_byte(std::string_view text, WordTest word_test, std::uint8_t byte_kind) {
  const char* p = text.data();
  const std::size_t n = text.size();
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (word_test(load_word(p + i))) return true;
    }
    return word_test(load_word(p + n - 8));
  }
  if (n >= 4) return word_test(load_half(p) | load_half(p + n - 4) << 32);
  std::uint8_t seen = 0;
  for (std::size_t i = 0; i < n; ++i) seen |= byte_class(p[i]);
  return (seen & byte_kind) != 0;
}

// Whether the parser reads the text back as this very text (no cast, no
// quotes taken off).
bool casts_to_itself(std::string_view text);
}  // namespace read_back

// key_loss for the common key: plain bytes, a plain first byte and not
// possibly a reserved name ("__proto__", "prototype", "constructor").
inline Lost quick_key_loss(std::string_view key, bool value_follows, KeyPlace place) {
  const bool maybe_reserved =
      (key.size() == 9 || key.size() == 11) && (key[0] == '_' || key[0] == 'p' || key[0] == 'c');
  if (!key.empty() && !maybe_reserved && (read_back::byte_class(key[0]) & read_back::FIRST_SUSPECT) == 0 &&
      !read_back::any_byte(key, read_back::has_key_suspect, read_back::KEY_SUSPECT)) [[likely]] {
    return Lost::None;
  }
  return key_loss(key, value_follows, place);
}

// Where a text is written as it is: after "key " on a key line, after
// "- key " at the head of a list item, or after "- " as an element.
enum class TextPlace : std::uint8_t { KeyLine, ItemHead, Element };

// A text without line feeds written as it is.
Lost bare_text_loss(std::string_view text, TextPlace place);

// True for the common text that reads back bare anywhere: short, plain
// first and last bytes, no byte of a comment marker or a line feed, and
// cast by the parser to itself. False says nothing: ask bare_text_loss.
inline bool quick_text_reads_back(std::string_view text) {
  constexpr std::size_t QUICK_BYTES = 32;
  if (text.empty() || text.size() >= QUICK_BYTES) return false;
  const std::uint8_t first = read_back::byte_class(text.front());
  if (((first | read_back::byte_class(text.back())) & read_back::TEXT_EDGE) != 0) return false;
  if (read_back::any_byte(text, read_back::has_marker_byte, read_back::MARKER)) return false;
  return (first & read_back::CAST_START) == 0 || read_back::casts_to_itself(text);
}

// Whether the text reads back when written between double quotes.
bool quoted_text_reads_back(std::string_view text);

// A text written as block lines under "key |" (keep_indentation false) or
// "key |+" (true), one line per piece between line feeds.
Lost block_loss(std::string_view text, bool keep_indentation);

// The reason as the user reads it; text is the key or value concerned.
std::string describe(Lost lost, std::string_view text);

}  // namespace kirv
