/*
 * Parses document text into nested Python dicts and lists as the parser emits it. parse_to_py
 * hands a PyTreeSink to parse_into, which calls the sink's setters, appenders and lookups with
 * handles it got from earlier calls, starting from root. The sink owns only the root dict; every
 * other handle is borrowed and kept alive by the container that holds it. Keys go through a
 * KeyCache and scalars through scalar_to_py. A failed allocation or insertion latches the sink
 * into a failed state, after which finish returns null with the exception still set.
 */
#include "py_tree.hpp"

#include "key_cache.hpp"
#include "kirv/parser.hpp"
#include "owned.hpp"

namespace kirv::py {
namespace {

// The cases follow the order of the Scalar alternatives: text, int64, double and bool, with any
// other index taken as None. Each branch gives a new reference or null; the bool and None
// singletons get new references of their own.
PyObject* scalar_to_py(const Scalar& scalar) {
  switch (scalar.index()) {
    case 0:
      return string_to_py(std::get<std::string_view>(scalar));
    case 1:
      return PyLong_FromLongLong(std::get<std::int64_t>(scalar));
    case 2:
      return PyFloat_FromDouble(std::get<double>(scalar));
    case 3:
      return Py_NewRef(std::get<bool>(scalar) ? Py_True : Py_False);
    default:
      return Py_NewRef(Py_None);
  }
}

// Handles are borrowed dicts and lists owned by the tree under root_. After
// the first failure every operation does nothing and returns null, and the
// exception stays set for the caller.
class PyTreeSink final : public TreeSink {
 public:
  // If PyDict_New fails, root_ stays null and failed() reports it. Every later call then does
  // nothing, and finish returns null with the MemoryError set.
  PyTreeSink() : root_(PyDict_New()) {}

  // release hands the root's reference to the caller and leaves root_ null, so the sink is spent
  // after this call.
  PyObject* finish() { return failed() ? nullptr : root_.release(); }

  Handle root() override { return root_.get(); }

  void set(Handle object, std::string_view key, const Scalar& value) override {
    if (failed()) return;
    Owned item(scalar_to_py(value));
    store(object, key, item.get());
  }

  void set_text(Handle object, std::string_view key, std::string text) override {
    set(object, key, std::string_view(text));
  }

  Handle set_object(Handle object, std::string_view key) override {
    if (failed()) return nullptr;
    Owned dict(PyDict_New());
    // The returned handle is borrowed: the local reference drops at scope exit, leaving the parent
    // dict as the only owner.
    return store(object, key, dict.get()) ? dict.get() : nullptr;
  }

  void set_array(Handle object, std::string_view key) override {
    if (failed()) return;
    Owned list(PyList_New(0));
    store(object, key, list.get());
  }

  // Returns the list stored under key, creating and storing an empty one when the key is absent.
  Handle array_for_append(Handle object, std::string_view key) override {
    if (failed()) return nullptr;
    Owned py_key(keys_.get(key));
    if (!py_key) return fail();
    PyObject* entry = PyDict_GetItemWithError(as_object(object), py_key.get());
    if (entry == nullptr) {
      if (PyErr_Occurred()) return fail();
      Owned list(PyList_New(0));
      if (!list || PyDict_SetItem(as_object(object), py_key.get(), list.get()) < 0) return fail();
      return list.get();
    }
    // A key that holds anything but an exact list gives null, without marking the sink failed and
    // with no exception set.
    return PyList_CheckExact(entry) ? entry : nullptr;
  }

  std::size_t array_size(Handle array) override {
    return failed() ? 0 : static_cast<std::size_t>(PyList_GET_SIZE(as_object(array)));
  }

  void append(Handle array, const Scalar& value) override {
    if (failed()) return;
    Owned item(scalar_to_py(value));
    if (!item || PyList_Append(as_object(array), item.get()) < 0) fail();
  }

  Handle append_object(Handle array) override {
    if (failed()) return nullptr;
    Owned dict(PyDict_New());
    if (!dict || PyList_Append(as_object(array), dict.get()) < 0) return fail();
    return dict.get();
  }

  Handle element_object(Handle object, std::string_view key, std::size_t index) override {
    if (failed()) return nullptr;
    Owned py_key(keys_.get(key));
    if (!py_key) return fail();
    PyObject* entry = PyDict_GetItemWithError(as_object(object), py_key.get());
    // A missing key, a non-list value, an index past the end or a non-dict element all give null
    // without failing the sink; only a lookup error marks the sink failed.
    if (entry == nullptr || !PyList_CheckExact(entry)) return PyErr_Occurred() ? fail() : nullptr;
    if (static_cast<Py_ssize_t>(index) >= PyList_GET_SIZE(entry)) return nullptr;
    PyObject* element = PyList_GET_ITEM(entry, static_cast<Py_ssize_t>(index));
    return PyDict_CheckExact(element) ? element : nullptr;
  }

 private:
  static PyObject* as_object(Handle h) { return static_cast<PyObject*>(h); }

  bool failed() const { return failed_ || !root_; }

  std::nullptr_t fail() {
    failed_ = true;
    return nullptr;
  }

  bool store(Handle object, std::string_view key, PyObject* item) {
    // A null item means scalar_to_py or PyDict_New already failed, so the key lookup is skipped
    // and that allocation's exception is the one kept.
    Owned py_key(item ? keys_.get(key) : nullptr);
    if (!py_key || PyDict_SetItem(as_object(object), py_key.get(), item) < 0) {
      fail();
      return false;
    }
    return true;
  }

  KeyCache keys_;
  Owned root_;
  bool failed_ = false;
};

}  // namespace

PyObject* parse_to_py(std::string_view text, LossReport& losses) {
  PyTreeSink sink;
  // The losses are copied out even when the sink failed; finish alone decides whether a dict is
  // returned.
  losses = parse_into(text, ParseMode::Document, sink).losses;
  return sink.finish();
}

}  // namespace kirv::py
