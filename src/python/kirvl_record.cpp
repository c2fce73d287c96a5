// KirvlRecord: one streamed record's dict with its position and its own
// diagnostics. It holds Python objects, so it takes part in cyclic garbage
// collection.
#include <array>

#include "args.hpp"
#include "kirvl_types.hpp"
#include "owned.hpp"

namespace kirv::py {
namespace {

// Fields after the header. values and diagnostics are owned references, taken over by new_record.
// index, line and field_list are copied from the KirvlRecord and never change afterwards.
struct RecordObject {
  PyObject_HEAD PyObject* values;  // dict
  PyObject* diagnostics;           // list
  unsigned long long index;
  unsigned long long line;
  std::size_t field_list;
};

// The cast is valid because RecordObject begins with PyObject_HEAD.
RecordObject* record_of(PyObject* self) { return reinterpret_cast<RecordObject*>(self); }

// The type is visited because each instance of a heap type holds a reference to its class. The
// three counters are not objects and are not visited.
int record_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  Py_VISIT(record_of(self)->values);
  Py_VISIT(record_of(self)->diagnostics);
  return 0;
}

// Py_CLEAR nulls each field before dropping its reference, so running this twice, from the
// collector and then from dealloc, does no harm.
int record_clear(PyObject* self) {
  Py_CLEAR(record_of(self)->values);
  Py_CLEAR(record_of(self)->diagnostics);
  return 0;
}

// The object is untracked first, so the collector never sees it half cleared. The type is saved
// before tp_free and released after it, because the instance held a reference to it.
void record_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  record_clear(self);
  type->tp_free(self);
  Py_DECREF(type);
}

// Each getter builds a fresh Python int from the stored counter.
PyObject* get_index(PyObject* self, void*) { return PyLong_FromUnsignedLongLong(record_of(self)->index); }
PyObject* get_line(PyObject* self, void*) { return PyLong_FromUnsignedLongLong(record_of(self)->line); }
PyObject* get_field_list(PyObject* self, void*) { return PyLong_FromSize_t(record_of(self)->field_list); }
// Returns the record's own dict, not a copy, so changes made through it show in `record[key]`,
// `len(record)` and `repr`.
PyObject* get_values(PyObject* self, void*) { return Py_NewRef(record_of(self)->values); }
PyObject* get_diagnostics(PyObject* self, void*) { return Py_NewRef(record_of(self)->diagnostics); }

// Same object as the values getter.
PyObject* to_dict(PyObject* self, PyObject*) { return get_values(self, nullptr); }
// PyDict_Keys returns a new list: a snapshot of the field names.
PyObject* keys(PyObject* self, PyObject*) { return PyDict_Keys(record_of(self)->values); }
PyObject* items(PyObject* self, PyObject*) { return PyDict_Items(record_of(self)->values); }

// Names for bind_arguments, which fills argv in this order.
constexpr std::array<const char*, 2> KEY_DEFAULT{"key", "default"};

// argv[1] stays null when no default is passed, which gives None. An unhashable key makes
// PyDict_GetItemRef fail, and its TypeError is passed on.
PyObject* get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[2];
  if (!bind_arguments({"get", KEY_DEFAULT, 1}, args, nargs, kwnames, argv)) return nullptr;
  PyObject* found = nullptr;
  if (PyDict_GetItemRef(record_of(self)->values, argv[0], &found) < 0) return nullptr;
  if (found) return found;
  return Py_NewRef(argv[1] ? argv[1] : Py_None);
}

// A missing key raises KeyError with the key's str, for example `record["age"]` gives KeyError('no
// field age'). If building the message fails, that error is the one left set.
PyObject* record_subscript(PyObject* self, PyObject* key) {
  PyObject* found = nullptr;
  if (PyDict_GetItemRef(record_of(self)->values, key, &found) < 0) return nullptr;
  if (found) return found;
  Owned text(PyObject_Str(key));
  if (!text) return nullptr;
  Owned message(PyUnicode_FromFormat("no field %U", text.get()));
  if (message) PyErr_SetObject(PyExc_KeyError, message.get());
  return nullptr;
}

// `in` and `len()` delegate to the values dict.
int record_contains(PyObject* self, PyObject* key) { return PyDict_Contains(record_of(self)->values, key); }
Py_ssize_t record_length(PyObject* self) { return PyDict_Size(record_of(self)->values); }

