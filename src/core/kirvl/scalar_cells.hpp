// A record's values for a reader that copies them into its own layout at
// once: inline parts stay scalars viewing the text, so no value is made and
// freed per field.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "kirv/kirvl.hpp"
#include "kirv/parser.hpp"
#include "kirv/value.hpp"

namespace kirv {

struct ScalarCells {
  // One per declaration in declaration order; a block declaration's is null.
  std::vector<Scalar> inline_values;
  // The block values by declaration index, in the order the block's keys
  // were applied.
  std::vector<std::pair<std::size_t, Value>> block_values;

  void clear() {
    inline_values.clear();
    block_values.clear();
  }
};

// The cells of a whole document, and the text their slices are offsets
// into.
struct DocumentCells {
  std::vector<KirvlCell>& cells;
  std::string_view text;
};

}  // namespace kirv
