// kirvl_to_arrow, kirvl_batches and kirvl_from_arrow: KIRVL to and from
// pyarrow tables. The columns cross over through the Arrow C data
// interface's capsules, so no Python object is made per value; pyarrow is
// imported only when one of these functions runs.
#include "kirvl_arrow.hpp"

#include <array>
#include <atomic>
#include <optional>
#include <string>

#include "args.hpp"
#include "convert.hpp"
#include "guarded.hpp"
#include "kirv/io.hpp"
#include "kirv/kirvl_columns.hpp"
#include "kirvl_convert.hpp"
#include "kirvl_functions.hpp"
#include "owned.hpp"
#include "reader_call.hpp"

namespace kirv::py {
namespace {

// %s takes the name of the function that needed pyarrow, passed in by import_pyarrow.
constexpr const char* PYARROW_MISSING =
    "%s needs pyarrow, which is not installed; install it with pip install 'kirv-native[arrow]'";
// Appended to a column error's message only when the error reports mixed kinds.
constexpr const char* MIXED_HINT = "; pass mixed=\"json\" to keep such a column as JSON text";

// argv positions for kirvl_to_arrow: source 0, columns 1, validate 2, mixed 3, strict 4, threads
// 5.
constexpr std::array<const char*, 6> TO_ARROW_NAMES{"source", "columns", "validate", "mixed", "strict", "threads"};
// argv positions for kirvl_batches: path 0, batch_rows 1, columns 2, validate 3, mixed 4, strict
// 5.
constexpr std::array<const char*, 6> BATCHES_NAMES{"path", "batch_rows", "columns", "validate", "mixed", "strict"};
// argv positions for kirvl_from_arrow: table 0, path 1, strict 2.
constexpr std::array<const char*, 3> FROM_ARROW_NAMES{"table", "path", "strict"};

// Only an ImportError is replaced with the install hint. Any other exception raised while
// importing pyarrow passes through unchanged. Returns a new reference, or nullptr.
PyObject* import_pyarrow(const char* function) {
  PyObject* pyarrow = PyImport_ImportModule("pyarrow");
  if (pyarrow == nullptr && PyErr_ExceptionMatches(PyExc_ImportError)) {
    PyErr_Clear();
    PyErr_Format(PyExc_ImportError, PYARROW_MISSING, function);
  }
  return pyarrow;
}

// columns=None or an iterable of str; mixed="error" or "json".
bool bind_options(PyObject* columns, PyObject* validate, PyObject* mixed, ColumnOptions& options) {
  // With columns absent or None, options.columns is left as it was.
  if (columns != nullptr && columns != Py_None) {
    // A str is itself iterable, so without this check columns="ab" would select the columns "a"
    // and "b".
    if (PyUnicode_Check(columns)) {
      PyErr_SetString(PyExc_TypeError, "columns must be a sequence of field names, not a single string");
      return false;
    }
    Owned iterator(PyObject_GetIter(columns));
    if (!iterator) return false;
    // The list is created before the loop, so an empty iterable gives an empty but present
    // selection, which is distinct from None.
    options.columns.emplace();
    // PyIter_Next returns nullptr both at the end and on error. The check after the loop tells the
    // two apart.
    while (Owned item{PyIter_Next(iterator.get())}) {
      auto name = str_argument(item.get(), "columns");
      if (!name) return false;
      options.columns->emplace_back(*name);
    }
    if (PyErr_Occurred()) return false;
  }
  auto checked = exact_bool_argument(validate, "validate");
  if (!checked) return false;
  options.validate = *checked;
  // Absent, None and "error" all leave options.mixed untouched; only "json" changes it. Any other
  // string raises ValueError showing its repr.
  if (mixed != nullptr && mixed != Py_None) {
    auto text = str_argument(mixed, "mixed");
    if (!text) return false;
    if (*text == "json") {
      options.mixed = MixedColumns::Json;
    } else if (*text != "error") {
      PyErr_Format(PyExc_ValueError, "mixed must be \"error\" or \"json\", not %R", mixed);
      return false;
    }
  }
  return true;
}

// An int of at least 1 and at most max.
std::optional<std::size_t> count_argument(PyObject* value, const char* name, std::optional<std::size_t> max) {
  // bool is a subclass of int in Python, so True is rejected here rather than read as 1.
  if (!PyLong_Check(value) || PyBool_Check(value)) {
    raise_type_mismatch(value, "int", name);
    return std::nullopt;
  }
  long long count = PyLong_AsLongLong(value);
  // PyLong_AsLongLong signals overflow with -1 and an exception. A real -1 has no exception set
  // and is rejected by the range check below.
  if (count == -1 && PyErr_Occurred()) return std::nullopt;
  // The || evaluates count < 1 first, so the unsigned cast only sees positive values. With max 64,
  // the values 0 and 65 both raise "must be between 1 and 64", while 64 passes.
  if (count < 1 || (max && static_cast<unsigned long long>(count) > *max)) {
    if (max) {
      PyErr_Format(PyExc_ValueError, "%s must be between 1 and %zu", name, *max);
    } else {
      PyErr_Format(PyExc_ValueError, "%s must be at least 1", name);
    }
    return std::nullopt;
  }
  return static_cast<std::size_t>(count);
}

// Capsule destructor. Under the Arrow C data interface a consumer that takes the structure clears
// release, so release runs only if the schema is still owned here. The heap shell made in
// import_batch is deleted either way.
void free_schema_capsule(PyObject* capsule) {
  auto* schema = static_cast<ArrowSchema*>(PyCapsule_GetPointer(capsule, "arrow_schema"));
  if (schema->release != nullptr) schema->release(schema);
  delete schema;
}

// The same as free_schema_capsule, for the array half of the batch.
void free_array_capsule(PyObject* capsule) {
  auto* array = static_cast<ArrowArray*>(PyCapsule_GetPointer(capsule, "arrow_array"));
  if (array->release != nullptr) array->release(array);
  delete array;
}

// A pyarrow.RecordBatch taking over the batch's columns; the capsules
// release them should the import fail.
PyObject* import_batch(PyObject* pyarrow, ArrowBatch& batch) {
  // std::exchange moves the schema to the heap and leaves batch.schema empty, so the batch no
  // longer owns it.
  auto* schema = new ArrowSchema(std::exchange(batch.schema, ArrowSchema{}));
  Owned schema_capsule(PyCapsule_New(schema, "arrow_schema", free_schema_capsule));
  // No capsule means no destructor, so the schema is released and freed here.
  if (!schema_capsule) {
    if (schema->release != nullptr) schema->release(schema);
    delete schema;
    return nullptr;
  }
  // If this capsule fails, schema_capsule's destructor still releases the schema when it goes out
  // of scope.
  auto* array = new ArrowArray(std::exchange(batch.array, ArrowArray{}));
  Owned array_capsule(PyCapsule_New(array, "arrow_array", free_array_capsule));
  if (!array_capsule) {
    if (array->release != nullptr) array->release(array);
    delete array;
    return nullptr;
  }
  Owned record_batch(PyObject_GetAttrString(pyarrow, "RecordBatch"));
  if (!record_batch) return nullptr;
  // pyarrow's capsule import hook on RecordBatch. When the capsules are dropped at return, their
  // destructors free whatever pyarrow did not take.
  Owned import(PyObject_GetAttrString(record_batch.get(), "_import_from_c_capsule"));
  if (!import) return nullptr;
  return PyObject_CallFunctionObjArgs(import.get(), schema_capsule.get(), array_capsule.get(), nullptr);
}

PyObject* raise_column_error(const ColumnError& error) {
  std::string message = error.message;
  // The hint suggesting mixed="json" is added only when mixed value kinds caused the error.
  if (error.mixed_kinds) message += MIXED_HINT;
  PyErr_SetString(PyExc_ValueError, message.c_str());
  return nullptr;
}

// The KIRVL text of source: a str is the text itself, bytes must be UTF-8,
// an os.PathLike names a file read whole.
struct Source {
  // The text being read. It views the caller's str or bytes buffer, or contents once a file has
  // been read.
  std::string_view text;
  // Set only for a path source: the path already encoded by PyUnicode_FSConverter.
  std::optional<std::string> path;
  // Owns a file's text while it is read.
  std::string contents;
};

// The order of checks makes a str always text and never a path. bytes are UTF-8 checked, using up
// to threads threads. For a path, the file is not read here; kirvl_to_arrow reads it with the
// interpreter detached.
std::optional<Source> bind_source(PyObject* source, std::size_t threads) {
  if (PyUnicode_Check(source)) {
    auto text = str_argument(source, "source");
    if (!text) return std::nullopt;
    return Source{*text, std::nullopt, {}};
  }
  if (PyBytes_Check(source)) {
    auto bytes = bytes_argument(source, "source");
    if (!bytes) return std::nullopt;
    if (auto checked = check_utf8(*bytes, threads); !checked) {
      raise_value_failure(checked.error());
      return std::nullopt;
    }
    return Source{*bytes, std::nullopt, {}};
  }
  // PyOS_FSPath raises TypeError for anything that is not path-like. That error is replaced with
  // one naming all three accepted kinds; other errors pass through.
  Owned path(PyOS_FSPath(source));
  if (!path) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
      PyErr_Clear();
      PyErr_Format(PyExc_TypeError, "source must be KIRVL text (str), bytes or a path (os.PathLike), not '%.200s'",
                   Py_TYPE(source)->tp_name);
    }
    return std::nullopt;
  }
  PyObject* encoded = nullptr;
  if (!PyUnicode_FSConverter(path.get(), &encoded)) return std::nullopt;
  // Owned drops the encoded bytes after the path has been copied into the std::string.
  Owned bytes(encoded);
  return Source{{}, std::string(PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded))), {}};
}

