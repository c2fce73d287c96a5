// What the parser gives back for the pieces the text writer writes: the
// rules a key or a text must meet to come back unchanged, asked by the
// writer as it writes (never by parsing its output again).
#pragma once

#include <array>
#include <cstdint>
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

// Byte classes for the checks every key and text passes: most are plain
// ASCII that no rule is about, so one table lookup per byte settles them.
namespace read_back {
inline constexpr std::uint8_t KEY_SUSPECT = 1;    // ends a key or its line, white space, non-ASCII
inline constexpr std::uint8_t FIRST_SUSPECT = 2;  // may start a line that is no key line, or a directive
inline constexpr std::uint8_t TEXT_EDGE = 4;      // may make a text's first or last byte lose it
inline constexpr std::uint8_t CAST_START = 8;     // may start a text the parser casts to another type
inline constexpr std::uint8_t MARKER = 16;        // may be part of a comment marker, or end a line
extern const std::array<std::uint8_t, 256> BYTE_CLASS;

inline std::uint8_t byte_class(char c) { return BYTE_CLASS[static_cast<unsigned char>(c)]; }
}  // namespace read_back

// key_loss for the common key: plain bytes, a plain first byte and not
// possibly a reserved name ("__proto__", "prototype", "constructor").
inline Lost quick_key_loss(std::string_view key, bool value_follows, KeyPlace place) {
  const bool maybe_reserved =
      (key.size() == 9 || key.size() == 11) && (key[0] == '_' || key[0] == 'p' || key[0] == 'c');
  if (!key.empty() && !maybe_reserved && (read_back::byte_class(key[0]) & read_back::FIRST_SUSPECT) == 0) {
    std::uint8_t seen = 0;
    for (char c : key) seen |= read_back::byte_class(c);
    if ((seen & read_back::KEY_SUSPECT) == 0) return Lost::None;
  }
  return key_loss(key, value_follows, place);
}

// Where a text is written as it is: after "key " on a key line, after
// "- key " at the head of a list item, or after "- " as an element.
enum class TextPlace : std::uint8_t { KeyLine, ItemHead, Element };

// A text without line feeds written as it is.
Lost bare_text_loss(std::string_view text, TextPlace place);

// True for the common text that reads back bare anywhere: short, plain
// first and last bytes, no byte of a comment marker or a line feed.
// False says nothing: ask bare_text_loss.
inline bool quick_text_reads_back(std::string_view text) {
  constexpr std::size_t QUICK_BYTES = 32;
  if (text.empty() || text.size() >= QUICK_BYTES) return false;
  const std::uint8_t first = read_back::byte_class(text.front());
  if (((first | read_back::byte_class(text.back())) & read_back::TEXT_EDGE) != 0 ||
      (first & read_back::CAST_START) != 0) {
    return false;
  }
  std::uint8_t seen = 0;
  for (char c : text) seen |= read_back::byte_class(c);
  return (seen & read_back::MARKER) == 0;
}

// Whether the text reads back when written between double quotes.
bool quoted_text_reads_back(std::string_view text);

// A text written as block lines under "key |" (keep_indentation false) or
// "key |+" (true), one line per piece between line feeds.
Lost block_loss(std::string_view text, bool keep_indentation);

// The reason as the user reads it; text is the key or value concerned.
std::string describe(Lost lost, std::string_view text);

}  // namespace kirv
