// Structural diff of two documents at the level of their top-level keys.
#pragma once

#include <string>
#include <vector>

#include "kirv/value.hpp"

namespace kirv {

struct DiffChange {
  Value from;
  Value to;
};

// One level deep: a nested object that differs is reported whole.
struct DiffResult {
  Object added;    // keys only in the second document
  Object removed;  // keys only in the first document
  KeyMap<DiffChange> changed;
  std::vector<std::string> unchanged;  // sorted by UTF-8 bytes
};

// Compares the top-level keys of two documents; the result takes its
// values from them (pass rvalues, and nothing is copied).
DiffResult diff_documents(Object first, Object second);

// Equality of values: variants must match, NaN differs from itself, objects
// compare regardless of key order.
bool deep_equal(const Value& a, const Value& b);

// The diff as an object with the keys "added", "removed", "changed" (each
// key mapped to {"from", "to"}) and "unchanged". The values move into it.
Value diff_to_value(DiffResult result);

// The canonical JSON text of diff_to_value(diff_documents(first, second)),
// written straight from the two documents, which stay as they are.
std::string diff_to_json(const Object& first, const Object& second);

}  // namespace kirv
