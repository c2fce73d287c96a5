// Insertion-ordered maps from key text to values, shared by the value tree
// and the parser's lighter trees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace kirv {

// Keys come from untrusted text, so indexed maps hash them with SipHash-1-3
// under a per-process random key: colliding keys cannot be precomputed.
struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const noexcept;
};

struct KeyEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// A map in which the last write wins and iteration follows insertion order.
// Entries live in one vector. Small maps, the common case, are searched
// linearly; from INDEX_THRESHOLD entries on, an open-addressing index hashed
// with KeyHash keeps lookups O(1) even on hostile keys. Key must be
// constructible from and comparable with std::string_view.
template <class Key, class Mapped>
class EntryMap {
 public:
  using Entry = std::pair<Key, Mapped>;
  using iterator = typename std::vector<Entry>::iterator;
  using const_iterator = typename std::vector<Entry>::const_iterator;
  static constexpr std::size_t INDEX_THRESHOLD = 16;

  // Stores value under key, replacing an earlier value.
  Mapped& set(std::string_view key, Mapped value) {
    const bool indexed = !slots_.empty();
    const std::size_t hash = indexed ? KeyHash{}(key) : 0;
    std::size_t found = find_index(key, hash);
    if (found != NOT_FOUND) return entries_[found].second = std::move(value);
    return insert_new(key, hash, std::move(value));
  }

  // Stores value under a key the caller knows is absent, skipping the
  // search: for builders whose keys are unique by construction.
  Mapped& append_new(std::string_view key, Mapped value) {
    return insert_new(key, slots_.empty() ? 0 : KeyHash{}(key), std::move(value));
  }

  const Mapped* find_value(std::string_view key) const {
    std::size_t found = find_index(key, slots_.empty() ? 0 : KeyHash{}(key));
    return found == NOT_FOUND ? nullptr : &entries_[found].second;
  }
  Mapped* find_value(std::string_view key) { return const_cast<Mapped*>(std::as_const(*this).find_value(key)); }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  void reserve(std::size_t n) { entries_.reserve(n); }

  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

 private:
  static constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);
  static constexpr std::size_t INITIAL_CAPACITY = 4;
  static constexpr std::uint32_t EMPTY_SLOT = 0;  // slots hold entry index + 1

  Mapped& insert_new(std::string_view key, std::size_t hash, Mapped value) {
    const bool indexed = !slots_.empty();
    if (entries_.empty()) entries_.reserve(INITIAL_CAPACITY);
    entries_.emplace_back(Key(key), std::move(value));
    if (indexed && 2 * entries_.size() <= slots_.size()) {
      index_entry(entries_.size() - 1, hash);
    } else if (entries_.size() >= INDEX_THRESHOLD) {
      rebuild_index();
    }
    return entries_.back().second;
  }

  // Maps without an index are searched linearly and need no hash.
  std::size_t find_index(std::string_view key, std::size_t hash) const {
    if (slots_.empty()) {
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == key) return i;
      }
      return NOT_FOUND;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      std::uint32_t held = slots_[slot];
      if (held == EMPTY_SLOT) return NOT_FOUND;
      if (entries_[held - 1].first == key) return held - 1;
    }
  }

  void index_entry(std::size_t entry, std::size_t hash) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    while (slots_[slot] != EMPTY_SLOT) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(entry + 1);
  }

  void rebuild_index() {
    // At most half full, so probes stay short.
    std::size_t capacity = 4 * INDEX_THRESHOLD;
    while (capacity < 2 * entries_.size()) capacity *= 2;
    slots_.assign(capacity, EMPTY_SLOT);
    for (std::size_t i = 0; i < entries_.size(); ++i) index_entry(i, KeyHash{}(entries_[i].first));
  }

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // empty below INDEX_THRESHOLD entries
};

}  // namespace kirv
