// Charging what a resolution produces (copies, texts) against its budget,
// and keeping produced values within the nesting bound of the walk.
#pragma once

#include <cstddef>

#include "kirv/engine.hpp"

namespace kirv::engine {

enum class Charge { Taken, TooDeep, TooLarge };

// Charges the bytes value holds (a node per value, plus its texts and keys)
// when it nests at most depth_room container levels and fits what is left
// of the budget. Without a budget only the nesting is checked.
Charge charge(ResolutionBudget* budget, const Value& value, std::size_t depth_room);

// Whether nothing more fits: every value costs at least a node.
bool spent(const ResolutionBudget* budget);

// Charges a text of size bytes.
bool charge_text(ResolutionBudget* budget, std::size_t size);

// The container levels a value stored under path may still nest, so that
// nothing below it reaches MAX_RESOLVE_DEPTH.
std::size_t depth_room_under(std::string_view path);

}  // namespace kirv::engine
