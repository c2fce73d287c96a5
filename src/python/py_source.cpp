#include "py_source.hpp"

#include <cstddef>
#include <cstdint>

#include "convert.hpp"

namespace kirv::py {
namespace {

// Whether a key or text has UTF-8, which it then keeps with it.
bool has_utf8(PyObject* text) {
  if (PyUnicode_IS_ASCII(text)) return true;
  Py_ssize_t length = 0;
  if (PyUnicode_AsUTF8AndSize(text, &length) != nullptr) return true;
  PyErr_Clear();
  return false;
}

// An int that is_plain_tree accepted.
std::int64_t int_of(PyObject* number) {
  auto* as_long = reinterpret_cast<PyLongObject*>(number);
  if (PyUnstable_Long_IsCompact(as_long)) return PyUnstable_Long_CompactValue(as_long);
  return PyLong_AsLong(number);
}

std::string_view utf8_of(PyObject* text) {
  // An exact str is compact: an ASCII one holds its UTF-8 in place.
  if (PyUnicode_IS_ASCII(text)) {
    return {static_cast<const char*>(PyUnicode_DATA(text)), static_cast<std::size_t>(PyUnicode_GET_LENGTH(text))};
  }
  Py_ssize_t length = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text, &length);
  return {utf8, static_cast<std::size_t>(length)};
}

PyObject* object_of(TreeSource::Node node) { return const_cast<PyObject*>(static_cast<const PyObject*>(node)); }

}  // namespace

// No subclass is accepted: its __index__, __float__, __eq__ or __hash__
// could run. At the depth where the conversion fails, the answer is no.
bool is_plain_tree(PyObject* object, std::size_t depth) {
  if (depth > MAX_CONVERSION_DEPTH) return false;
  PyTypeObject* type = Py_TYPE(object);
  if (type == &PyUnicode_Type) return has_utf8(object);
  if (type == &PyFloat_Type || type == &PyBool_Type || object == Py_None) return true;
  if (type == &PyLong_Type) {
    // The conversion reads an int as a C long, which is 64 bits here; a
    // compact int, the common one, holds one digit and always fits.
    static_assert(sizeof(long) == sizeof(std::int64_t));
    if (PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(object))) return true;
    int overflow = 0;
    PyLong_AsLongAndOverflow(object, &overflow);
    return overflow == 0;
  }
  if (type == &PyList_Type) {
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(object); ++i) {
      if (!is_plain_tree(PyList_GET_ITEM(object, i), depth + 1)) return false;
    }
    return true;
  }
  if (type == &PyDict_Type) {
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(object, &position, &key, &value)) {
      if (Py_TYPE(key) != &PyUnicode_Type || !has_utf8(key) || !is_plain_tree(value, depth + 1)) return false;
    }
    return true;
  }
  return false;
}

std::optional<Value> plain_to_value(PyObject* object, std::size_t depth) {
  PyTypeObject* type = Py_TYPE(object);
  if (type == &PyUnicode_Type) return Value(std::string(utf8_of(object)));
  if (type == &PyLong_Type) return Value(int_of(object));
  if (type == &PyFloat_Type) return Value(PyFloat_AS_DOUBLE(object));
  if (type == &PyBool_Type) return Value(object == Py_True);
  if (object == Py_None) return Value(Null{});
  return py_to_value_at(object, depth);
}

namespace {

// A tree that is_plain_tree accepted.
class PySource final : public TreeSource {
 public:
  Value::Kind kind(Node node) const override {
    PyObject* object = object_of(node);
    PyTypeObject* type = Py_TYPE(object);
    if (type == &PyUnicode_Type) return Value::Kind::String;
    if (type == &PyDict_Type) return Value::Kind::Object;
    if (type == &PyList_Type) return Value::Kind::Array;
    if (type == &PyFloat_Type) return Value::Kind::Float;
    if (type == &PyLong_Type) return Value::Kind::Int;
    return object == Py_None ? Value::Kind::Null : Value::Kind::Bool;
  }
  std::string_view text(Node node) const override { return utf8_of(object_of(node)); }
  std::int64_t integer(Node node) const override { return int_of(object_of(node)); }
  double real(Node node) const override { return PyFloat_AS_DOUBLE(object_of(node)); }
  bool truth(Node node) const override { return object_of(node) == Py_True; }
  std::size_t list_size(Node list) const override { return static_cast<std::size_t>(PyList_GET_SIZE(object_of(list))); }
  Node element(Node list, std::size_t index) const override {
    return PyList_GET_ITEM(object_of(list), static_cast<Py_ssize_t>(index));
  }
  std::size_t object_size(Node object) const override {
    return static_cast<std::size_t>(PyDict_GET_SIZE(object_of(object)));
  }
  void entries(Node object, std::span<Entry> out) const override {
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    std::size_t n = 0;
    while (n < out.size() && PyDict_Next(object_of(object), &position, &key, &value)) {
      out[n++] = Entry{utf8_of(key), value};
    }
  }
};

}  // namespace

std::optional<TextWrite> write_directly(PyObject* object, bool strict) {
#ifdef Py_GIL_DISABLED
  // Another thread could change the tree between the check and the write.
  return std::nullopt;
#else
  if (!is_plain_tree(object, 0)) return std::nullopt;
  return serialize_checked(PySource(), object, strict);
#endif
}

}  // namespace kirv::py
