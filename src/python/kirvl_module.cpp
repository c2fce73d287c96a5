// Registration of the line-record part of the module, in its fixed order.
#include "guarded.hpp"
#include "kirv/kirvl.hpp"
#include "kirvl_arrow.hpp"
#include "kirvl_convert.hpp"
#include "kirvl_functions.hpp"
#include "kirvl_types.hpp"
#include "owned.hpp"

namespace kirv::py {
namespace {

// The table that register_kirvl hands to PyModule_AddFunctions, ended by the all-null sentinel
// entry. Each docstring opens with a signature line followed by "\n--\n\n", the layout from which
// CPython derives `__text_signature__` for `help()` and `inspect`.
PyMethodDef kirvl_functions[] = {
    KIRV_ENTRY(kirvl_parse,
               "kirvl_parse(text, *, validate=False, strict=False)\n--\n\n"
               "Parse a whole KIRVL document (\u00a74\u2013\u00a710).\n\n"
               "`validate=True` turns on the \u00a78.4 validating mode, which reports declared\n"
               "constraint violations as `ConstraintViolation` diagnostics.\n"
               "Raises `KirvlError` on any \u00a711.1 hard error."),
    KIRV_ENTRY(kirvl_load,
               "kirvl_load(file_path, *, validate=False, strict=False)\n--\n\n"
               "Read a `.kirvl` file and parse it (\u00a74\u2013\u00a710)."),
    KIRV_ENTRY(kirvl_stream,
               "kirvl_stream(text, *, validate=False, strict=False)\n--\n\n"
               "Stream records without materialising the document (\u00a715.1).\n\n"
               "Returns an iterator of record dicts: `for record in kirvl_stream(text): ...`"),
    KIRV_ENTRY(kirvl_stream_records,
               "kirvl_stream_records(text, *, validate=False, strict=False)\n--\n\n"
               "Like `kirvl_stream`, but yields `KirvlRecord` objects, which add `index`,\n"
               "`line`, `field_list` and per-record `diagnostics` (\u00a711.2)."),
    KIRV_ENTRY(kirvl_stream_file,
               "kirvl_stream_file(file_path, *, validate=False, strict=False)\n--\n\n"
               "Stream records straight off disk, without loading the file (\u00a715.1).\n\n"
               "Live memory is one record, bounded by `MAX_KIRVL_RECORD_BYTES` (\u00a713) \u2014 use\n"
               "this instead of `kirvl_load` for datasets that do not fit in memory. A\n"
               "malformed document raises `KirvlError`; a read failure raises `OSError`."),
    KIRV_ENTRY(kirvl_stream_file_records,
               "kirvl_stream_file_records(file_path, *, validate=False, strict=False)\n--\n\n"
               "Like `kirvl_stream_file`, but yields `KirvlRecord` objects, which add\n"
               "`index`, `line`, `field_list` and per-record `diagnostics` (\u00a711.2)."),
    KIRV_ENTRY(kirvl_to_json,
               "kirvl_to_json(text, *, validate=False, strict=False)\n--\n\n"
               "KIRVL text \u2192 canonical JSON array (\u00a712.1)."),
    KIRV_ENTRY(kirvl_to_ndjson,
               "kirvl_to_ndjson(text, *, validate=False, strict=False)\n--\n\n"
               "KIRVL text \u2192 canonical NDJSON (\u00a712.2), one object per line."),
    KIRV_ENTRY(kirvl_write,
               "kirvl_write(records, fields=None, *, strict=False)\n--\n\n"
               "Serialize records to canonical KIRVL text (\u00a714).\n\n"
               "`records` is any iterable of mappings. `fields` declares the columns and\n"
               "their order; when omitted, the field list is synthesized from the keys of\n"
               "the records in first-seen order. Values that have no inline form (objects,\n"
               "arrays, multi-line strings) are promoted to `[block]` automatically (\u00a714.3).\n"
               "Raises `KirvlError` with kind `Unwritable` when a value has no KIRVL\n"
               "rendering at all (\u00a714.3).\n\n"
               "NaN and infinities, which read back as null, issue a\n"
               "`KirvDataLossWarning`, or with `strict=True` raise `ValueError`."),
    {nullptr, nullptr, 0, nullptr},
};

#undef KIRV_ENTRY

// A name paired with its value, which register_kirvl turns into a Python int attribute of the
// module through PyLong_FromSize_t.
struct Constant {
  const char* name;
  std::size_t value;
};

// Each entry becomes a module attribute, in this order, after the functions.
constexpr Constant CONSTANTS[] = {
    {"KIRVL_VERSION", KIRVL_VERSION},
    {"MAX_KIRVL_RECORD_BYTES", MAX_KIRVL_RECORD_BYTES},
    {"MAX_KIRVL_FIELDS", MAX_KIRVL_FIELDS},
    {"MAX_KIRVL_FIELD_NAME_BYTES", MAX_KIRVL_FIELD_NAME_BYTES},
    {"MAX_KIRVL_FIELD_LISTS", MAX_KIRVL_FIELD_LISTS},
    {"MAX_KIRVL_RECORDS", MAX_KIRVL_RECORDS},
};

// The classes are created and added in this order. module_type later finds each one by the short
// name it was added under.
PyType_Spec* const CLASSES[] = {&document_spec, &record_spec, &memory_stream_spec, &file_stream_spec};

// Walks the spec's slot array up to its {0, nullptr} terminator and returns the Py_tp_dealloc
// function, or nullptr when the spec has none. A class made from this spec carries that same
// function in its tp_dealloc slot, which module_type uses as a fingerprint.
void* dealloc_of(const PyType_Spec& spec) {
  for (const PyType_Slot* slot = spec.slots; slot->slot != 0; ++slot) {
    if (slot->slot == Py_tp_dealloc) return slot->pfunc;
  }
  return nullptr;
}

}  // namespace

// Looks the name up on the module again on every call, so a class swapped in later is caught. For
// example, a Python class assigned to `kirv_native.KirvlRecord` has another tp_dealloc and is
// refused, so its instances are never read as the spec's struct.
PyObject* module_type(PyObject* module, const char* name, const PyType_Spec& spec) {
  Owned found(module_attribute(module, name));
  if (!found) return nullptr;
  // Instances are laid out by spec: a replaced attribute must not be used.
  if (!PyType_Check(found.get()) ||
      PyType_GetSlot(reinterpret_cast<PyTypeObject*>(found.get()), Py_tp_dealloc) != dealloc_of(spec)) {
    PyErr_Format(PyExc_RuntimeError, "kirv_native.%s has been replaced", name);
    return nullptr;
  }
  // Hands the caller the new reference that Owned held.
  return found.release();
}

// Stops at the first failing step. Names added before that step stay on the module.
int register_kirvl(PyObject* module) {
  // KirvlError subclasses ValueError, so `except ValueError` also catches KIRVL hard errors.
  Owned error(PyErr_NewExceptionWithDoc("kirv_native.KirvlError",
                                        "KIRVL hard error (KIRVL-1 \u00a711.1). Carries `kind`, `line` and `message`.",
                                        PyExc_ValueError, nullptr));
  // PyModule_AddObjectRef takes its own reference; Owned drops this one on return.
  if (!error || PyModule_AddObjectRef(module, "KirvlError", error.get()) < 0) return -1;
  for (PyType_Spec* spec : CLASSES) {
    // PyType_FromModuleAndSpec ties each type to the module. PyModule_AddType adds it under the
    // part of its name after the last dot, for example "KirvlRecord", the name that module_type
    // looks up.
    Owned type(PyType_FromModuleAndSpec(module, spec, nullptr));
    if (!type || PyModule_AddType(module, reinterpret_cast<PyTypeObject*>(type.get())) < 0) return -1;
  }
  if (PyModule_AddFunctions(module, kirvl_functions) < 0) return -1;
  for (const Constant& constant : CONSTANTS) {
    // PyModule_Add consumes the reference even when it fails, and reports a null value (a failed
    // PyLong_FromSize_t) as -1, so no separate null check is needed.
    if (PyModule_Add(module, constant.name, PyLong_FromSize_t(constant.value)) < 0) return -1;
  }
  // The Arrow bridge comes last: every name before it keeps its place.
  if (PyModule_AddFunctions(module, kirvl_arrow_functions) < 0) return -1;
  return 0;
}

}  // namespace kirv::py
