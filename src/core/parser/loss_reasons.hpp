// What the parser's loss records say: one text per kind of loss, naming the
// limit or the rule that cut the text.
#pragma once

#include <string_view>

#include "kirv/parser.hpp"

namespace kirv::parse_loss {

// The texts below spell their limits out by hand. This assertion ties them to the constants, so
// changing any limit breaks the build until the matching text is rewritten.
static_assert(MAX_INPUT_BYTES == 16 * 1024 * 1024 && MAX_LINES == 2'000'000 && MAX_BLOCK_BYTES == 1'048'576 &&
                  MAX_LIST_ELEMENTS == 1'048'576 && MAX_STACK_ENTRIES == 128 && MAX_INCLUDES == 4096 &&
                  MAX_MARKERS == 512,
              "the texts below spell the limits out");

// Sizes use binary units: 16 MiB is 16 * 1024 * 1024 bytes and 1 MiB is 1,048,576 bytes, as the
// assertion checks.
inline constexpr std::string_view INPUT_SIZE = "text past the 16 MiB input size limit dropped";
inline constexpr std::string_view LINE_COUNT = "lines past the 2,000,000-line limit dropped";
inline constexpr std::string_view BLOCK_SIZE = "block string cut at the 1 MiB block string limit";
inline constexpr std::string_view LIST_SIZE = "list items past the 1,048,576-item list limit dropped";
inline constexpr std::string_view NESTING = "lines past the 128-level nesting limit flattened into the level above";
inline constexpr std::string_view INCLUDE_COUNT = "!include line past the 4096-include limit dropped";
inline constexpr std::string_view MARKER_COUNT = "marker chain cut at the 512-marker limit";
// From here on the texts name a rule that dropped a line, not a limit the input crossed.
inline constexpr std::string_view CONTAINER_GONE = "line dropped because its container has gone";
inline constexpr std::string_view ITEM_WITHOUT_LIST = "list item outside an open list dropped";
inline constexpr std::string_view RESERVED_KEY = "reserved key dropped";
inline constexpr std::string_view UNREADABLE_LINE = "line that is no key line dropped";
inline constexpr std::string_view IGNORED_USE = "!use line without an @package dropped";

}  // namespace kirv::parse_loss
