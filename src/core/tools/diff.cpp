#include "kirv/diff.hpp"

#include <algorithm>

namespace kirv {

bool deep_equal(const Value& a, const Value& b) { return a == b; }

namespace {

// Two versions of a document mostly keep their keys in place: the entry at
// the same position is tried before the map's index.
Value* counterpart(Object& second, std::size_t position, std::string_view key) {
  if (position < second.size()) {
    auto& [other_key, value] = *(second.begin() + static_cast<std::ptrdiff_t>(position));
    if (other_key == key) return &value;
  }
  return second.find_value(key);
}

}  // namespace

// Keys stay in both documents, for the lookups of the second pass; only a
// value already reported moves out.
DiffResult diff_documents(Object first, Object second) {
  DiffResult result;
  std::size_t position = 0;
  std::size_t shared = 0;
  for (auto& [key, value] : first) {
    Value* other = counterpart(second, position++, key);
    if (other == nullptr) {
      result.removed.set(key, std::move(value));
      continue;
    }
    ++shared;
    if (deep_equal(value, *other)) {
      result.unchanged.push_back(key);
    } else {
      result.changed.append_new(key, DiffChange{std::move(value), std::move(*other)});
    }
  }
  // Keys are unique, so when every key of the second was met there is
  // nothing added.
  if (shared < second.size()) {
    for (auto& [key, value] : second) {
      if (first.find_value(key) == nullptr) result.added.set(key, std::move(value));
    }
  }
  // std::string compares as unsigned bytes.
  std::sort(result.unchanged.begin(), result.unchanged.end());
  return result;
}

Value diff_to_value(DiffResult result) {
  Object changed;
  changed.reserve(result.changed.size());
  for (auto& [key, change] : result.changed) {
    Object pair;
    pair.reserve(2);
    pair.set("from", std::move(change.from));
    pair.set("to", std::move(change.to));
    changed.append_new(key, std::move(pair));
  }
  Array unchanged;
  unchanged.reserve(result.unchanged.size());
  for (std::string& key : result.unchanged) unchanged.emplace_back(std::move(key));
  Object out;
  out.set("added", std::move(result.added));
  out.set("removed", std::move(result.removed));
  out.set("changed", std::move(changed));
  out.set("unchanged", std::move(unchanged));
  return out;
}

}  // namespace kirv
