// The document functions, in the calling convention of METH_FASTCALL |
// METH_KEYWORDS. Grouped in functions_*.cpp by capability.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kirv::py {

// Each function receives the module object, a C array of positional values followed by keyword
// values, the positional count and a tuple of keyword names (or null), which is the form
// bind_arguments takes. The macro is undefined after the list so that it does not reach the files
// that include this header.
#define KIRV_DOCUMENT_FUNCTION(name) \
  PyObject* name(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)

// functions_text.cpp
KIRV_DOCUMENT_FUNCTION(parse);
KIRV_DOCUMENT_FUNCTION(load);
KIRV_DOCUMENT_FUNCTION(stringify);
KIRV_DOCUMENT_FUNCTION(save);
KIRV_DOCUMENT_FUNCTION(to_prompt_block);

// functions_json.cpp
KIRV_DOCUMENT_FUNCTION(parse_to_json);
KIRV_DOCUMENT_FUNCTION(stringify_json);
KIRV_DOCUMENT_FUNCTION(from_json);

// functions_engine.cpp
KIRV_DOCUMENT_FUNCTION(parse_active);
KIRV_DOCUMENT_FUNCTION(parse_active_to_json);
KIRV_DOCUMENT_FUNCTION(load_active);

// functions_binary.cpp
KIRV_DOCUMENT_FUNCTION(compile);
KIRV_DOCUMENT_FUNCTION(compile_hex);
KIRV_DOCUMENT_FUNCTION(decompile);
KIRV_DOCUMENT_FUNCTION(decompile_hex);
KIRV_DOCUMENT_FUNCTION(is_kirvb);
KIRV_DOCUMENT_FUNCTION(is_kirvb_hex);
// functions_tools.cpp
KIRV_DOCUMENT_FUNCTION(parse_tool);
KIRV_DOCUMENT_FUNCTION(parse_tool_to_json);
KIRV_DOCUMENT_FUNCTION(format);
KIRV_DOCUMENT_FUNCTION(diff);
KIRV_DOCUMENT_FUNCTION(diff_json);

#undef KIRV_DOCUMENT_FUNCTION

}  // namespace kirv::py
