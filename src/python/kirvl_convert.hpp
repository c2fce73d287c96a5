// KIRVL results as plain Python objects: record dicts, diagnostic and
// field-list dicts, and KirvlError.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

#include "kirv/kirvl.hpp"
#include "owned.hpp"

namespace kirv::py {

// The key strs of a field list's declarations, shared by the records read
// under it. Only the last list used is kept: records come in runs under one
// list, and a stream never goes back to an earlier one.
class RecordKeys {
 public:
  // A new dict of the record's values, or nullptr with an exception set.
  // values holds one value per declaration of lists[field_list], in order.
  PyObject* record_to_py(std::span<const Value> values, const std::vector<FieldList>& lists, std::size_t field_list);
  // The same for record i of a document.
  PyObject* record_to_py(const KirvlDocument& document, std::size_t i);

 private:
  // Makes the keys of lists[field_list] the ones in use; false with an
  // exception set.
  bool use(const std::vector<FieldList>& lists, std::size_t field_list);
  // A new dict of convert(cells[k]) under key k.
  template <class Cells, class Convert>
  PyObject* dict_of(const Cells& cells, Convert&& convert);

  std::size_t field_list_ = SIZE_MAX;
  std::vector<Owned> keys_;
};

// A new list of convert(item) for each item, or nullptr with an exception
// set; convert returns a new reference or nullptr.
template <class Items, class Convert>
PyObject* list_of(const Items& items, Convert&& convert) {
  Owned list(PyList_New(static_cast<Py_ssize_t>(std::size(items))));
  if (!list) return nullptr;
  Py_ssize_t i = 0;
  for (const auto& item : items) {
    PyObject* converted = convert(item);
    if (converted == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), i++, converted);
  }
  return list.release();
}

PyObject* diagnostics_to_py(const std::vector<Diagnostic>& diagnostics);
PyObject* field_list_to_py(const FieldList& list);
PyObject* field_lists_to_py(const std::vector<FieldList>& lists);

// Raises the hard error as an instance of error_type (KirvlError) carrying
// kind, line and message; returns nullptr.
PyObject* raise_kirvl_error(PyObject* error_type, const KirvlHardError& error);

// raise_kirvl_error with the module's KirvlError.
PyObject* raise_module_error(PyObject* module, const KirvlHardError& error);

// A new reference to the module attribute, or nullptr with RuntimeError set
// when it is missing.
PyObject* module_attribute(PyObject* module, const char* name);

}  // namespace kirv::py
