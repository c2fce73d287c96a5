// Object entries in ascending byte order of their keys, for output that must
// not depend on insertion order.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <ranges>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kirv {

// Below this many entries an insertion sort beats the general sort's setup;
// keys are unique, so both give the same order.
inline constexpr std::size_t INSERTION_SORT_MAX_ENTRIES = 20;

// The first eight bytes of a key as a big-endian number (zero-padded), so
// that comparing two of them orders the keys by bytes whenever they differ
// there; equal prefixes fall back to the full comparison.
inline std::uint64_t key_prefix(std::string_view key) {
  std::uint64_t prefix = 0;
  if (key.size() >= 8) {
    std::memcpy(&prefix, key.data(), 8);
    return std::endian::native == std::endian::little ? __builtin_bswap64(prefix) : prefix;
  }
  for (std::size_t i = 0; i < 8; ++i) {
    prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
  }
  return prefix;
}

// A (key, value) entry with its key's prefix beside it, so that a sort
// compares mostly numbers and reads few keys.
template <class Entry>
struct SortableEntry {
  std::uint64_t prefix;
  const Entry* entry;

  static SortableEntry of(const Entry& entry) { return {key_prefix(entry.first), &entry}; }
};

// Ascending byte order of the keys; a function object, so that sorts
// inline it.
struct SortsBefore {
  template <class Entry>
  bool operator()(const SortableEntry<Entry>& a, const SortableEntry<Entry>& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    // char_traits<char> compares as unsigned bytes.
    return std::string_view(a.entry->first) < std::string_view(b.entry->first);
  }
};

// Calls use(room) with a span of room for size entries: on the stack up to
// INSERTION_SORT_MAX_ENTRIES, the common case, on the heap beyond. The
// stack room is raw bytes, in which the entries, all written before any is
// read, begin their lives as they are assigned: no pass sets them first.
template <class Entry, class Use>
[[gnu::always_inline]] inline void with_entry_room(std::size_t size, Use&& use) {
  static_assert(std::is_trivially_copyable_v<Entry> && std::is_trivially_destructible_v<Entry>);
  alignas(Entry) std::byte small[INSERTION_SORT_MAX_ENTRIES * sizeof(Entry)];
  std::vector<Entry> large;
  std::span<Entry> room;
  if (size <= INSERTION_SORT_MAX_ENTRIES) {
    room = std::span<Entry>(std::launder(reinterpret_cast<Entry*>(small)), size);
  } else {
    large.resize(size);
    room = large;
  }
  use(room);
}

// Calls visit(entry) for each (key, value) entry of a map or a span of
// entries in ascending byte order of the keys.
template <class Map, class Visit>
void for_each_sorted_entry(const Map& object, Visit&& visit) {
  using Sortable = SortableEntry<std::ranges::range_value_t<const Map>>;
  with_entry_room<Sortable>(object.size(), [&object, &visit](std::span<Sortable> entries) {
    std::size_t n = 0;
    for (const auto& entry : object) entries[n++] = Sortable::of(entry);
    constexpr SortsBefore before;
    if (entries.size() < INSERTION_SORT_MAX_ENTRIES) {
      for (std::size_t i = 1; i < entries.size(); ++i) {
        Sortable moving = entries[i];
        std::size_t j = i;
        for (; j > 0 && before(moving, entries[j - 1]); --j) entries[j] = entries[j - 1];
        entries[j] = moving;
      }
    } else {
      std::sort(entries.begin(), entries.end(), before);
    }
    for (const Sortable& sorted : entries) visit(*sorted.entry);
  });
}

}  // namespace kirv
