// The directive words, for the parser that applies them and for the
// writers and tools that must recognise or write the same lines.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "kirv/value.hpp"

namespace kirv {

// A directive alone on its line that raises a document flag.
struct FlagDirective {
  std::string_view line;
  bool ParseResult::* flag;
};

inline constexpr std::string_view ACTIVE_DIRECTIVE = "!active";

// In the order a document written from its flags lists them.
inline constexpr std::array<FlagDirective, 5> FLAG_DIRECTIVES{{
    {"!tool", &ParseResult::tool},
    {"!schema", &ParseResult::schema},
    {"!llm", &ParseResult::llm},
    {ACTIVE_DIRECTIVE, &ParseResult::active},
    {"!lock", &ParseResult::locked},
}};

// Directives written "word argument", one space between.
inline constexpr std::string_view USE_DIRECTIVE = "!use";
inline constexpr std::string_view INCLUDE_DIRECTIVE = "!include";

// The line that sets the document's mode; what follows it names the mode.
inline constexpr std::string_view MODE_DIRECTIVE = "#!mode:";

inline bool is_flag_directive(std::string_view line) {
  return std::ranges::any_of(FLAG_DIRECTIVES, [line](const FlagDirective& d) { return d.line == line; });
}

// The argument of a line "word argument", or nothing when the line is no
// such directive.
inline std::optional<std::string_view> directive_argument(std::string_view line, std::string_view word) {
  if (line.size() <= word.size() || !line.starts_with(word) || line[word.size()] != ' ') return std::nullopt;
  return line.substr(word.size() + 1);
}

// Applies a trimmed line that begins with '!' or the mode directive to the
// result's flags and directive lists. False when the line is no directive,
// so that the caller reads it as an ordinary line.
bool apply_directive(std::string_view line, ParseResult& result);

}  // namespace kirv
