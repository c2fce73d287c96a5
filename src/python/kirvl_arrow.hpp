// The Arrow bridge of the line-record part, registered after the other
// line-record functions.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kirv::py {

PyObject* kirvl_to_arrow(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* kirvl_batches(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* kirvl_from_arrow(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

extern PyMethodDef kirvl_arrow_functions[];

}  // namespace kirv::py
