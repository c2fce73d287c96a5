// Object entries in ascending byte order of their keys, for output that must
// not depend on insertion order.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "kirv/entry_map.hpp"

namespace kirv {

// Below this many entries an insertion sort beats the general sort's setup;
// keys are unique, so both give the same order.
inline constexpr std::size_t INSERTION_SORT_MAX_ENTRIES = 20;

// Byte order, deciding on the first byte inline when it differs (it
// usually does) before falling back to the full comparison.
inline bool key_before(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0]) {
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  }
  return a < b;  // char_traits<char> compares as unsigned bytes
}

// Calls visit(entry) for each entry of an EntryMap in key order. Small maps
// sort on the stack.
template <class Map, class Visit>
void for_each_sorted_entry(const Map& object, Visit&& visit) {
  using Entry = const typename Map::Entry*;
  std::array<Entry, INSERTION_SORT_MAX_ENTRIES> small;
  std::vector<Entry> large;
  std::span<Entry> entries;
  if (object.size() < INSERTION_SORT_MAX_ENTRIES) {
    entries = std::span<Entry>(small.data(), object.size());
  } else {
    large.resize(object.size());
    entries = large;
  }
  std::size_t n = 0;
  for (const auto& entry : object) entries[n++] = &entry;
  auto before = [](Entry a, Entry b) { return key_before(a->first, b->first); };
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
  for (Entry entry : entries) visit(*entry);
}

}  // namespace kirv
