// The canonical formatter: KIRV text rewritten into one layout without
// changing what the parser reads from it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kirv/loss.hpp"

namespace kirv {

// Directive lines first, then keys sorted case-insensitively at every level
// with two spaces of indentation per level, comments and blank lines
// removed, one blank line after each top-level block, and one final line
// feed. Line texts (key, type hint, constraints, markers, value) are kept as
// written, trimmed. Never fails. What the parser would cut of the text goes
// to *losses when given.
std::string format_kirv(std::string_view text, LossReport* losses = nullptr);

}  // namespace kirv
