// Documents repeat the same keys across many objects. Reusing one str per
// key saves its allocation and lets every dict insertion use the hash the
// str already carries. A direct-mapped table: a collision only costs a miss.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert.hpp"
#include "short_words.hpp"

namespace kirv::py {

class KeyCache {
 public:
  KeyCache() = default;
  KeyCache(const KeyCache&) = delete;
  KeyCache& operator=(const KeyCache&) = delete;
  ~KeyCache() {
    for (Slot& slot : slots_) Py_XDECREF(slot.text);
  }

  // A new reference to the str of key, or nullptr with an exception set.
  // The cache keeps a view of key: it must outlive the cache.
  PyObject* get(std::string_view key) {
    if (key.size() > MAX_CACHED_KEY_BYTES) return string_to_py(key);
    const EndWords words = end_words(key);
    Slot& slot = slots_[slot_of(key.size(), words)];
    if (slot.text != nullptr && slot.holds(key, words)) return Py_NewRef(slot.text);
    return fill(slot, key, words);
  }

 private:
  static constexpr std::size_t SLOTS = 1024;
  static constexpr std::size_t MAX_CACHED_KEY_BYTES = 64;

  // A cheap mix of the length and the first and last eight bytes: enough to
  // spread real key sets, and a collision only costs a miss.
  static std::size_t slot_of(std::size_t size, const EndWords& words) {
    std::uint64_t h = (words.head ^ (words.tail * 0x9E3779B97F4A7C15ULL) ^ size) * 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::size_t>(h >> 54);  // the top 10 bits: one of 1024 slots
  }

  // Keys of up to this many bytes are told apart by their end words alone.
  static constexpr std::size_t END_WORDS_BYTES = 16;

  struct Slot {
    std::string_view key;
    EndWords words;
    PyObject* text = nullptr;

    bool holds(std::string_view other, const EndWords& other_words) const {
      if (key.size() != other.size() || words.head != other_words.head || words.tail != other_words.tail) return false;
      return other.size() <= END_WORDS_BYTES ||
             std::memcmp(key.data() + 8, other.data() + 8, other.size() - END_WORDS_BYTES) == 0;
    }
  };

  // A miss, out of the line of the hits that make most calls.
  [[gnu::noinline]] static PyObject* fill(Slot& slot, std::string_view key, const EndWords& words) {
    PyObject* text = string_to_py(key);
    if (text == nullptr) return nullptr;
    Py_XSETREF(slot.text, Py_NewRef(text));
    slot.key = key;
    slot.words = words;
    return text;
  }

  std::array<Slot, SLOTS> slots_{};
};

}  // namespace kirv::py
