// The KIRV text parser: single-line functions, scalar casts, constraint
// blocks, document assembly and the per-thread random generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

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

// Splits one trimmed line; empty for lines that are not key lines.
std::optional<ParsedLine> parse_line(std::string_view line);

// Cuts the value before the first " //" or " #" and trims what is left.
std::string_view strip_comment(std::string_view text);

// Type inference for an untyped value text.
Value cast(std::string_view text);

// Applies an explicit type hint; random hints draw from the thread's
// generator only when allow_random.
Value cast_typed_with(std::string_view text, std::string_view type_hint, bool allow_random);

bool is_reserved_js_key(std::string_view key);

// Reads the text between the brackets of a constraint block. Never fails.
Constraints parse_constraints(std::string_view text);

// Parses a whole document. Never fails: malformed lines are skipped or read
// as plain values and limits cut silently, setting `truncated`.
ParseResult parse_with(std::string_view text, bool allow_directives, bool allow_random);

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