// What a batch read hands the iterator between calls.
struct BatchState {
  // Owned by the state and moved in from KirvlBatchReader::open.
  KirvlBatchReader reader;
  // A held reference to the module, used by raise_module_error and with_losses on every batch.
  Owned module;
  bool strict;
  // Set while next_batch runs. Reading releases the interpreter, so a second thread could
  // otherwise enter the same reader.
  std::atomic<bool> busy{false};
};

// Capsule destructor: deletes the state, and with it the reader and the module reference.
void free_batch_state(PyObject* capsule) {
  delete static_cast<BatchState*>(PyCapsule_GetPointer(capsule, "kirv_native.batches"));
}

PyObject* raise_io_error(const KirvlIoError& error) {
  PyErr_Format(PyExc_OSError, "I/O error while reading KIRVL: %s", error.failure.message.c_str());
  return nullptr;
}

// One call per batch: the next pyarrow.RecordBatch, or None at the end.
PyObject* next_batch(PyObject* capsule, PyObject*) {
  // Called by the iterator with the capsule as self. Returning None ends the iteration, because
  // None is the sentinel given to PyCallIter_New.
  auto* state = static_cast<BatchState*>(PyCapsule_GetPointer(capsule, "kirv_native.batches"));
  if (state == nullptr) return nullptr;
  // exchange returns the earlier value, so true means another call is already reading.
  if (state->busy.exchange(true)) {
    PyErr_SetString(PyExc_RuntimeError, "already borrowed");
    return nullptr;
  }
  // Clears busy on every return path, including a bad_alloc rethrown by detached.
  struct Release {
    std::atomic<bool>& busy;
    ~Release() { busy.store(false); }
  } release{state->busy};
  std::optional<KirvlBatchReader::Item> item;
  // item is engaged after this unless the read threw, so the checks below can dereference it.
  detached([&] { item.emplace(state->reader.next()); });
  if (std::holds_alternative<KirvlEnd>(*item)) Py_RETURN_NONE;
  if (auto* error = std::get_if<KirvlHardError>(&*item)) return raise_module_error(state->module.get(), *error);
  if (auto* error = std::get_if<KirvlIoError>(&*item)) return raise_io_error(*error);
  if (auto* error = std::get_if<ColumnError>(&*item)) return raise_column_error(*error);
  // pyarrow is imported only once a batch is in hand. End of input and read errors therefore do
  // not need it.
  Owned pyarrow(import_pyarrow("kirvl_batches"));
  if (!pyarrow) return nullptr;
  ArrowBatch& batch = std::get<ArrowBatch>(*item);
  return with_losses(state->module.get(), "kirvl_batches", import_batch(pyarrow.get(), batch), batch.losses,
                     state->strict);
}

