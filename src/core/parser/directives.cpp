/*
 * Applies directive lines to a ParseResult and reports whether a line was one. Flag lines set a
 * member through the pointers in FLAG_DIRECTIVES. The mode line rewrites the active flag. Use and
 * include lines append an entry whose alias comes from the argument. may_be_active screens a whole
 * text for either way of becoming active.
 */
#include "parser/directives.hpp"

#include "kirv/parser.hpp"
#include "util/unicode.hpp"

namespace kirv {
namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string_view after_last_of(std::string_view text, std::string_view separators) {
  std::size_t cut = text.find_last_of(separators);
  return cut == std::string_view::npos ? text : text.substr(cut + 1);
}

// The caller has matched MODE_DIRECTIVE, which holds a colon. The mode is the trimmed text up to
// the next colon, and any mode but exactly "active" clears the flag, even one raised by "!active"
// earlier.
void mode_line(std::string_view line, ParseResult& result) {
  std::size_t first = line.find(':');
  std::string_view rest = line.substr(first + 1);
  std::string_view mode = unicode::trim(rest.substr(0, rest.find(':')));
  result.active = mode == "active";
}

// Specs not starting with '@' are dropped, but the line still counts as a directive. Without " as
// ", "@org/tools" gets the alias "tools".
void use_line(std::string_view spec, ParseResult& result) {
  spec = unicode::trim(spec);
  if (!starts_with(spec, "@")) return;
  std::size_t as = spec.find(" as ");
  UseDirective use;
  if (as != std::string_view::npos) {
    use.package = unicode::trim(spec.substr(0, as));
    use.alias = unicode::trim(spec.substr(as + 4));
  } else {
    use.package = spec;
    use.alias = after_last_of(spec, "/");
  }
  result.uses.push_back(std::move(use));
}

// Includes past MAX_INCLUDES are dropped silently. Without an alias, "dir\conf.kirv" gets "conf",
// and only the all-lower or all-upper extension is removed.
void include_line(std::string_view spec, ParseResult& result) {
  if (result.includes.size() >= MAX_INCLUDES) return;
  spec = unicode::trim(spec);
  std::size_t split = unicode::find_whitespace(spec);
  IncludeDirective include;
  if (split != std::string_view::npos) {
    include.path = spec.substr(0, split);
    include.alias = unicode::trim(spec.substr(split));
  } else {
    include.path = spec;
    std::string_view name = after_last_of(spec, "/\\");
    if (name.ends_with(".kirv") || name.ends_with(".KIRV")) name.remove_suffix(5);
    include.alias = name;
  }
  result.includes.push_back(std::move(include));
}

}  // namespace

bool apply_directive(std::string_view line, ParseResult& result) {
  for (const FlagDirective& directive : FLAG_DIRECTIVES) {
    if (line == directive.line) {
      result.*directive.flag = true;
      return true;
    }
  }
  if (starts_with(line, MODE_DIRECTIVE)) {
    mode_line(line, result);
  } else if (auto spec = directive_argument(line, USE_DIRECTIVE)) {
    use_line(*spec, result);
  } else if (auto spec = directive_argument(line, INCLUDE_DIRECTIVE)) {
    include_line(*spec, result);
  } else {
    return false;
  }
  return true;
}

// A plain substring search, so a mention inside any value also answers true. Only false is
// certain.
bool may_be_active(std::string_view text) {
  return text.find(ACTIVE_DIRECTIVE) != std::string_view::npos || text.find(MODE_DIRECTIVE) != std::string_view::npos;
}

}  // namespace kirv
