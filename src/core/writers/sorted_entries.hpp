// Object entries in ascending byte order of their keys, for output that must
// not depend on insertion order.
#pragma once

#include <algorithm>
#include <vector>

#include "kirv/value.hpp"

namespace kirv {

inline std::vector<const std::pair<std::string, Value>*> sorted_entries(const Object& object) {
  std::vector<const std::pair<std::string, Value>*> entries;
  entries.reserve(object.size());
  for (const auto& entry : object) entries.push_back(&entry);
  // std::string compares as unsigned bytes (char_traits<char>::compare).
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  return entries;
}

}  // namespace kirv
