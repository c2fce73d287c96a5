/*
 * Turns parsed KIRVL results into plain Python objects: record dicts keyed by the names of a field
 * list's declarations, diagnostic and field-list dicts, and raised KirvlError instances.
 * RecordKeys keeps the key strs of one field list, so a run of records under the same list reuses
 * them; use rebuilds them only when the list index changes, and dict_of pairs each cell with the
 * key at the same position. make_dict and list_of take ownership of each converted value, so a
 * failed allocation anywhere returns nullptr with the Python exception left set and nothing
 * leaked.
 */
#include "kirvl_convert.hpp"

#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>

#include "convert.hpp"

namespace kirv::py {
namespace {

// A dict of the given entries in order; the values are new references,
// consumed whether or not the dict can be built.
PyObject* make_dict(std::initializer_list<std::pair<const char*, PyObject*>> entries) {
  // Every value is wrapped in Owned even after a failure, so later new references are released
  // rather than leaked; once ok turns false no more inserts are tried. Example: if the "min" value
  // comes back nullptr, ok becomes false, the remaining values are still wrapped and dropped, and
  // nullptr is returned.
  Owned dict(PyDict_New());
  bool ok = static_cast<bool>(dict);
  for (const auto& [key, value] : entries) {
    Owned owned(value);
    if (ok) ok = owned && PyDict_SetItemString(dict.get(), key, owned.get()) == 0;
  }
  return ok ? dict.release() : nullptr;
}

// None is returned as a new reference because make_dict consumes every value it is given.
PyObject* optional_float(const std::optional<double>& x) { return x ? PyFloat_FromDouble(*x) : Py_NewRef(Py_None); }

// A null pointer means the text is absent and becomes None.
PyObject* optional_text(const std::string* text) { return text ? string_to_py(*text) : Py_NewRef(Py_None); }

PyObject* text_list(const std::vector<std::string>& texts) {
  return list_of(texts, [](const std::string& text) { return string_to_py(text); });
}

// The "type" entry is whatever effective_type() points to, or None when it returns null; absent
// constraints also become None.
PyObject* declaration_to_py(const FieldDecl& decl) {
  const Constraints& c = decl.constraints;
  return make_dict({
      {"name", string_to_py(decl.name)},
      {"type", optional_text(decl.effective_type())},
      {"block", PyBool_FromLong(decl.block)},
      {"required", PyBool_FromLong(c.required)},
      {"readonly", PyBool_FromLong(c.readonly)},
      {"min", optional_float(c.min)},
      {"max", optional_float(c.max)},
      {"pattern", optional_text(c.pattern ? &*c.pattern : nullptr)},
      {"enum", c.enum_values ? text_list(*c.enum_values) : Py_NewRef(Py_None)},
  });
}

}  // namespace

bool RecordKeys::use(const std::vector<FieldList>& lists, std::size_t field_list) {
  // Records read one after another under the same list reuse the cached keys without touching
  // Python.
  if (field_list == field_list_) return true;
  const std::vector<FieldDecl>& fields = lists[field_list].fields;
  keys_.clear();
  // The cache is marked empty before rebuilding, so a failure halfway leaves no list recorded and
  // the next call rebuilds instead of using a partial keys_.
  field_list_ = SIZE_MAX;
  keys_.reserve(fields.size());
  for (const FieldDecl& decl : fields) {
    keys_.emplace_back(string_to_py(decl.name));
    if (!keys_.back()) return false;
  }
  field_list_ = field_list;
  return true;
}

template <class Cells, class Convert>
PyObject* RecordKeys::dict_of(const Cells& cells, Convert&& convert) {
  // Presized for one entry per declaration; cells must not hold more entries than keys_, since
  // cells[i] is stored under keys_[i].
  Owned dict(_PyDict_NewPresized(static_cast<Py_ssize_t>(keys_.size())));
  if (!dict) return nullptr;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    Owned value(convert(cells[i]));
    // PyDict_SetItem takes its own references to key and value, so the shared key stays owned by
    // keys_ and value is released by its Owned.
    if (!value || PyDict_SetItem(dict.get(), keys_[i].get(), value.get()) < 0) return nullptr;
  }
  return dict.release();
}

