// KIRV text for the writing functions, with what it will not keep told to
// the caller first.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>

namespace kirv::py {

// The KIRV text of a Python value, as py_to_value_at(object, 0) gives it.
// Its losses are reported with report_loss: a warning by default, a
// ValueError when strict, in which case the text is the exact form. Empty
// with an exception set when the call must fail.
std::optional<std::string> checked_py_text(PyObject* module, const char* function, PyObject* object, bool strict);

}  // namespace kirv::py
