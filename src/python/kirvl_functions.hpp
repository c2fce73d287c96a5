// The line-record part of the module: its functions, and the routine that
// registers the whole part after the document functions.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kirv::py {

#define KIRVL_FUNCTION(name) \
  PyObject* name(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

// kirvl_functions.cpp
KIRVL_FUNCTION(kirvl_parse);
KIRVL_FUNCTION(kirvl_load);
KIRVL_FUNCTION(kirvl_stream);
KIRVL_FUNCTION(kirvl_stream_records);
KIRVL_FUNCTION(kirvl_stream_file);
KIRVL_FUNCTION(kirvl_stream_file_records);
KIRVL_FUNCTION(kirvl_to_json);
KIRVL_FUNCTION(kirvl_to_ndjson);
// kirvl_write.cpp
KIRVL_FUNCTION(kirvl_write);

#undef KIRVL_FUNCTION

// kirvl_write's work for any caller named function: records (an iterable of
// mappings) under fields (null: synthesised from the records), the text or
// null with the exception set. Tells the caller about NaN and infinities,
// which come back as null, or refuses them when strict.
PyObject* write_records(PyObject* module, const char* function, PyObject* records, PyObject* fields, bool strict);

// Adds KirvlError, the classes, the functions and the limit constants, in
// that order; -1 with the exception set when a step fails.
int register_kirvl(PyObject* module);

}  // namespace kirv::py
