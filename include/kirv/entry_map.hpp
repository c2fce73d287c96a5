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

  // The value stored under key, inserted value-initialized when absent; the
  // key is hashed once either way.
  Mapped& find_or_insert(std::string_view key) {
    const std::size_t hash = slots_.empty() ? 0 : KeyHash{}(key);
    std::size_t found = find_index(key, hash);
    if (found != NOT_FOUND) return entries_[found].second;
    return insert_new(key, hash, Mapped{});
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

  // Keeps the entries for which keep(entry) holds, in their order. Keys move
  // rather than being copied, and the index is rebuilt from its stored hash
  // bits without hashing a key.
  template <class Keep>
  void retain_if(Keep keep) {
    std::vector<std::uint32_t> tags;
    if (!slots_.empty()) {
      tags.resize(entries_.size());
      for (const Slot& held : slots_) {
        if (held.entry != EMPTY_SLOT) tags[held.entry - 1] = held.tag;
      }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!keep(std::as_const(entries_[i]))) continue;
      if (kept != i) {
        entries_[kept] = std::move(entries_[i]);
        if (!tags.empty()) tags[kept] = tags[i];
      }
      ++kept;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
    if (tags.empty()) return;
    slots_.assign(index_capacity(entries_.size()), Slot{});
    for (std::size_t i = 0; i < entries_.size(); ++i) index_entry(i, tags[i]);
  }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  void reserve(std::size_t n) { entries_.reserve(n); }
  void clear() noexcept {
    entries_.clear();
    slots_.clear();
  }

  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

 private:
  static constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);
  static constexpr std::size_t INITIAL_CAPACITY = 4;
  static constexpr std::uint32_t EMPTY_SLOT = 0;

  Mapped& insert_new(std::string_view key, std::size_t hash, Mapped value) {
    const bool indexed = !slots_.empty();
    if (entries_.capacity() == 0) entries_.reserve(INITIAL_CAPACITY);
    entries_.emplace_back(Key(key), std::move(value));
    if (indexed) {
      if (2 * entries_.size() > slots_.size()) grow_index();
      index_entry(entries_.size() - 1, static_cast<std::uint32_t>(hash));
    } else if (entries_.size() >= INDEX_THRESHOLD) {
      build_index();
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
    const std::uint32_t tag = static_cast<std::uint32_t>(hash);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const Slot& held = slots_[slot];
      if (held.entry == EMPTY_SLOT) return NOT_FOUND;
      if (held.tag == tag && entries_[held.entry - 1].first == key) return held.entry - 1;
    }
  }

  void index_entry(std::size_t entry, std::uint32_t tag) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = tag & mask;
    while (slots_[slot].entry != EMPTY_SLOT) slot = (slot + 1) & mask;
    slots_[slot] = Slot{tag, static_cast<std::uint32_t>(entry + 1)};
  }

  // At most half full, so probes stay short.
  static std::size_t index_capacity(std::size_t entries) {
    std::size_t capacity = 4 * INDEX_THRESHOLD;
    while (capacity < 2 * entries) capacity *= 2;
    return capacity;
  }

  // Rare next to inserts, and kept out of line so that the insert path stays
  // small enough to inline where maps are filled.
  [[gnu::noinline]] void build_index() {
    slots_.assign(index_capacity(entries_.size()), Slot{});
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      index_entry(i, static_cast<std::uint32_t>(KeyHash{}(entries_[i].first)));
    }
  }

  // The tags place the indexed entries again without hashing or reading
  // their keys.
  [[gnu::noinline]] void grow_index() {
    std::vector<Slot> previous(index_capacity(entries_.size()), Slot{});
    previous.swap(slots_);
    for (const Slot& held : previous) {
      if (held.entry != EMPTY_SLOT) index_entry(held.entry - 1, held.tag);
    }
  }

  // The low 32 bits of the key's hash ride beside the entry index: the slot
  // position comes from them (the input limits keep maps far below 2^31
  // entries), and a probe compares keys only when they match.
  struct Slot {
    std::uint32_t tag = 0;
    std::uint32_t entry = EMPTY_SLOT;  // entry index + 1
  };

  std::vector<Entry> entries_;
  std::vector<Slot> slots_;  // empty below INDEX_THRESHOLD entries
};

}  // namespace kirv