PyObject* RecordKeys::record_to_py(std::span<const Value> values, const std::vector<FieldList>& lists,
                                   std::size_t field_list) {
  if (!use(lists, field_list)) return nullptr;
  return dict_of(values, [](const Value& value) { return value_to_py(value); });
}

PyObject* RecordKeys::record_to_py(const KirvlDocument& document, std::size_t i) {
  // record_field_lists[i] is the index of the field list that record i was read under.
  if (!use(document.field_lists, document.record_field_lists[i])) return nullptr;
  // Each cell is a variant: text slices are resolved through document.text_of, scalars are built
  // directly, and any remaining alternative is dereferenced and handed to value_to_py.
  return dict_of(document.record_cells(i), [&](const KirvlCell& cell) {
    return std::visit(
        [&](const auto& v) -> PyObject* {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, TextSlice>) {
            return string_to_py(document.text_of(v));
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return PyLong_FromLongLong(v);
          } else if constexpr (std::is_same_v<T, double>) {
            return PyFloat_FromDouble(v);
          } else if constexpr (std::is_same_v<T, bool>) {
            return Py_NewRef(v ? Py_True : Py_False);
          } else if constexpr (std::is_same_v<T, Null>) {
            return Py_NewRef(Py_None);
          } else {
            return value_to_py(*v);
          }
        },
        cell);
  });
}

PyObject* diagnostics_to_py(const std::vector<Diagnostic>& diagnostics) {
  // Each diagnostic becomes a dict with its record index, line, kind name and message.
  return list_of(diagnostics, [](const Diagnostic& d) {
    std::string_view kind = kind_name(d.kind);
    return make_dict({
        {"record_index", PyLong_FromUnsignedLongLong(d.record_index)},
        {"line", PyLong_FromUnsignedLongLong(d.line)},
        {"kind", string_to_py(kind)},
        {"message", string_to_py(d.message)},
    });
  });
}

PyObject* field_list_to_py(const FieldList& list) {
  return make_dict({
      {"line", PyLong_FromUnsignedLongLong(list.line)},
      {"arity", PyLong_FromSize_t(list.arity)},
      {"fields", list_of(list.fields, declaration_to_py)},
  });
}

PyObject* field_lists_to_py(const std::vector<FieldList>& lists) { return list_of(lists, field_list_to_py); }

PyObject* raise_kirvl_error(PyObject* error_type, const KirvlHardError& error) {
  // The exception is built by calling error_type with the formatted text, then given kind, line
  // and message attributes; a failure at any step returns nullptr with that step's exception set
  // instead.
  Owned text(string_to_py(to_text(error)));
  if (!text) return nullptr;
  Owned instance(PyObject_CallOneArg(error_type, text.get()));
  if (!instance) return nullptr;
  Owned kind(string_to_py(kind_name(error.kind)));
  Owned line(PyLong_FromUnsignedLongLong(error.line));
  Owned message(string_to_py(error.message));
  if (!kind || !line || !message || PyObject_SetAttrString(instance.get(), "kind", kind.get()) < 0 ||
      PyObject_SetAttrString(instance.get(), "line", line.get()) < 0 ||
      PyObject_SetAttrString(instance.get(), "message", message.get()) < 0) {
    return nullptr;
  }
  // Always returns nullptr, so callers can return the call directly.
  PyErr_SetObject(error_type, instance.get());
  return nullptr;
}

PyObject* raise_module_error(PyObject* module, const KirvlHardError& error) {
  Owned error_type(module_attribute(module, "KirvlError"));
  return error_type ? raise_kirvl_error(error_type.get(), error) : nullptr;
}

PyObject* module_attribute(PyObject* module, const char* name) {
  PyObject* dict = PyModule_GetDict(module);
  PyObject* found = nullptr;
  // PyDict_GetItemStringRef gives a new reference; a negative result is an error, while found
  // staying null means the name is absent.
  if (dict == nullptr || PyDict_GetItemStringRef(dict, name, &found) < 0) return nullptr;
  if (found == nullptr) PyErr_Format(PyExc_RuntimeError, "kirv_native.%s is missing", name);
  return found;
}

}  // namespace kirv::py
