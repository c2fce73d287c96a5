// The validating mode: declared constraints checked against an assembled
// record, reported as ConstraintViolation diagnostics.
#pragma once

#include <cstdint>
#include <functional>

#include "kirv/kirvl.hpp"

namespace kirv {

// Checks values[i] (the value of declaration i) against each declaration of
// list, appending at most one violation per declaration to the record's
// diagnostics; line_of(i) is the line a violation of declaration i cites.
// Patterns are compiled into the reader's cache.
void validate_record(const FieldList& list, const Value* values, KirvlRecord& record, PatternCache& patterns,
                     const std::function<std::uint64_t(std::size_t)>& line_of);

}  // namespace kirv
