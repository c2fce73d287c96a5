// Object entries in ascending byte order of their keys, for output that must
// not depend on insertion order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "kirv/value.hpp"

namespace kirv {

// Below this many entries an insertion sort beats the general sort's setup;
// keys are unique, so both give the same order.
inline constexpr std::size_t INSERTION_SORT_MAX_ENTRIES = 20;

inline std::vector<const std::pair<std::string, Value>*> sorted_entries(const Object& object) {
  using Entry = const std::pair<std::string, Value>*;
  std::vector<Entry> entries;
  entries.reserve(object.size());
  for (const auto& entry : object) entries.push_back(&entry);
  // std::string compares as unsigned bytes (char_traits<char>::compare).
  auto before = [](Entry a, Entry b) { return a->first < b->first; };
  if (entries.size() < INSERTION_SORT_MAX_ENTRIES) {
    for (std::size_t i = 1; i < entries.size(); ++i) {
      Entry moving = entries[i];
      std::size_t j = i;
      for (; j > 0 && before(moving, entries[j - 1]); --j) entries[j] = entries[j - 1];
      entries[j] = moving;
    }
  } else {
    std::sort(entries.begin(), entries.end(), before);
  }
  return entries;
}

}  // namespace kirv
