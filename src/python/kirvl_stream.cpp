// KirvlStream and KirvlFileStream: one-pass iterators over the records of a
// text held by the stream or of a file read incrementally. Both share one
// object layout; only the core behind it differs.
#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <variant>

#include "convert.hpp"
#include "guarded.hpp"
#include "kirvl_convert.hpp"
#include "kirvl_types.hpp"
#include "reader_call.hpp"

namespace kirv::py {
namespace {

// Adapts KirvlTextStream to the next() and state() pair that the std::visit calls in this file
// expect. Reading from memory runs with the interpreter attached.
struct MemoryStream {
  KirvlTextStream stream;

  KirvlStreamItem next() { return stream.next(); }
  const ReaderState& state() const { return stream.state(); }
};

// Same interface as MemoryStream, but over a file that is read a piece at a time.
struct FileStream {
  KirvlFileStream stream;

  KirvlStreamItem next() {
    KirvlStreamItem item;
    // Reading the file needs no Python object; others may run meanwhile.
    detached([&] { item = stream.next(); });
    return item;
  }
  const ReaderState& state() const { return stream.state(); }
};

// Plain C++ state with no Python references. The stream object owns it, and stream_dealloc deletes
// it.
struct StreamCore {
  std::variant<MemoryStream, FileStream> source;
  // One RecordKeys object, reused for every record the stream converts to a dict.
  RecordKeys keys;
  bool records;  // yield KirvlRecord objects rather than dicts
  // Block losses are told record by record, at the line that asked for the
  // record, under the name of the function that made the stream.
  const char* function;
  // function is stored as a pointer, not copied, so the text it points to must outlive the stream.
  bool strict;
};

// record_type and error_type are looked up and checked once, in wrap. Each `__next__` then uses
// those same classes without further attribute lookups.
struct StreamObject {
  PyObject_HEAD PyObject* module;
  StreamCore* core;
  PyObject* record_type;  // KirvlRecord
  PyObject* error_type;   // KirvlError
  bool busy;              // accessed atomically
};

StreamObject* stream_of(PyObject* self) { return reinterpret_cast<StreamObject*>(self); }

// One user of a stream's core at a time: the iterator protocol gives no
// other exclusion on an interpreter without a global lock.
class Borrow {
 public:
  // exchange(true) returns the previous value, so only a caller that found the flag false owns the
  // core. For example, a second thread calling `next()` while the first is in a file read, which
  // runs detached, gets RuntimeError "already borrowed" instead of waiting.
  explicit Borrow(PyObject* self) : flag_(stream_of(self)->busy) {
    acquired_ = !flag_.exchange(true);
    if (!acquired_) PyErr_SetString(PyExc_RuntimeError, "already borrowed");
  }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;
  // Only the owner clears the flag, so a failed borrow never releases someone else's.
  ~Borrow() {
    if (acquired_) flag_.store(false);
  }
  explicit operator bool() const { return acquired_; }

 private:
  // The flag lives in the zero-filled object, so busy starts false. atomic_ref makes the plain
  // bool field usable as an atomic.
  std::atomic_ref<bool> flag_;
  bool acquired_;
};

// Both sources expose their ReaderState the same way. std::visit picks the active one.
const ReaderState& state_of(StreamCore& core) {
  return std::visit([](auto& s) -> const ReaderState& { return s.state(); }, core.source);
}

// The core is not a Python object and is not visited.
int stream_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(Py_TYPE(self));
  Py_VISIT(stream_of(self)->module);
  Py_VISIT(stream_of(self)->record_type);
  Py_VISIT(stream_of(self)->error_type);
  return 0;
}

int stream_clear(PyObject* self) {
  Py_CLEAR(stream_of(self)->module);
  Py_CLEAR(stream_of(self)->record_type);
  Py_CLEAR(stream_of(self)->error_type);
  return 0;
}

void stream_dealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  stream_clear(self);
  // After stream_clear, so the Python fields are already released when the C++ state goes.
  delete stream_of(self)->core;  // closes the file of a file stream
  type->tp_free(self);
  Py_DECREF(type);
}

// The message gets a prefix, for example "I/O error while reading KIRVL: " followed by the core's
// message. Unlike the failures in new_file_stream, no path is attached.
PyObject* raise_read_failure(const KirvlIoError& io) {
  Failure failure = io.failure;
  failure.message = "I/O error while reading KIRVL: " + failure.message;
  return raise_os_failure(failure);
}

