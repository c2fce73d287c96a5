// {path} placeholders in the texts of a resolved object.
#include <re2/re2.h>

#include "engine/bounded_text.hpp"
#include "engine/values.hpp"
#include "engine/walk.hpp"
#include "kirv/engine.hpp"
#include "util/ascii.hpp"
#include "util/unicode.hpp"

namespace kirv::engine {
namespace {

bool is_ascii_name_byte(char c) { return ascii::is_word(c) || c == '.'; }

// Letters and numbers of any script, dots and underscores.
bool is_valid_name(std::string_view name) {
  bool only_ascii = true;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      only_ascii = false;
    } else if (!is_ascii_name_byte(c)) {
      return false;
    }
  }
  if (only_ascii) return true;
  // Names beyond ASCII are rare; their classes come from the regular
  // expression engine's Unicode tables, compiled once (matching is safe
  // from any thread).
  static const RE2 unicode_name(R"([\p{L}\p{N}._]*)");
  return RE2::FullMatch(name, unicode_name);
}

// Output that stops growing at MAX_INTERPOLATED_BYTES, on a character
// boundary.
// What a placeholder's content names: `found` is null when nothing is
// there; `valid` is false when the content cannot be a placeholder.
struct Target {
  bool valid;
  const Value* found;
};

Target find_target(std::string_view content, const Object& node, const Resolution& run) {
  // The path before a colon is a name, so the search for the colon stops at
  // the first byte no name holds: content running on to a far "}" is not
  // scanned to its end for every "{" before it.
  std::size_t stop = 0;
  while (stop < content.size() &&
         (static_cast<unsigned char>(content[stop]) >= 0x80 || is_ascii_name_byte(content[stop]))) {
    ++stop;
  }
  if (stop < content.size() && content[stop] != ':') return {false, nullptr};
  const std::size_t colon = stop < content.size() ? stop : std::string_view::npos;
  if (colon == std::string_view::npos) {
    if (!is_valid_name(content)) return {false, nullptr};
    const Value* found = deep_find(run.root, content);
    return {true, found ? found : node.find_value(content)};
  }
  std::string_view path = content.substr(0, colon);
  std::string_view source = content.substr(colon + 1);
  if (!path.empty() && !is_valid_name(path)) return {false, nullptr};
  const Value* document = nullptr;
  if (source == "include") {
    if (run.includes.size() == 1) document = &run.includes.begin()->second;
  } else {
    document = run.includes.find_value(source);
  }
  return {true, document ? deep_find(*document, path) : nullptr};
}

}  // namespace

std::string interpolate(std::string_view text, const Object& node, const Resolution& run) {
  BoundedText out(MAX_INTERPOLATED_BYTES, text.size());
  std::size_t pos = 0;
  // The first "}" after the last "{" looked at: every "{" before it closes
  // there too, so a run of them is scanned once, not once per "{".
  std::size_t close = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    if (!out.append(text.substr(pos, open - pos))) break;
    if (close <= open) close = text.find('}', open + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(open));
      break;
    }
    Target target = find_target(text.substr(open + 1, close - open - 1), node, run);
    if (!target.valid) {
      if (!out.append("{")) break;
      pos = open + 1;
      continue;
    }
    bool room =
        target.found ? out.append(value_to_string(*target.found)) : out.append(text.substr(open, close - open + 1));
    if (!room) break;
    pos = close + 1;
  }
  return std::move(out).take();
}

}  // namespace kirv::engine