// Iterates over the snapshot list from keys rather than the dict, so changing values during a loop
// does not raise "dictionary changed size".
PyObject* record_iter(PyObject* self) {
  Owned names(keys(self, nullptr));
  return names ? PyObject_GetIter(names.get()) : nullptr;
}

// For example "<KirvlRecord index=0 line=3 fields=2>". fields is the dict's current size, not a
// stored count.
PyObject* record_repr(PyObject* self) {
  RecordObject* r = record_of(self);
  return PyUnicode_FromFormat("<KirvlRecord index=%llu line=%llu fields=%zd>", r->index, r->line,
                              PyDict_Size(r->values));
}

// Every attribute is read-only: no entry has a setter.
PyGetSetDef record_getset[] = {
    {"index", get_index, nullptr, "0-based position in the document.", nullptr},
    {"line", get_line, nullptr, "1-based source line of the record line.", nullptr},
    {"field_list", get_field_list, nullptr, "Index into the reader's field lists.", nullptr},
    {"values", get_values, nullptr, "The record itself, as a plain dict.", nullptr},
    {"diagnostics", get_diagnostics, nullptr, "Diagnostics produced by this record alone (\u00a711.2).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// get is cast through a plain function pointer type to fit PyCFunction; METH_FASTCALL |
// METH_KEYWORDS makes CPython call it with the vectorcall signature it really has.
PyMethodDef record_methods[] = {
    {"to_dict", to_dict, METH_NOARGS, "to_dict($self)\n--\n\nAlias for `values` \u2014 mirrors `dict(record)` usage."},
    {"keys", keys, METH_NOARGS, "keys($self)\n--\n\n"},
    {"get", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(get)), METH_FASTCALL | METH_KEYWORDS,
     "get($self, key, default=None)\n--\n\n`dict`-style lookup with a default."},
    {"items", items, METH_NOARGS,
     "items($self)\n--\n\n`(name, value)` pairs, like a dict.\n\n"
     "There is no matching `values()` method: `record.values` is already the\n"
     "record's dict (a getter), and shadowing it with a dict-style method\n"
     "would break every caller that reads the attribute."},
    {nullptr, nullptr, 0, nullptr},
};

// The mapping and contains slots make `record[k]`, `len(record)` and `k in record` work, and
// tp_iter yields field names as a dict does.
PyType_Slot record_slots[] = {
    {Py_tp_doc, const_cast<char*>("One record produced by `kirvl_stream_records` \u2014 the values dict plus its\n"
                                  "position and its own diagnostics (\u00a711.2).")},
    {Py_tp_dealloc, reinterpret_cast<void*>(record_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(record_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(record_clear)},
    {Py_tp_repr, reinterpret_cast<void*>(record_repr)},
    {Py_tp_iter, reinterpret_cast<void*>(record_iter)},
    {Py_tp_getset, record_getset},
    {Py_tp_methods, record_methods},
    {Py_mp_subscript, reinterpret_cast<void*>(record_subscript)},
    {Py_mp_length, reinterpret_cast<void*>(record_length)},
    {Py_sq_contains, reinterpret_cast<void*>(record_contains)},
    {0, nullptr},
};

}  // namespace

// Instances can only come from new_record: DISALLOW_INSTANTIATION refuses `KirvlRecord()`, and
// IMMUTABLETYPE refuses setting attributes on the class.
PyType_Spec record_spec = {
    "kirv_native.KirvlRecord",
    sizeof(RecordObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE,
    record_slots,
};

// values and diagnostics are held by Owned until the object exists, so a failed allocation does
// not leave the caller holding references it already handed over.
PyObject* new_record(PyObject* record_type, PyObject* values, PyObject* diagnostics, const KirvlRecord& record) {
  Owned owned_values(values), owned_diagnostics(diagnostics);
  auto* tp = reinterpret_cast<PyTypeObject*>(record_type);
  // For a GC type the generic tp_alloc zero-fills the object and starts tracking it. Until the
  // fields below are set, they are null, and Py_VISIT skips null fields.
  PyObject* self = tp->tp_alloc(tp, 0);
  if (self == nullptr) return nullptr;
  RecordObject* r = record_of(self);
  r->values = owned_values.release();
  r->diagnostics = owned_diagnostics.release();
  r->index = record.index;
  r->line = record.line;
  r->field_list = record.field_list;
  return self;
}

}  // namespace kirv::py
