#include "kirv/diff.hpp"

#include <algorithm>

namespace kirv {

bool deep_equal(const Value& a, const Value& b) { return a == b; }

DiffResult diff_documents(const Object& first, const Object& second) {
  DiffResult result;
  for (const auto& [key, value] : first) {
    const Value* other = second.find_value(key);
    if (other == nullptr) {
      result.removed.set(key, value);
    } else if (deep_equal(value, *other)) {
      result.unchanged.push_back(key);
    } else {
      result.changed.insert_or_assign(key, DiffChange{value, *other});
    }
  }
  for (const auto& [key, value] : second) {
    if (first.find_value(key) == nullptr) result.added.set(key, value);
  }
  // std::string compares as unsigned bytes.
  std::sort(result.unchanged.begin(), result.unchanged.end());
  return result;
}

Value diff_to_value(const DiffResult& result) {
  Object changed;
  changed.reserve(result.changed.size());
  for (const auto& [key, change] : result.changed) {
    Object pair;
    pair.set("from", change.from);
    pair.set("to", change.to);
    changed.set(key, std::move(pair));
  }
  Array unchanged(result.unchanged.begin(), result.unchanged.end());
  Object out;
  out.set("added", result.added);
  out.set("removed", result.removed);
  out.set("changed", std::move(changed));
  out.set("unchanged", std::move(unchanged));
  return out;
}

}  // namespace kirv
