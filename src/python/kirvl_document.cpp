// KirvlDocument: a parsed document, immutable, converted to Python objects
// on each access.
#include <array>
#include <new>
#include <ranges>

#include "args.hpp"
#include "convert.hpp"
#include "guarded.hpp"
#include "kirvl_convert.hpp"
#include "kirvl_types.hpp"
#include "reader_call.hpp"

namespace kirv::py {
namespace {

// Instance layout: the document is heap-allocated and owned by the object; text_owner holds a
// strong reference to the str whose text the document views, so that text outlives the document.
struct DocumentObject {
  PyObject_HEAD KirvlDocument* document;
  PyObject* text_owner;  // the str a borrowing document views, or null
};

const KirvlDocument& document_of(PyObject* self) { return *reinterpret_cast<DocumentObject*>(self)->document; }

void document_dealloc(PyObject* self) {
  // The type is read before tp_free, then released afterwards, because each instance of a heap
  // type holds a reference to its type.
  PyTypeObject* type = Py_TYPE(self);
  auto* object = reinterpret_cast<DocumentObject*>(self);
  delete object->document;
  Py_XDECREF(object->text_owner);
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject* records_to_py(const KirvlDocument& d) {
  // One RecordKeys serves the whole list, so consecutive records under the same field list share
  // their key strs; iota yields indices 0 through size() - 1.
  RecordKeys keys;
  return list_of(std::views::iota(std::size_t{0}, d.size()), [&](std::size_t i) { return keys.record_to_py(d, i); });
}

template <class Number>
PyObject* numbers_to_py(const std::vector<Number>& numbers) {
  // Turns field-list indices or line numbers into Python ints.
  return list_of(numbers, [](Number n) { return PyLong_FromUnsignedLongLong(n); });
}

PyObject* get_version(PyObject* self, void*) { return PyLong_FromUnsignedLong(document_of(self).version); }
PyObject* get_records(PyObject* self, void*) { return records_to_py(document_of(self)); }
PyObject* get_diagnostics(PyObject* self, void*) { return diagnostics_to_py(document_of(self).diagnostics); }
PyObject* get_field_lists(PyObject* self, void*) { return field_lists_to_py(document_of(self).field_lists); }
PyObject* get_record_field_lists(PyObject* self, void*) { return numbers_to_py(document_of(self).record_field_lists); }
PyObject* get_record_lines(PyObject* self, void*) { return numbers_to_py(document_of(self).record_lines); }

constexpr std::array<const char*, 1> INDEX{"index"};

PyObject* field_list_for(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[1];
  if (!bind_arguments({"field_list_for", INDEX, 1}, args, nargs, kwnames, argv)) return nullptr;
  // Only ints are accepted; anything else raises the module's type-mismatch error naming the
  // "index" argument.
  if (!PyLong_Check(argv[0])) {
    raise_type_mismatch(argv[0], "int", "index");
    return nullptr;
  }
  // An index past any size_t is still just past the last record.
  int overflow = 0;
  // Out-of-range values set overflow to +1 or -1 instead of raising, and the call returns -1; a -1
  // with an exception set is a real failure.
  const long long index = PyLong_AsLongLongAndOverflow(argv[0], &overflow);
  if (index == -1 && PyErr_Occurred()) return nullptr;
  const KirvlDocument& d = document_of(self);
  // A positive overflow is treated like any other index past the last record.
  if (overflow > 0) Py_RETURN_NONE;
  if (overflow < 0 || index < 0) {
    PyErr_SetString(PyExc_OverflowError, "can't convert negative value to size_t");
    return nullptr;
  }
  // Negative values are excluded above, so the unsigned comparison holds. Example: with 3 records,
  // index 3 gives None, and index 2 gives field_lists[record_field_lists[2]].
  if (static_cast<unsigned long long>(index) >= d.size()) Py_RETURN_NONE;
  return field_list_to_py(d.field_lists[d.record_field_lists[static_cast<std::size_t>(index)]]);
}

// The projections write while detached from the interpreter: the document
// never changes, so nothing can race with them.
template <std::string (KirvlDocument::*Project)() const>
PyObject* project(PyObject* self, PyObject*) {
  std::string text;
  // Only the string is produced while detached; it becomes a Python str after the interpreter is
  // reattached.
  detached([&] { text = (document_of(self).*Project)(); });
  return string_to_py(text);
}

constexpr std::array<const char*, 1> TO_KIRVL_NAMES{"strict"};

// Writing holds the interpreter lock throughout, like every method. A
// document holds NaN or an infinity only from a block's float hint; written
// back, they read as null.
PyObject* to_kirvl(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[1];
  if (!bind_arguments({"to_kirvl", TO_KIRVL_NAMES, 0, 0}, args, nargs, kwnames, argv)) return nullptr;
  // strict_argument returns an empty optional when the argument is rejected, with the exception
  // already set.
  auto strict = strict_argument(argv[0]);
  if (!strict) return nullptr;
  // The module provides KirvlError and is passed to with_losses along with the losses collected
  // during writing.
  PyObject* module = PyType_GetModule(Py_TYPE(self));
  LossReport losses;
  auto written = document_of(self).to_kirvl(&losses);
  // A write failure is raised as the module's KirvlError.
  if (!written) return raise_module_error(module, written.error());
  return with_losses(module, "to_kirvl", string_to_py(*written), losses, *strict);
}

Py_ssize_t document_length(PyObject* self) { return static_cast<Py_ssize_t>(document_of(self).size()); }

// Negative indices arrive already counted from the end.
PyObject* document_item(PyObject* self, Py_ssize_t i) {
  const KirvlDocument& d = document_of(self);
  if (i < 0 || static_cast<std::size_t>(i) >= d.size()) {
    PyErr_SetString(PyExc_IndexError, "KIRVL record index out of range");
    return nullptr;
  }
  // A fresh RecordKeys is enough here, since only one record is converted.
  RecordKeys keys;
  return keys.record_to_py(d, static_cast<std::size_t>(i));
}

// Subscripting takes ints of any size, so a huge index reads as out of
// range rather than as an int that does not fit.
PyObject* document_subscript(PyObject* self, PyObject* key) {
  // PyIndex_Check accepts any object with __index__, not just ints.
  if (!PyIndex_Check(key)) {
    PyErr_Format(PyExc_TypeError, "KirvlDocument indices must be integers, not '%.200s'", Py_TYPE(key)->tp_name);
    return nullptr;
  }
  // With a null exception type, values beyond Py_ssize_t are clamped to its limits instead of
  // raising, so a huge positive key becomes an IndexError through document_item.
  Py_ssize_t i = PyNumber_AsSsize_t(key, nullptr);
  if (i == -1 && PyErr_Occurred()) return nullptr;
  // Example: d[-1] on 3 records gives i = -1 + 3 = 2. A clamped huge negative key stays negative
  // and is rejected as out of range.
  if (i < 0) i += document_length(self);
  return document_item(self, i);
}

PyObject* document_iter(PyObject* self) {
  // Every record dict is built up front, and the iterator walks that list.
  Owned records(get_records(self, nullptr));
  return records ? PyObject_GetIter(records.get()) : nullptr;
}

PyObject* document_repr(PyObject* self) {
  const KirvlDocument& d = document_of(self);
  return PyUnicode_FromFormat("<KirvlDocument version=%u records=%zu field_lists=%zu diagnostics=%zu>", d.version,
                              d.size(), d.field_lists.size(), d.diagnostics.size());
}

// Each attribute is read-only, since no setter is given, and every read builds new objects from
// the document.
PyGetSetDef document_getset[] = {
    {"version", get_version, nullptr, "Format version from the prologue (\u00a74.1).", nullptr},
    {"records", Guarded<get_records>::call, nullptr, "Records in document order, each a dict (\u00a712.1).", nullptr},
    {"diagnostics", get_diagnostics, nullptr, "Every \u00a711.2 diagnostic, in record order.", nullptr},
    {"field_lists", get_field_lists, nullptr, "Field lists in declaration order (\u00a74.2).", nullptr},
    {"record_field_lists", get_record_field_lists, nullptr,
     "`records[i]` was parsed under `field_lists[record_field_lists[i]]`.", nullptr},
    {"record_lines", get_record_lines, nullptr, "1-based source line of each record's record line.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The two functions that take keywords are cast to PyCFunction through a generic function pointer,
// as METH_FASTCALL | METH_KEYWORDS requires.
PyMethodDef document_methods[] = {
    {"field_list_for", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(field_list_for)),
     METH_FASTCALL | METH_KEYWORDS,
     "field_list_for($self, index)\n--\n\nThe field list in effect for record `index`, or `None`."},
    {"to_json", Guarded<project<&KirvlDocument::to_json>>::call, METH_NOARGS,
     "to_json($self)\n--\n\nCanonical JSON **array** projection (\u00a712.1)."},
    {"to_ndjson", Guarded<project<&KirvlDocument::to_ndjson>>::call, METH_NOARGS,
     "to_ndjson($self)\n--\n\nCanonical **NDJSON** projection (\u00a712.2)."},
    {"to_kirvl", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Guarded<to_kirvl>::call)),
     METH_FASTCALL | METH_KEYWORDS,
     "to_kirvl($self, *, strict=False)\n--\n\nCanonical KIRVL serialization (\u00a714).\n\n"
     "Raises `KirvlError` with kind `Unwritable` when a value has no KIRVL\n"
     "rendering (\u00a714.3) \u2014 unreachable for a parsed document (\u00a714.1).\n\n"
     "NaN and infinities (from a block's float hint), which read back as\n"
     "null, issue a `KirvDataLossWarning`, or with `strict=True` raise\n"
     "`ValueError`."},
    {nullptr, nullptr, 0, nullptr},
};

// Subscripting supports ints of any size and negative indices; length, iteration and repr come
// from the document's own counts.
PyType_Slot document_slots[] = {
    {Py_tp_doc, const_cast<char*>("A fully parsed KIRVL document (\u00a74\u2013\u00a710).\n\n"
                                  "Iterating the document yields the record dicts; `diagnostics` holds every\n"
                                  "\u00a711.2 observation in record order.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(document_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(document_repr)},
    {Py_tp_iter, reinterpret_cast<void*>(document_iter)},
    {Py_tp_getset, document_getset},
    {Py_tp_methods, document_methods},
    {Py_sq_length, reinterpret_cast<void*>(document_length)},
    {Py_sq_item, reinterpret_cast<void*>(Guarded<document_item>::call)},
    {Py_mp_subscript, reinterpret_cast<void*>(Guarded<document_subscript>::call)},
    {0, nullptr},
};

}  // namespace

// Python code cannot instantiate the type; instances come only from new_document, and the type
// itself cannot be modified.
PyType_Spec document_spec = {
    "kirv_native.KirvlDocument",
    sizeof(DocumentObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE,
    document_slots,
};

PyObject* new_document(PyObject* module, KirvlDocument document, PyObject* text_owner) {
  Owned type(module_type(module, "KirvlDocument", document_spec));
  if (!type) return nullptr;
  auto* tp = reinterpret_cast<PyTypeObject*>(type.get());
  // tp_alloc zero-fills the instance, so if the document cannot be allocated, dropping self
  // deletes a null pointer and skips the null text_owner.
  Owned self(tp->tp_alloc(tp, 0));
  if (!self) return nullptr;
  // The document is moved onto the heap, and nothrow new turns an allocation failure into
  // MemoryError instead of a C++ exception.
  auto* held = new (std::nothrow) KirvlDocument(std::move(document));
  if (held == nullptr) return PyErr_NoMemory();
  auto* object = reinterpret_cast<DocumentObject*>(self.get());
  object->document = held;
  // Documents that copied their text pass a null text_owner, which Py_XNewRef keeps as null.
  object->text_owner = Py_XNewRef(text_owner);
  return self.release();
}

}  // namespace kirv::py