// METH_NOARGS with the capsule bound as self in kirvl_batches. Guarded turns a failed allocation
// into MemoryError.
PyMethodDef NEXT_BATCH{"next_batch", reinterpret_cast<PyCFunction>(Guarded<next_batch>::call), METH_NOARGS, nullptr};

// The type hint a column of this Arrow type gets when written, so that it
// reads back as the same type even when all its values are null; None for
// a column left to inference.
PyObject* field_spec(PyObject* field) {
  // The hint is chosen from str(field.type). For example, a field n of type int32 gives {"name":
  // "n", "type": "int"}, while a string field gives just "n".
  Owned name(PyObject_GetAttrString(field, "name"));
  Owned type(PyObject_GetAttrString(field, "type"));
  // Both attributes are fetched before checking, and Owned frees whichever one did succeed.
  if (!name || !type) return nullptr;
  Owned type_text(PyObject_Str(type.get()));
  if (!type_text) return nullptr;
  auto text = str_argument(type_text.get(), nullptr);
  if (!text) return nullptr;
  const char* hint = nullptr;
  // Every type whose name starts with int or uint, of any width, is written as "int".
  if (text->starts_with("int") || text->starts_with("uint")) {
    hint = "int";
  } else if (*text == "double" || *text == "float" || *text == "halffloat") {
    hint = "float";
  } else if (*text == "bool") {
    hint = "bool";
  }
  // release hands the name's new reference to the caller.
  if (hint == nullptr) return name.release();
  // The O format adds its own reference, so name's Owned still drops the one it holds.
  return Py_BuildValue("{sOss}", "name", name.get(), "type", hint);
}

}  // namespace

