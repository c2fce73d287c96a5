// The formatter's proof, without parsing its output, that a document of
// top-level keys alone reads the same after sorting.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "kirv/loss.hpp"

namespace kirv {

// Whether the parser reads text as nothing but these top-level key lines, in
// this order: each key must be the very view (same bytes of the same line)
// the parser stores a scalar under, and the text must set no flag, directive
// or metadata. Then the value of each key is the parser's reading of its line
// alone, wherever that line stands, so the lines in any order that keeps the
// lines of one key in theirs read the same. The losses of the reading when
// so; nothing otherwise.
std::optional<LossReport> flat_reading_losses(std::string_view text, const std::vector<std::string_view>& keys);

}  // namespace kirv
