// What the parser gives back for the pieces the text writer writes: the
// rules a key or a text must meet to come back unchanged, asked by the
// writer as it writes (never by parsing its output again).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "kirv/parser.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The bytes of keys and texts are checked sixteen at a time, as vectors of
// the compiler's (SSE2 on x86-64): each test marks the bytes of a kind.
using Chunk = signed char __attribute__((vector_size(16)));

inline Chunk load_chunk(const char* p) {
  Chunk chunk;
  std::memcpy(&chunk, p, sizeof chunk);
  return chunk;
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

// All the bytes of a text of 4 to 16 bytes in one chunk, made of
// overlapping pieces: a byte seen twice changes no answer.
inline Chunk short_chunk(const char* p, std::size_t n) {
  std::uint64_t halves[2];
  if (n >= 8) {
    halves[0] = load_word(p);
    halves[1] = load_word(p + n - 8);
  } else {
    halves[0] = halves[1] = load_half(p) | load_half(p + n - 4) << 32;
  }
  Chunk chunk;
  std::memcpy(&chunk, halves, sizeof chunk);
  return chunk;
}

// Whether a test marked any byte.
inline bool any_marked(Chunk marks) {
#if defined(__SSE2__)
  return _mm_movemask_epi8(reinterpret_cast<__m128i>(marks)) != 0;
#else
  std::uint64_t halves[2];
  std::memcpy(halves, &marks, sizeof halves);
  return (halves[0] | halves[1]) != 0;
#endif
}

// Bytes that end a key or its line, white space (and every control byte)
// and bytes past ASCII, which are negative here.
inline Chunk key_suspects(Chunk c) { return (c < 0x21) | (c == '(') | (c == ':') | (c == '['); }

// Bytes of a comment marker, and line feeds.
inline Chunk marker_bytes(Chunk c) { return (c == '#') | (c == '/') | (c == '\n'); }

// Whether a byte of a non-empty text is of a kind: test marks the bytes of a
// chunk, byte_kind is the kind's class bits. From four bytes on, chunks
// (the last one overlapping the one before); below, a table lookup per byte
// costs less than making a chunk.
template <typename ChunkTest>
inline bool any_byte(std::string_view text, ChunkTest test, std::uint8_t byte_kind) {
  const char* p = text.data();
  const std::size_t n = text.size();
  constexpr std::size_t CHUNK = sizeof(Chunk);
  if (n > CHUNK) {
    for (std::size_t i = 0; i + CHUNK < n; i += CHUNK) {
      if (any_marked(test(load_chunk(p + i)))) return true;
    }
    return any_marked(test(load_chunk(p + n - CHUNK)));
  }
  if (n >= 4) return any_marked(test(short_chunk(p, n)));
  std::uint8_t seen = 0;
  for (std::size_t i = 0; i < n; ++i) seen |= byte_class(p[i]);
  return (seen & byte_kind) != 0;
}
}  // namespace read_back

// key_loss for the common key: plain bytes, a plain first byte and not
// possibly a reserved name ("__proto__", "prototype", "constructor").
inline Lost quick_key_loss(std::string_view key, bool value_follows, KeyPlace place) {
  const bool maybe_reserved =
      (key.size() == 9 || key.size() == 11) && (key[0] == '_' || key[0] == 'p' || key[0] == 'c');
  if (!key.empty() && !maybe_reserved && (read_back::byte_class(key[0]) & read_back::FIRST_SUSPECT) == 0 &&
      !read_back::any_byte(key, read_back::key_suspects, read_back::KEY_SUSPECT)) [[likely]] {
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
  if (read_back::any_byte(text, read_back::marker_bytes, read_back::MARKER)) return false;
  if ((first & read_back::CAST_START) == 0) return true;
  // Words cast only when they are the three literals.
  if (const char c = text.front(); c == 't' || c == 'f' || c == 'n') {
    return text != "true" && text != "false" && text != "null";
  }
  return cast_kind(text) == CastKind::Text;
}

// Whether the text reads back when written between double quotes.
bool quoted_text_reads_back(std::string_view text);

// A text written as block lines under "key |" (keep_indentation false) or
// "key |+" (true), one line per piece between line feeds.
Lost block_loss(std::string_view text, bool keep_indentation);

// The reason as the user reads it; text is the key or value concerned.
std::string describe(Lost lost, std::string_view text);

}  // namespace kirv