// Arguments are bound before pyarrow is imported, and pyarrow is imported before any reading. A
// missing pyarrow therefore fails before a file is read or a column is built.
PyObject* kirvl_to_arrow(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[6];
  if (!bind_arguments({"kirvl_to_arrow", TO_ARROW_NAMES, 1, 1}, args, nargs, kwnames, argv)) return nullptr;
  ColumnOptions options;
  if (!bind_options(argv[1], argv[2], argv[3], options)) return nullptr;
  auto strict = strict_argument(argv[4]);
  if (!strict) return nullptr;
  // With threads absent or None, options.threads keeps its default. It is bound before the source
  // because the UTF-8 check of bytes uses it.
  if (argv[5] != nullptr && argv[5] != Py_None) {
    auto threads = count_argument(argv[5], "threads", MAX_READ_THREADS);
    if (!threads) return nullptr;
    options.threads = *threads;
  }
  auto source = bind_source(argv[0], options.threads);
  if (!source) return nullptr;
  Owned pyarrow(import_pyarrow("kirvl_to_arrow"));
  if (!pyarrow) return nullptr;
  std::optional<Failure> read_failure;
  std::optional<ColumnsResult> read;
  // File reading and column building both run with the interpreter detached. A read failure
  // returns early and leaves read empty, which is why it is checked first.
  detached([&] {
    if (source->path) {
      auto contents = read_text_file(*source->path);
      if (!contents) {
        read_failure = contents.error();
        return;
      }
      source->contents = std::move(contents).value();
      // text must be pointed at contents after the move, since a view of the moved-from string
      // would not see the file.
      source->text = source->contents;
    }
    read.emplace(read_kirvl_columns(source->text, options));
    // The file text is freed inside the detached part, once the columns have been built.
    source->contents = {};
  });
  if (read_failure) return raise_os_failure(*read_failure);
  if (auto* error = std::get_if<KirvlHardError>(&*read)) return raise_module_error(module, *error);
  if (auto* error = std::get_if<ColumnError>(&*read)) return raise_column_error(*error);
  ArrowBatch& batch = std::get<ArrowBatch>(*read);
  // Diagnostics are converted before import_batch moves the columns out of the batch.
  Owned diagnostics(diagnostics_to_py(batch.diagnostics));
  if (!diagnostics) return nullptr;
  Owned record_batch(import_batch(pyarrow.get(), batch));
  if (!record_batch) return nullptr;
  Owned table_type(PyObject_GetAttrString(pyarrow.get(), "Table"));
  if (!table_type) return nullptr;
  Owned batches(PyList_New(1));
  if (!batches) return nullptr;
  // PyList_SET_ITEM steals the reference, so Owned gives its reference up.
  PyList_SET_ITEM(batches.get(), 0, record_batch.release());
  Owned table(PyObject_CallMethod(table_type.get(), "from_batches", "O", batches.get()));
  if (!table) return nullptr;
  // PyTuple_Pack adds its own references; the Owned table and diagnostics drop theirs.
  return with_losses(module, "kirvl_to_arrow", PyTuple_Pack(2, table.get(), diagnostics.get()), batch.losses, *strict);
}