// The dict is built against the field lists read so far. In plain mode that dict is the result.
// Otherwise the diagnostics are converted too, and both references go to new_record. If the
// diagnostics conversion fails, the dict is dropped here.
PyObject* deliver(StreamObject* s, KirvlRecord& record) {
  StreamCore& core = *s->core;
  PyObject* values = core.keys.record_to_py(record.values, state_of(core).field_lists, record.field_list);
  if (values == nullptr || !core.records) return values;
  PyObject* diagnostics = diagnostics_to_py(record.diagnostics);
  if (diagnostics == nullptr) {
    Py_DECREF(values);
    return nullptr;
  }
  return new_record(s->record_type, values, diagnostics, record);
}

// Takes the borrow first, so the core is never advanced by two callers at once.
PyObject* stream_next(PyObject* self) {
  Borrow borrow(self);
  if (!borrow) return nullptr;
  StreamObject* s = stream_of(self);
  // The item is exactly one of: a record, a hard error, an I/O error, or the end.
  KirvlStreamItem item = std::visit([](auto& source) { return source.next(); }, s->core->source);
  if (auto* record = std::get_if<KirvlRecord>(&item)) {
    // Losses are reported for this record only, after its value has been built.
    return with_losses(s->module, s->core->function, deliver(s, *record), record->losses, s->core->strict);
  }
  // The error is raised with the KirvlError class checked in wrap.
  if (auto* error = std::get_if<KirvlHardError>(&item)) return raise_kirvl_error(s->error_type, *error);
  if (auto* io = std::get_if<KirvlIoError>(&item)) return raise_read_failure(*io);
  return nullptr;  // the end: StopIteration without an exception set
}

// Getters borrow as well, so reading `field_lists` while another thread is inside `__next__`
// raises RuntimeError instead of reading state that is being updated.
template <class Convert>
PyObject* from_state(PyObject* self, Convert&& convert) {
  Borrow borrow(self);
  if (!borrow) return nullptr;
  return convert(state_of(*stream_of(self)->core));
}

PyObject* get_version(PyObject* self, void*) {
  return from_state(self, [](const ReaderState& s) { return PyLong_FromUnsignedLong(s.version); });
}
PyObject* get_field_lists(PyObject* self, void*) {
  return from_state(self, [](const ReaderState& s) { return field_lists_to_py(s.field_lists); });
}
PyObject* get_trailing(PyObject* self, void*) {
  return from_state(self, [](const ReaderState& s) { return diagnostics_to_py(s.pending); });
}

// Shared by both getset tables. The two tables differ only in the trailing_diagnostics text.
constexpr const char* VERSION_DOC = "Format version from the prologue (\u00a74.1).";
constexpr const char* FIELD_LISTS_DOC = "Field lists seen so far, in declaration order (\u00a74.2).";

