// The !active engine: resolution of a parsed document, and the helpers its
// markers share (value lookup and conversion, constraint validation, the
// calc evaluator, path confinement). Nothing here throws or fails: problems
// end up in the document as error texts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kirv/pattern_cache.hpp"
#include "kirv/result.hpp"
#include "kirv/value.hpp"

namespace kirv {

// --- resolution ----------------------------------------------------------

// Objects this far below the root have every key replaced by NESTING_ERROR.
inline constexpr std::size_t MAX_RESOLVE_DEPTH = 512;
inline constexpr std::string_view NESTING_ERROR = "NESTING_ERR: maximum object nesting depth exceeded";
// Placeholder interpolation never produces a longer text.
inline constexpr std::size_t MAX_INTERPOLATED_BYTES = 4 * 1024 * 1024;

// Includes fan out (every document may include several others, each up to
// the include depth), so one resolution bounds the files it reads in all.
inline constexpr std::size_t MAX_FILES_PER_RESOLUTION = 4096;
inline constexpr std::size_t MAX_FILE_BYTES_PER_RESOLUTION = 64 * 1024 * 1024;

// References, aliases and inheritance copy subtrees, and a few bytes of
// document can ask for copies of copies; placeholders and text markers each
// produce texts of up to some MiB. One resolution bounds what all of them
// produce together: past this, a key gets TOO_MUCH_PRODUCED instead.
inline constexpr std::size_t MAX_PRODUCED_BYTES_PER_RESOLUTION = 256 * 1024 * 1024;
inline constexpr std::string_view TOO_MUCH_PRODUCED =
    "SECURITY: values too large (max 268435456 bytes produced per resolution)";

// What one resolution and its nested ones have used of their bounds.
struct ResolutionBudget {
  std::size_t files = 0;
  std::size_t bytes = 0;
  std::size_t produced = 0;
  // The patterns of every [pattern:] constraint checked.
  PatternCache patterns;
  // Run time of plug-in code (loads and applications), against
  // MAX_PLUGIN_RUN_TIME_PER_RESOLUTION.
  std::chrono::nanoseconds plugin_time{0};
  // What the parser cut of the documents read; the outermost resolution
  // adds it to its document's losses.
  LossReport losses;
};

// Resolves an active document in place (a static one is left alone): on
// return its root is resolved, metadata and includes are as before and
// `uses` is empty.
void resolve(ParseResult& document, const Options& options);

// The base directory of a document read from path when the caller names
// none: the path without its last component, empty (the working
// directory) for a bare file name, none (the default) for the root.
std::optional<std::string> document_directory(std::string_view path);

// --- value helpers -------------------------------------------------------

// The value at a dotted path: a key spelling the whole path first, then the
// path's pieces walked through objects (arrays are never entered). Null
// when nothing is there. The pointer is into `value` and valid while it is
// unchanged.
const Value* deep_find(const Value& value, std::string_view path);
// The value reached by walking the pieces of a dotted path (empty pieces
// kept) through objects, without deep_find's whole-key lookup.
const Value* walk_path(const Value& value, std::string_view path);
// A copy of what deep_find finds.
std::optional<Value> deep_get(const Value& value, std::string_view path);

// Text from outside the document (environment, defaults, pieces cut out of
// a text) to a scalar: quotes stripped, true/false/null, 64-bit integers
// with an optional sign, any binary64 spelling, else the text.
Value cast_primitive(std::string_view text);

// The one-line text of a value: objects and arrays give the empty text, a
// secret "[SECRET]".
std::string value_to_string(const Value& value);
void append_value_string(std::string& out, const Value& value);

// Integral values below 2^63 in magnitude as integers, else the shortest
// positional decimal that reads back ("NaN", "inf", "-inf" for those).
std::string format_number(double x);

// A computed number as an Int when it is integral and below 2^63 in
// magnitude, else a Float.
Value normalize_number(double x);

// --- constraint validation ----------------------------------------------

// Checks one key of map against c; a violation replaces the value with its
// "CONSTRAINT_ERR: ..." text (an absent required key is created with it).
void validate_constraints(Object& map, std::string_view key, const Constraints& c, PatternCache* patterns = nullptr);

// Whole-tree checks by bare key name, descending into objects and into the
// objects inside arrays. Values that already hold an error text are left
// alone.
void validate_field_constraints(Value& value, const KeyMap<Constraints>& constraints, PatternCache* patterns = nullptr);
void validate_field_types(Value& value, const KeyMap<std::string>& types);

// True for texts that carry a stored constraint or type error.
bool is_validation_error(const Value& value);

// --- calc ------------------------------------------------------------------

inline constexpr std::size_t MAX_CALC_EXPRESSION_BYTES = 4096;
inline constexpr std::size_t MAX_CALC_RESOLVED_BYTES = 65536;
inline constexpr std::size_t MAX_REPLACE_WORD_BYTES = 4 * 1024 * 1024;
// Parentheses nest at most this deep; the evaluator recurses once per level.
inline constexpr std::size_t MAX_CALC_NESTING = 256;

// Evaluates + - * / % and parentheses over binary64 numbers. A failure's
// message is a "KIRV :calc — ..." text.
Result<double> safe_calc(std::string_view text);

// text with every whole-word occurrence of word (not touching an ASCII
// letter, digit or "_" on either side) replaced; never longer than
// MAX_REPLACE_WORD_BYTES.
std::string replace_word(std::string_view text, std::string_view word, std::string_view replacement);

// --- marker helpers ------------------------------------------------------

// The delimiter a split or join argument names ("dot", "tab", "space",
// "slash", "pipe", "dash", "semi"), else the argument itself.
std::string_view delimiter_from_keyword(std::string_view argument);

inline constexpr std::size_t MAX_FORMAT_WIDTH = 4096;
inline constexpr std::size_t MAX_FORMAT_DECIMALS = 1024;
// replace never produces a longer text.
inline constexpr std::size_t MAX_REPLACE_BYTES = 4 * 1024 * 1024;
// A joined list is cut at this many bytes: a long delimiter between many
// items would otherwise multiply the document's size.
inline constexpr std::size_t MAX_JOIN_BYTES = 4 * 1024 * 1024;

// A number laid out by a printf-like pattern: "%e", "%.Nf", "%.Ne", else the
// shortest positional text.
std::string format_float_pattern(std::string_view pattern, double x);

// Compares dotted numeric versions ("1.2" equals "1.2.0") with <, =, ==,
// >, >=, <= or !=; any other operator gives false.
bool compare_versions(std::string_view actual, std::string_view op, std::string_view required);

// An object as indented "key value" lines in key byte order, lists as
// "- item" lines.
std::string stringify_value(const Value& value, std::size_t indent);

// One of the values, chosen by the weights (missing ones share what is left
// of 100); a value of weight 0 or less is never chosen.
Value weighted_random(const Array& values, const std::vector<double>& weights);

// Sets the entry of key in a lock file of "key value" lines, keeping every
// other line; the file is replaced whole, so readers never see half of it.
// Failures are ignored.
void write_lock_value(const std::string& lock_path, std::string_view key, std::string_view value);

// Records an access to bucket and answers whether it is within `limit`
// accesses per `window_seconds` (at least 1). Shared by every thread.
bool allow_spam_access(std::string_view bucket, std::uint64_t limit, std::uint64_t window_seconds);

// --- path confinement and file limits -------------------------------------

inline constexpr std::size_t MAX_ENGINE_FILE_BYTES = 10 * 1024 * 1024;

// The path written in a document, confined to base: the canonical path when
// the file exists, else base joined with it; a "SECURITY: ..." failure when
// it is rooted, escapes base or (missing) contains "..". An empty base
// confines like ".".
Result<std::string> jail_path(std::string_view base, std::string_view path);

// A "SECURITY: file too large ..." text when the file exceeds
// MAX_ENGINE_FILE_BYTES; nothing when it does not or cannot be examined.
std::optional<std::string> check_file_size(const std::string& path);

// The text a marker stores for a failed read of the path written in the
// document: "file not found: ...", "permission denied: ..." or the
// system's description.
std::string fmt_io_err(const Failure& error, std::string_view path);

}  // namespace kirv