PyObject* kirvl_batches(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[6];
  if (!bind_arguments({"kirvl_batches", BATCHES_NAMES, 1, 1}, args, nargs, kwnames, argv)) return nullptr;
  PyObject* encoded = nullptr;
  // A path that is neither str nor path-like is reported as a type mismatch for path. Other
  // encoding errors pass through unchanged.
  if (!PyUnicode_FSConverter(argv[0], &encoded)) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) raise_type_mismatch(argv[0], "str", "path");
    return nullptr;
  }
  Owned path_bytes(encoded);
  std::string path(PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded)));
  std::size_t batch_rows = KIRVL_DEFAULT_BATCH_ROWS;
  if (argv[1] != nullptr) {
    // batch_rows has no upper bound, only a lower bound of 1.
    auto rows = count_argument(argv[1], "batch_rows", std::nullopt);
    if (!rows) return nullptr;
    batch_rows = *rows;
  }
  ColumnOptions options;
  if (!bind_options(argv[2], argv[3], argv[4], options)) return nullptr;
  auto strict = strict_argument(argv[5]);
  if (!strict) return nullptr;
  // Imported once here so a missing pyarrow fails before the file is opened; each batch imports it
  // again.
  Owned pyarrow(import_pyarrow("kirvl_batches"));
  if (!pyarrow) return nullptr;
  std::optional<KirvlBatchReader::Opened> opened;
  // options is moved into the reader; it is not read again after this call.
  detached([&] { opened.emplace(KirvlBatchReader::open(path, std::move(options), batch_rows)); });
  if (auto* error = std::get_if<KirvlHardError>(&*opened)) return raise_module_error(module, *error);
  if (auto* error = std::get_if<KirvlIoError>(&*opened)) return raise_io_error(*error);
  if (auto* failure = std::get_if<Failure>(&*opened)) return raise_os_failure(*failure);
  // If capsule creation fails, no destructor will ever run, so the state is deleted here.
  auto* state = new BatchState{std::move(std::get<KirvlBatchReader>(*opened)), Owned(Py_NewRef(module)), *strict};
  Owned capsule(PyCapsule_New(state, "kirv_native.batches", free_batch_state));
  if (!capsule) {
    delete state;
    return nullptr;
  }
  // The function object holds the capsule, and the iterator holds the function. The batch state
  // therefore lives exactly as long as the iterator.
  Owned next(PyCFunction_New(&NEXT_BATCH, capsule.get()));
  if (!next) return nullptr;
  return PyCallIter_New(next.get(), Py_None);
}