PyGetSetDef memory_getset[] = {
    {"version", get_version, nullptr, VERSION_DOC, nullptr},
    {"field_lists", get_field_lists, nullptr, FIELD_LISTS_DOC, nullptr},
    {"trailing_diagnostics", get_trailing, nullptr,
     "Diagnostics found after the last record \u2014 `OrphanBlockLine` at end of\n"
     "input (\u00a711.2). Empty until iteration finishes.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyGetSetDef file_getset[] = {
    {"version", get_version, nullptr, VERSION_DOC, nullptr},
    {"field_lists", get_field_lists, nullptr, FIELD_LISTS_DOC, nullptr},
    {"trailing_diagnostics", get_trailing, nullptr, "Diagnostics recorded after the last record (\u00a711.2).",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Both classes share every behaviour. PyObject_SelfIter makes `iter(stream)` return the stream
// itself, so a stream can be consumed only once.
#define KIRVL_STREAM_SLOTS(doc, getset)                                      \
  {                                                                          \
      {Py_tp_doc, const_cast<char*>(doc)},                                   \
      {Py_tp_dealloc, reinterpret_cast<void*>(stream_dealloc)},              \
      {Py_tp_traverse, reinterpret_cast<void*>(stream_traverse)},            \
      {Py_tp_clear, reinterpret_cast<void*>(stream_clear)},                  \
      {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},              \
      {Py_tp_iternext, reinterpret_cast<void*>(Guarded<stream_next>::call)}, \
      {Py_tp_getset, getset},                                                \
      {0, nullptr},                                                          \
  }

PyType_Slot memory_slots[] = KIRVL_STREAM_SLOTS(
    "Iterator over the records of an in-memory KIRVL document.\n\n"
    "Yields record dicts, or `KirvlRecord` objects when built by\n"
    "`kirvl_stream_records`. A hard error (\u00a711.1) is raised from `__next__` and\n"
    "ends the iteration.",
    memory_getset);

PyType_Slot file_slots[] = KIRVL_STREAM_SLOTS(
    "Iterator over the records of a KIRVL **file**, read incrementally (\u00a715.1).\n\n"
    "The document is never held in memory: live memory is one record, bounded by\n"
    "`MAX_KIRVL_RECORD_BYTES` (\u00a713). A malformed document raises `KirvlError`; a\n"
    "failed read raises `OSError`.",
    file_getset);

#undef KIRVL_STREAM_SLOTS

// Streams are made only by wrap: Python code can neither call the classes nor change their
// attributes.
constexpr unsigned int STREAM_FLAGS =
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE;

// A stream object of the module's class `name` around core.
PyObject* wrap(PyObject* module, const char* name, const PyType_Spec& spec, StreamCore* core) {
  // Takes ownership of core at once, so every early return below deletes it.
  std::unique_ptr<StreamCore> owned(core);
  // Both classes are fetched again and checked against their specs. KirvlError is only looked up,
  // not checked.
  Owned type(module_type(module, name, spec));
  Owned record_type(module_type(module, "KirvlRecord", record_spec));
  Owned error_type(module_attribute(module, "KirvlError"));
  if (!type || !record_type || !error_type) return nullptr;
  auto* tp = reinterpret_cast<PyTypeObject*>(type.get());
  PyObject* self = tp->tp_alloc(tp, 0);
  if (self == nullptr) return nullptr;
  StreamObject* s = stream_of(self);
  // Kept so that with_losses can report under this module in stream_next.
  s->module = Py_NewRef(module);
  s->core = owned.release();
  s->record_type = record_type.release();
  s->error_type = error_type.release();
  return self;
}

}  // namespace

PyType_Spec memory_stream_spec = {"kirv_native.KirvlStream", sizeof(StreamObject), 0, STREAM_FLAGS, memory_slots};
PyType_Spec file_stream_spec = {"kirv_native.KirvlFileStream", sizeof(StreamObject), 0, STREAM_FLAGS, file_slots};

// The text is moved into the stream, which holds it for the stream's whole life. A hard error
// found while opening is raised here, before any stream object exists.
PyObject* new_memory_stream(PyObject* module, const char* function, std::string text, bool validate, bool strict,
                            bool records) {
  auto opened = KirvlTextStream::open(std::move(text), validate);
  if (!opened) return raise_module_error(module, opened.error());
  // The nothrow form turns an allocation failure into MemoryError instead of letting a C++
  // exception leave the function.
  auto* core =
      new (std::nothrow) StreamCore{MemoryStream{std::move(opened).value()}, RecordKeys(), records, function, strict};
  if (core == nullptr) return PyErr_NoMemory();
  return wrap(module, "KirvlStream", memory_stream_spec, core);
}

PyObject* new_file_stream(PyObject* module, const char* function, std::string path, bool validate, bool strict,
                          bool records) {
  // An optional, so the result can be constructed inside the detached callable. Its alternatives
  // are tested in turn: a Failure, a read error, a hard error, and the opened stream that remains.
  std::optional<KirvlFileStream::Opened> opened;
  detached([&] { opened.emplace(KirvlFileStream::open(path, validate)); });
  // Both kinds of failure raise OSError with the path attached.
  if (auto* failure = std::get_if<Failure>(&*opened)) return raise_os_failure(*failure, path);
  // Before the first record a read failure is a failure to read the file.
  if (auto* io = std::get_if<KirvlIoError>(&*opened)) return raise_os_failure(io->failure, path);
  if (auto* error = std::get_if<KirvlHardError>(&*opened)) return raise_module_error(module, *error);
  // By this point only the KirvlFileStream alternative can remain. It is moved into the core,
  // which takes over the open file.
  auto* core = new (std::nothrow)
      StreamCore{FileStream{std::move(std::get<KirvlFileStream>(*opened))}, RecordKeys(), records, function, strict};
  if (core == nullptr) return PyErr_NoMemory();
  return wrap(module, "KirvlFileStream", file_stream_spec, core);
}

}  // namespace kirv::py
