// The KIRV text parser: single-line functions, scalar casts, constraint
// blocks and their checks, document assembly and the per-thread random
// generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kirv/pattern_cache.hpp"
#include "kirv/value.hpp"

namespace kirv {

inline constexpr std::size_t MAX_INPUT_BYTES = 16 * 1024 * 1024;
inline constexpr std::size_t MAX_LINES = 2'000'000;
inline constexpr std::size_t MAX_STACK_ENTRIES = 128;
inline constexpr std::size_t MAX_LIST_ELEMENTS = 1'048'576;
inline constexpr std::size_t MAX_BLOCK_BYTES = 1'048'576;
inline constexpr std::size_t MAX_INCLUDES = 4096;
inline constexpr std::size_t MAX_MARKERS = 512;

// One key line split into its parts. Every view points into the line given
// to parse_line and is valid only while that text lives. The constraint
// block is kept as text: most lines have none, and only callers that record
// it pay for parse_constraints.
struct ParsedLine {
  std::string_view key;
  std::optional<std::string_view> type_hint;
  std::optional<std::string_view> constraint_block;
  std::vector<std::string_view> markers;
  std::vector<std::string_view> args;
  std::string_view value;
};

// A scalar as the parser reads it: the text alternative views the parsed
// text. The alternatives follow the order of Value's.
using Scalar = std::variant<std::string_view, std::int64_t, double, bool, Null>;

Value to_value(const Scalar& scalar);

// Splits one trimmed line; empty for lines that are not key lines.
std::optional<ParsedLine> parse_line(std::string_view line);

// The same into parsed, whose lists keep their room from line to line: a
// walk over many lines with markers allocates for the first few only. False,
// and parsed left as it was, for lines that are not key lines.
bool parse_line_into(std::string_view line, ParsedLine& parsed);

// Cuts the value before the first " //" or " #" and trims what is left.
std::string_view strip_comment(std::string_view text);

// Type inference for an untyped value text.
Scalar cast_scalar(std::string_view text);
inline Value cast(std::string_view text) { return to_value(cast_scalar(text)); }

// Which alternative cast_scalar gives for a text, without making it: for
// writers asking whether a text reads back as itself.
enum class CastKind : std::uint8_t { Text, QuotedText, Int, Float, Bool, Null };
CastKind cast_kind(std::string_view text);

// Whether a random type hint draws from the thread's generator or reads its
// value as an untyped one, so that a reading is the same every time.
enum class RandomHints : std::uint8_t { Draw, ReadUntyped };

// Applies an explicit type hint.
Scalar cast_typed_scalar(std::string_view text, std::string_view type_hint, RandomHints random);
inline Value cast_typed_with(std::string_view text, std::string_view type_hint, RandomHints random) {
  return to_value(cast_typed_scalar(text, type_hint, random));
}

bool is_reserved_js_key(std::string_view key);

// False only for a text that holds neither the "!active" line nor a mode
// line anywhere, which no reading can make active: resolution may be
// skipped for it.
bool may_be_active(std::string_view text);

// Reads the text between the brackets of a constraint block. Never fails.
Constraints parse_constraints(std::string_view text);

// A failed [enum:] check lists the allowed values up to this many bytes,
// then "…".
inline constexpr std::size_t MAX_ENUM_LIST_BYTES = 4096;

// The first rule of c that value breaks, as the text that follows the key's
// name in a message ("is required", "expected type 'int'" with type_quote
// ', "value 0 is below min 1", ...); nothing when it keeps them all.
// Patterns are compiled into `patterns` (without one, for this call only);
// a value whose pattern no longer fits its compile time breaks the rule.
std::optional<std::string> broken_constraint(const Value& value, const Constraints& c, char type_quote,
                                             PatternCache* patterns = nullptr);

// Receives the containers and values of a document while it is assembled,
// so that a host can build its own objects without an intermediate tree.
// Handles designate containers (objects or arrays) and are null where the
// document has no container; a sink never sees a null handle it must use.
// Keys view the parsed text (or are string literals). A container's handle
// must stay valid until something is stored under its key in the object
// holding it.
class TreeSink {
 public:
  using Handle = void*;
  virtual ~TreeSink() = default;

  virtual Handle root() = 0;
  // Stores under key in object, replacing an earlier value. A text scalar
  // views the parsed text.
  virtual void set(Handle object, std::string_view key, const Scalar& value) = 0;
  // Stores text assembled by the parser (a block string), handing it over.
  virtual void set_text(Handle object, std::string_view key, std::string text) = 0;
  virtual Handle set_object(Handle object, std::string_view key) = 0;  // the new empty object
  virtual void set_array(Handle object, std::string_view key) = 0;
  // The array under key (created empty when the key is absent), or null
  // when the key holds something else.
  virtual Handle array_for_append(Handle object, std::string_view key) = 0;
  virtual std::size_t array_size(Handle array) = 0;
  virtual void append(Handle array, const Scalar& value) = 0;
  virtual Handle append_object(Handle array) = 0;  // the new empty object
  // Element index of the array under key when it is an object, else null.
  virtual Handle element_object(Handle object, std::string_view key, std::size_t index) = 0;
};

// What a parse reads besides keys and values.
enum class ParseMode : std::uint8_t {
  // A whole document: directive lines apply and random type hints draw from
  // the thread's generator.
  Document,
  // A whole document that reads the same every time: a random type hint
  // reads its value as an untyped one instead of drawing.
  DocumentNoRandom,
  // KIRV text inside another format: "!" lines are dropped rather than read
  // as directives, and random type hints do not draw.
  Fragment,
};

// Assembles a document into sink; the returned result carries the flags,
// directives and metadata, and an empty root. Never fails: malformed lines
// are skipped or read as plain values and limits cut the input, setting
// `truncated`; `losses` records each place where the text says more than
// the tree holds.
ParseResult parse_into(std::string_view text, ParseMode mode, TreeSink& sink);

// Parses a whole document into a value tree.
ParseResult parse_with(std::string_view text, ParseMode mode);

// Per-thread xorshift generator. Not cryptographic.
inline constexpr std::uint64_t ZERO_CLOCK_SEED = 0xCAFEDEADBEEF1234ULL;

// The state a thread starts from when its first draw happens at the given
// wall-clock time (nanoseconds since the Unix epoch, negative before it).
std::uint64_t seed_from_unix_nanos(std::int64_t nanos);

// One xorshift step: the state after s.
std::uint64_t xorshift_step(std::uint64_t s);

// The next draw of the calling thread's generator.
std::uint64_t next_random();

// A draw reduced modulo n, or the raw draw when n is 0.
std::uint64_t random_usize(std::uint64_t n);

}  // namespace kirv
