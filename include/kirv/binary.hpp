// The .kirvb binary form of a parsed document: an 11-byte header, then one
// raw DEFLATE stream holding a string table, the value tree and, for
// unresolved active documents, the marker metadata and the include list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kirv/result.hpp"
#include "kirv/value.hpp"

namespace kirv {

inline constexpr std::string_view KIRVB_MAGIC = "KIRVB";
inline constexpr std::uint8_t KIRVB_VERSION = 1;
inline constexpr std::size_t KIRVB_HEADER_BYTES = 11;

// Header flag bits.
inline constexpr std::uint8_t KIRVB_FLAG_ACTIVE = 0x01;
inline constexpr std::uint8_t KIRVB_FLAG_LOCKED = 0x02;
inline constexpr std::uint8_t KIRVB_FLAG_SECTIONS = 0x04;  // metadata and include sections follow the root
inline constexpr std::uint8_t KIRVB_FLAG_RESOLVED = 0x08;
inline constexpr std::uint8_t KIRVB_FLAG_TOOL = 0x10;
inline constexpr std::uint8_t KIRVB_FLAG_SCHEMA = 0x20;
inline constexpr std::uint8_t KIRVB_FLAG_LLM = 0x40;

// The decoder refuses bodies declared or inflating past this many bytes.
inline constexpr std::size_t MAX_KIRVB_BODY_BYTES = 268'435'456;
// Values deeper than this below the root are refused.
inline constexpr std::size_t MAX_KIRVB_NESTING = 1024;
// A body refers to each text by index, so a few bytes can repeat a long
// text millions of times, and a one-byte value costs a whole node; the texts
// a decoded document holds (values, secrets, keys and metadata, every copy
// counted) plus one node's size per value may add up to no more than a body
// may hold.
inline constexpr std::size_t MAX_KIRVB_DECODED_TEXT_BYTES = MAX_KIRVB_BODY_BYTES;

// The file bytes of a parse result. Metadata and includes are written only
// when `resolved` is false and the document has metadata. Never fails.
std::string compile(const ParseResult& document, bool resolved);

// The parse result a file holds: root, flags, metadata and includes (a
// decoded Meta has an empty value_text); `uses` is empty. A malformed file
// gives the failure that names its first fault.
Result<ParseResult> decode_kirvb(std::string_view bytes);

// The directive lines of the document's flags, a blank line when there is
// any, then the text serialization of its root.
std::string decompiled_text(const ParseResult& document);
// The same, written with the text writer's check: every value the text will
// not give back goes to losses. Strict: values in the form that reads back
// exactly, where there is one (those without one still go to losses).
std::string decompiled_text(const ParseResult& document, bool strict, LossReport& losses);

// The file starts with the magic; its version is not looked at.
bool is_kirvb(std::string_view bytes);

// Whether the first 16 hex digits of the trimmed text (all of them, when
// fewer) decode to a file start with the magic. Texts of 9 bytes or fewer
// are not; a prefix that is not hex is a failure.
Result<bool> is_kirvb_hex(std::string_view text);

}  // namespace kirv
