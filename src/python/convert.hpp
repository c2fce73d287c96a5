// Conversion between value trees and Python objects, and the mapping of
// core failures to Python exceptions.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <optional>

#include "kirv/result.hpp"
#include "kirv/value.hpp"

namespace kirv::py {

// Python values nested deeper than this are refused (a reference cycle
// always ends here).
inline constexpr std::size_t MAX_CONVERSION_DEPTH = 128;

// A new reference, or nullptr with an exception set (memory exhaustion).
PyObject* value_to_py(const Value& value);

// The value of a Python object; empty with ValueError or TypeError set.
std::optional<Value> py_to_value_at(PyObject* object, std::size_t depth);

// Raises OSError (the subclass matching the error number, as open() does)
// with the failure's text; returns nullptr for the caller to return.
PyObject* raise_os_failure(const Failure& failure);

// Raises ValueError with the failure's text; returns nullptr.
PyObject* raise_value_failure(const Failure& failure);

}  // namespace kirv::py
