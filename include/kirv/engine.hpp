// The !active engine: resolution of a parsed document and its bounds, and
// constraint validation. Nothing here throws or fails: problems end up in
// the document as error texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "kirv/pattern_cache.hpp"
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
static_assert(MAX_PRODUCED_BYTES_PER_RESOLUTION == 268'435'456, "TOO_MUCH_PRODUCED spells the limit out");

// Resolves an active document in place (a static one is left alone): on
// return its root is resolved, metadata and includes are as before and
// `uses` is empty.
void resolve(ParseResult& document, const Options& options);

// The base directory of a document read from path when the caller names
// none: the path without its last component, empty (the working
// directory) for a bare file name, none (the default) for the root.
std::optional<std::string> document_directory(std::string_view path);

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

}  // namespace kirv
