// Conversion between value trees and Python objects, and the mapping of
// core failures to Python exceptions.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "kirv/result.hpp"
#include "kirv/value.hpp"
#include "short_words.hpp"
#include "wide_str.hpp"

namespace kirv::py {

// Python values nested deeper than this are refused (a reference cycle
// always ends here).
inline constexpr std::size_t MAX_CONVERSION_DEPTH = 128;

// Whether every byte is below 0x80, tested eight at a time; the last word
// overlaps the one before it rather than leaving bytes to test one by one.
inline bool all_ascii(std::string_view text) noexcept {
  constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
  if (text.size() < 8) {
    const EndWords words = end_words(text);
    return ((words.head | words.tail) & HIGHS) == 0;
  }
  std::uint64_t seen = load64(text.data() + text.size() - 8);
  for (std::size_t i = 0; i + 8 < text.size(); i += 8) seen |= load64(text.data() + i);
  return (seen & HIGHS) == 0;
}

// A new str of UTF-8 text, or nullptr with an exception set. ASCII text, the
// common case, is copied straight into a new compact string without the
// decoder; single characters go through it for the interpreter's cached ones.
inline PyObject* string_to_py(std::string_view text) {
  const auto size = static_cast<Py_ssize_t>(text.size());
  if (size < 2) return PyUnicode_FromStringAndSize(text.data(), size);
  if (!all_ascii(text)) return wide_string_to_py(text);
  PyObject* str = PyUnicode_New(size, 127);
  if (str != nullptr) std::memcpy(PyUnicode_1BYTE_DATA(str), text.data(), text.size());
  return str;
}

// A new reference, or nullptr with an exception set (memory exhaustion).
PyObject* value_to_py(const Value& value);

// The value of a Python object; empty with ValueError or TypeError set.
std::optional<Value> py_to_value_at(PyObject* object, std::size_t depth);

// Raises OSError (the subclass matching the error number, as open() does)
// with the failure's text; returns nullptr for the caller to return. Its
// errno is the failure's error number (None when it has none) and its
// filename the path given, decoded as os.fsdecode does.
PyObject* raise_os_failure(const Failure& failure, std::optional<std::string_view> filename = std::nullopt);

// Raises ValueError with the failure's text; returns nullptr.
PyObject* raise_value_failure(const Failure& failure);

}  // namespace kirv::py
