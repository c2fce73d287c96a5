// Documents repeat the same keys across many objects. Reusing one str per
// key saves its allocation and lets every dict insertion use the hash the
// str already carries. A direct-mapped table: a collision only costs a miss.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <functional>
#include <string_view>

#include "convert.hpp"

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
    Slot& slot = slots_[std::hash<std::string_view>{}(key) % SLOTS];
    if (slot.text != nullptr && slot.key == key) return Py_NewRef(slot.text);
    PyObject* text = string_to_py(key);
    if (text == nullptr) return nullptr;
    Py_XSETREF(slot.text, Py_NewRef(text));
    slot.key = key;
    return text;
  }

 private:
  static constexpr std::size_t SLOTS = 1024;
  static constexpr std::size_t MAX_CACHED_KEY_BYTES = 64;
  struct Slot {
    std::string_view key;
    PyObject* text = nullptr;
  };
  std::array<Slot, SLOTS> slots_{};
};

}  // namespace kirv::py
