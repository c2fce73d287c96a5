// Structural diff of two documents at the level of their top-level keys.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "kirv/loss.hpp"
#include "kirv/parser.hpp"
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

// A document's top level in the order its entries were stored: a key stored
// more than once is listed each time, and its last entry is the one the
// document holds.
struct TopLevel {
  std::vector<Object::Entry> entries;
  LossReport losses;  // as parse_with reports them
};

// Parses text as parse_with does, keeping the top level as stored entries:
// a diff sorts the keys anyway, so it needs no map to replace them.
TopLevel parse_top_level(std::string_view text, ParseMode mode);

// The canonical JSON text of diff_to_value(diff_documents(first, second))
// for the documents whose top levels these are (a repeated key counts by its
// last entry), written straight from the entries, which stay as they are.
std::string diff_to_json(std::span<const Object::Entry> first, std::span<const Object::Entry> second);

}  // namespace kirv
