// The KIRVL classes: their specs for PyType_FromModuleAndSpec, and how the
// module's functions make instances. None has a public constructor.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

#include "kirv/kirvl.hpp"

namespace kirv::py {

// kirvl_document.cpp
extern PyType_Spec document_spec;
// text_owner, when given, is the object that holds the text a borrowing
// document views; the document keeps a reference to it.
PyObject* new_document(PyObject* module, KirvlDocument document, PyObject* text_owner = nullptr);

// kirvl_record.cpp
extern PyType_Spec record_spec;
// Takes over the references to values and diagnostics.
PyObject* new_record(PyObject* record_type, PyObject* values, PyObject* diagnostics, const KirvlRecord& record);

// kirvl_stream.cpp
extern PyType_Spec memory_stream_spec;
extern PyType_Spec file_stream_spec;
PyObject* new_memory_stream(PyObject* module, const char* function, std::string text, bool validate, bool strict,
                            bool records);
// Opens the file with the interpreter released; OSError or KirvlError when
// that fails.
PyObject* new_file_stream(PyObject* module, const char* function, std::string path, bool validate, bool strict,
                          bool records);

// The module's class `name` when it still is the one made from spec, else
// nullptr with an exception set. A new reference.
PyObject* module_type(PyObject* module, const char* name, const PyType_Spec& spec);

}  // namespace kirv::py