PyObject* kirvl_from_arrow(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[3];
  if (!bind_arguments({"kirvl_from_arrow", FROM_ARROW_NAMES, 1, 2}, args, nargs, kwnames, argv)) return nullptr;
  auto strict = strict_argument(argv[2]);
  if (!strict) return nullptr;
  std::optional<std::string> path;
  // An absent or None path makes the call return the text instead of writing it.
  if (argv[1] != nullptr && argv[1] != Py_None) {
    PyObject* encoded = nullptr;
    if (!PyUnicode_FSConverter(argv[1], &encoded)) {
      if (PyErr_ExceptionMatches(PyExc_TypeError)) raise_type_mismatch(argv[1], "str", "path");
      return nullptr;
    }
    Owned bytes(encoded);
    path.emplace(PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded)));
  }
  // Having a schema attribute is the only type test. Any object with schema and to_pylist is
  // accepted, a RecordBatch among them.
  Owned schema(PyObject_GetAttrString(argv[0], "schema"));
  if (!schema) {
    if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
      PyErr_Clear();
      raise_type_mismatch(argv[0], "pyarrow.Table", "table");
    }
    return nullptr;
  }
  // Each field in this list is replaced in place by its spec, so the list passed to write_records
  // holds names and type hints.
  Owned fields(PySequence_List(schema.get()));
  if (!fields) return nullptr;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(fields.get()); ++i) {
    PyObject* spec = field_spec(PyList_GET_ITEM(fields.get(), i));
    if (spec == nullptr) return nullptr;
    // PyList_SetItem steals spec and drops the field that held the slot.
    PyList_SetItem(fields.get(), i, spec);
  }
  // to_pylist builds one Python dict per row.
  Owned records(PyObject_CallMethod(argv[0], "to_pylist", nullptr));
  if (!records) return nullptr;
  Owned text(write_records(module, "kirvl_from_arrow", records.get(), fields.get(), *strict));
  // Both a failure (nullptr) and a call without a path return here.
  if (!text || !path) return text.release();
  auto contents = str_argument(text.get(), nullptr);
  if (!contents) return nullptr;
  std::optional<Status> written;
  // The file is written only after write_records has succeeded. A strict failure therefore raises
  // before the file is touched.
  detached([&] { written.emplace(write_text_file(*path, *contents)); });
  if (!*written) return raise_os_failure(written->error());
  Py_RETURN_NONE;
}

// Each entry is wrapped by KIRV_ENTRY in Guarded, and the all-null entry ends the table.
PyMethodDef kirvl_arrow_functions[] = {
    KIRV_ENTRY(kirvl_to_arrow,
               "kirvl_to_arrow(source, *, columns=None, validate=False, mixed=\"error\", strict=False, threads=None)\n"
               "--\n\n"
               "Read KIRVL straight into a `pyarrow.Table`; returns `(table, diagnostics)`.\n\n"
               "`source` is KIRVL text (str), UTF-8 bytes, or a path given as an\n"
               "`os.PathLike` (`pathlib.Path`); a str is always text, never a path.\n"
               "Every field of every field list becomes a column (records of a list\n"
               "without the field hold null). Typed fields keep their type; untyped\n"
               "ones take the narrowest of bool, int64, float64 and string that holds\n"
               "every value exactly (ints widen to float64 only when exact); blocks\n"
               "become struct and list columns. A field whose values no type holds\n"
               "raises ValueError, or with `mixed=\"json\"` holds each value's canonical\n"
               "JSON text. `columns` selects and orders columns. Diagnostics are\n"
               "those of `kirvl_parse`. Needs pyarrow (`kirv-native[arrow]`).\n\n"
               "`threads` caps the threads reading a text in memory (1 to 64); None\n"
               "takes two for a text of 512 KiB or more, unless validating. The result\n"
               "is the same with any number of threads."),
    KIRV_ENTRY(
        kirvl_batches,
        "kirvl_batches(path, *, batch_rows=65536, columns=None, validate=False, mixed=\"error\", strict=False)\n--\n\n"
        "Iterate over a KIRVL file as `pyarrow.RecordBatch`es of at most\n"
        "`batch_rows` rows, reading the file incrementally: live memory is one\n"
        "batch. A column keeps the type of the first batch that has values in\n"
        "it; a later value that does not fit raises ValueError. Diagnostics are\n"
        "not reported: use `kirvl_stream_file_records` to see them."),
    KIRV_ENTRY(kirvl_from_arrow,
               "kirvl_from_arrow(table, path=None, *, strict=False)\n--\n\n"
               "Write a `pyarrow.Table` (or RecordBatch) as canonical KIRVL text, through\n"
               "`kirvl_write`. Integer, float and boolean columns are declared with their\n"
               "type. Returns the text when `path` is None, else writes the file.\n"
               "NaN and infinities, which read back as null, issue a\n"
               "`KirvDataLossWarning`, or with `strict=True` raise `ValueError` before\n"
               "any file is written."),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace kirv::py
