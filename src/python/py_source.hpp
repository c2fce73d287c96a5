// Python values written as KIRV text straight from the objects.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>
#include <optional>

#include "kirv/text.hpp"

namespace kirv::py {

// Whether object, at this depth of a tree, and everything in it are of the
// exact built-in types whose conversion (py_to_value_at) cannot fail or run
// Python code, so that it also cannot change while it is read.
bool is_plain_tree(PyObject* object, std::size_t depth);

// py_to_value_at(object, depth) of a plain tree, with the scalars, the
// common case, converted on the spot.
std::optional<Value> plain_to_value(PyObject* object, std::size_t depth);

// serialize_checked of the value that py_to_value_at(object, 0) would give,
// written from the objects themselves. Only trees of the exact built-in
// types whose conversion cannot fail or run Python code are written so:
// for any other, empty, with no exception set, and the caller converts.
std::optional<TextWrite> write_directly(PyObject* object, bool strict);

}  // namespace kirv::py
