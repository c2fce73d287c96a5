// Python values written as KIRV text straight from the objects.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>

#include "kirv/text.hpp"

namespace kirv::py {

// serialize_checked of the value that py_to_value_at(object, 0) would give,
// written from the objects themselves. Only trees of the exact built-in
// types whose conversion cannot fail or run Python code are written so:
// for any other, empty, with no exception set, and the caller converts.
std::optional<TextWrite> write_directly(PyObject* object, bool strict);

}  // namespace kirv::py
