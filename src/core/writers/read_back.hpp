// What the parser gives back for the pieces the text writer writes: the
// rules a key or a text must meet to come back unchanged, asked by the
// writer as it writes (never by parsing its output again).
#pragma once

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

// Where a text is written as it is: after "key " on a key line, after
// "- key " at the head of a list item, or after "- " as an element.
enum class TextPlace : std::uint8_t { KeyLine, ItemHead, Element };

// A text without line feeds written as it is.
Lost bare_text_loss(std::string_view text, TextPlace place);

// Whether the text reads back when written between double quotes.
bool quoted_text_reads_back(std::string_view text);

// A text written as block lines under "key |" (keep_indentation false) or
// "key |+" (true), one line per piece between line feeds.
Lost block_loss(std::string_view text, bool keep_indentation);

// The reason as the user reads it; text is the key or value concerned.
std::string describe(Lost lost, std::string_view text);

}  // namespace kirv
