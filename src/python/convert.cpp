#include "convert.hpp"

#include <cerrno>
#include <string>
#include <string_view>

#include "args.hpp"
#include "key_cache.hpp"
#include "owned.hpp"

namespace kirv::py {
namespace {

PyObject* convert(const Value& value, KeyCache& keys);

PyObject* array_to_py(const Array& array, KeyCache& keys) {
  Owned list(PyList_New(static_cast<Py_ssize_t>(array.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < array.size(); ++i) {
    PyObject* item = convert(array[i], keys);
    if (item == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

PyObject* object_to_py(const Object& object, KeyCache& keys) {
  // Sized once: a dict grown key by key rebuilds its table at every
  // doubling.
  Owned dict(_PyDict_NewPresized(static_cast<Py_ssize_t>(object.size())));
  if (!dict) return nullptr;
  for (const auto& [key, value] : object) {
    Owned py_key(keys.get(key));
    if (!py_key) return nullptr;
    Owned py_value(convert(value, keys));
    if (!py_value || PyDict_SetItem(dict.get(), py_key.get(), py_value.get()) < 0) return nullptr;
  }
  return dict.release();
}

PyObject* scalar_to_py(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::String:
      return string_to_py(value.as_string());
    case Value::Kind::Int:
      return PyLong_FromLongLong(value.as_int());
    case Value::Kind::Float:
      return PyFloat_FromDouble(value.as_float());
    case Value::Kind::Bool:
      return Py_NewRef(value.as_bool() ? Py_True : Py_False);
    case Value::Kind::Secret:
      return PyUnicode_FromString("[SECRET]");
    default:
      return Py_NewRef(Py_None);
  }
}

PyObject* convert(const Value& value, KeyCache& keys) {
  switch (value.kind()) {
    case Value::Kind::Array:
      return array_to_py(value.as_array(), keys);
    case Value::Kind::Object:
      return object_to_py(value.as_object(), keys);
    default:
      return scalar_to_py(value);
  }
}

std::optional<Value> utf8_to_value(PyObject* text) {
  Py_ssize_t length = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text, &length);
  if (utf8 == nullptr) return std::nullopt;
  return Value(std::string(utf8, static_cast<std::size_t>(length)));
}

// What one conversion has learned about the objects it walks.
struct Walk {
  // Whether Python code (an __index__, __float__ or __bool__ method) may
  // have run: it could have changed a dict being walked, which could then
  // hand out a key again.
  bool code_ran = false;
};

std::optional<Value> to_value(PyObject* object, std::size_t depth, Walk& walk);

// Lists are re-measured before each element: converting one may run Python
// code that shrinks the list.
std::optional<Value> list_to_value(PyObject* list, std::size_t depth, Walk& walk) {
  Array array;
  array.reserve(static_cast<std::size_t>(PyList_GET_SIZE(list)));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
    Owned item(PyList_GetItemRef(list, i));
    if (!item) return std::nullopt;
    auto value = to_value(item.get(), depth + 1, walk);
    if (!value) return std::nullopt;
    array.push_back(std::move(*value));
  }
  return Value(std::move(array));
}

std::optional<Value> tuple_to_value(PyObject* tuple, std::size_t depth, Walk& walk) {
  Array array;
  Py_ssize_t size = PyTuple_GET_SIZE(tuple);
  array.reserve(static_cast<std::size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    auto value = to_value(PyTuple_GET_ITEM(tuple, i), depth + 1, walk);
    if (!value) return std::nullopt;
    array.push_back(std::move(*value));
  }
  return Value(std::move(array));
}

std::optional<Value> dict_to_value(PyObject* dict, std::size_t depth, Walk& walk) {
  Object object;
  object.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(dict)));
  bool ok = true;
  // The exact str keys of a dict are distinct texts, so they need no search
  // for an earlier equal key; a str subclass may compare equal to another
  // key, and another thread may change the dict between two entries.
#ifdef Py_GIL_DISABLED
  bool distinct = false;
#else
  bool distinct = true;
#endif
  Py_BEGIN_CRITICAL_SECTION(dict);
  Py_ssize_t pos = 0;
  PyObject* borrowed_key = nullptr;
  PyObject* borrowed_value = nullptr;
  while (PyDict_Next(dict, &pos, &borrowed_key, &borrowed_value)) {
    // Converting a value may run Python code that mutates the dict.
    Owned key(Py_NewRef(borrowed_key));
    Owned item(Py_NewRef(borrowed_value));
    auto key_text = str_argument(key.get(), nullptr);
    if (!key_text) {
      ok = false;
      break;
    }
    distinct = distinct && PyUnicode_CheckExact(key.get()) && !walk.code_ran;
    // The key's UTF-8 stays with the key object, which `key` keeps alive
    // while the value's conversion runs.
    auto value = to_value(item.get(), depth + 1, walk);
    if (!value) {
      ok = false;
      break;
    }
    // A later equal key replaces the value, as a dict of equal keys would;
    // one insertion site keeps the insertion inlined.
    Value* earlier = distinct ? nullptr : object.find_value(*key_text);
    if (earlier != nullptr) {
      *earlier = std::move(*value);
    } else {
      object.append_new(*key_text, std::move(*value));
    }
  }
  Py_END_CRITICAL_SECTION();
  if (!ok) return std::nullopt;
  return Value(std::move(object));
}

// The checks that may call arbitrary __index__ / __float__ methods, in the
// order the conversion defines.
std::optional<Value> number_to_value(PyObject* object, bool& failed, Walk& walk) {
  if (!PyLong_Check(object)) walk.code_ran = true;
  long integer = PyLong_AsLong(object);
  if (!(integer == -1 && PyErr_Occurred())) return Value(static_cast<std::int64_t>(integer));
  if (PyLong_Check(object)) {
    PyErr_SetString(PyExc_ValueError, "integer is outside the i64 range KIRV can represent");
    failed = true;
    return std::nullopt;
  }
  PyErr_Clear();
  double real = PyFloat_AsDouble(object);
  if (!(real == -1.0 && PyErr_Occurred())) return Value(real);
  PyErr_Clear();
  return std::nullopt;
}

std::optional<Value> to_value(PyObject* object, std::size_t depth, Walk& walk) {
  if (depth > MAX_CONVERSION_DEPTH) {
    PyErr_Format(PyExc_ValueError, "value nests deeper than %zu levels, or contains a reference cycle",
                 MAX_CONVERSION_DEPTH);
    return std::nullopt;
  }
  // Exact built-in types first: for them the ordered checks below are
  // settled in advance, and skipping them avoids raising and clearing a
  // TypeError per string.
  if (PyUnicode_CheckExact(object)) return utf8_to_value(object);
  if (PyDict_CheckExact(object)) return dict_to_value(object, depth, walk);
  if (PyList_CheckExact(object)) return list_to_value(object, depth, walk);
  if (PyFloat_CheckExact(object)) return Value(PyFloat_AS_DOUBLE(object));

  if (object == Py_None) return Value(Null{});
  if (PyBool_Check(object)) return Value(object == Py_True);
  if (is_numpy_bool(object)) {
    walk.code_ran = true;
    int truth = PyObject_IsTrue(object);
    if (truth < 0) return std::nullopt;
    return Value(truth == 1);
  }
  bool failed = false;
  if (auto number = number_to_value(object, failed, walk)) return number;
  if (failed) return std::nullopt;
  if (PyUnicode_Check(object)) return utf8_to_value(object);
  if (PyList_Check(object)) return list_to_value(object, depth, walk);
  if (PyTuple_Check(object)) return tuple_to_value(object, depth, walk);
  if (PyDict_Check(object)) return dict_to_value(object, depth, walk);

  Owned type_name(PyType_GetName(Py_TYPE(object)));
  const char* name = type_name ? PyUnicode_AsUTF8(type_name.get()) : nullptr;
  PyErr_Clear();
  PyErr_Format(PyExc_TypeError,
               "cannot convert %s to a KIRV value; pass a str, int, float, bool, None, list, tuple or dict",
               name ? name : Py_TYPE(object)->tp_name);
  return std::nullopt;
}

}  // namespace

PyObject* value_to_py(const Value& value) {
  // The key cache is only worth its setup for containers.
  if (!value.is_object() && !value.is_array()) return scalar_to_py(value);
  KeyCache keys;
  return convert(value, keys);
}

std::optional<Value> py_to_value_at(PyObject* object, std::size_t depth) {
  Walk walk;
  return to_value(object, depth, walk);
}

namespace {

// Pickles as the built-in kind it derives from, with errno, text and
// filename, so that the error can cross to another process.
PyObject* reduce_to_base(PyObject* self, PyObject*) {
  Owned args(PyObject_GetAttrString(self, "args"));
  Owned error_number(PyObject_GetAttrString(self, "errno"));
  Owned filename(PyObject_GetAttrString(self, "filename"));
  if (!args || !error_number || !filename) return nullptr;
  PyObject* text =
      PyTuple_Check(args.get()) && PyTuple_GET_SIZE(args.get()) == 1 ? PyTuple_GET_ITEM(args.get(), 0) : Py_None;
  return Py_BuildValue("(O(OOO))", reinterpret_cast<PyObject*>(Py_TYPE(self)->tp_base), error_number.get(), text,
                       filename.get());
}

PyMethodDef reduce_method = {"__reduce__", reduce_to_base, METH_NOARGS, nullptr};

// OSError's own __str__ turns into "[Errno n] text: 'name'" once filename is
// set; this subclass of `base`, named like it, keeps the text as it is.
Owned keeping_text(PyObject* base) {
  Owned str(PyObject_GetAttrString(PyExc_BaseException, "__str__"));
  if (!str) return Owned();
  Owned dict(Py_BuildValue("{sO}", "__str__", str.get()));
  if (!dict) return Owned();
  std::string name = std::string("builtins.") + reinterpret_cast<PyTypeObject*>(base)->tp_name;
  Owned subclass(PyErr_NewException(name.c_str(), base, dict.get()));
  if (!subclass) return Owned();
  Owned reduce(PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(subclass.get()), &reduce_method));
  if (!reduce || PyObject_SetAttrString(subclass.get(), "__reduce__", reduce.get()) < 0) return Owned();
  return subclass;
}

// Sets the exception; errno alone leaves the text as it is.
void set_os_exception(PyObject* base, const Failure& failure, std::optional<std::string_view> filename) {
  Owned subclass = filename ? keeping_text(base) : Owned(Py_NewRef(base));
  if (!subclass) return;
  Owned exception(PyObject_CallFunction(subclass.get(), "s#", failure.message.data(),
                                        static_cast<Py_ssize_t>(failure.message.size())));
  if (!exception) return;
  if (failure.os_error != 0) {
    Owned error_number(PyLong_FromLong(failure.os_error));
    if (!error_number || PyObject_SetAttrString(exception.get(), "errno", error_number.get()) < 0) return;
  }
  if (filename) {
    Owned name(PyUnicode_DecodeFSDefaultAndSize(filename->data(), static_cast<Py_ssize_t>(filename->size())));
    if (!name || PyObject_SetAttrString(exception.get(), "filename", name.get()) < 0) return;
  }
  PyErr_SetObject(subclass.get(), exception.get());
}

}  // namespace

PyObject* raise_os_failure(const Failure& failure, std::optional<std::string_view> filename) {
  PyObject* type = PyExc_OSError;
  switch (failure.os_error) {
    case ENOENT:
      type = PyExc_FileNotFoundError;
      break;
    case EACCES:
    case EPERM:
      type = PyExc_PermissionError;
      break;
    case EISDIR:
      type = PyExc_IsADirectoryError;
      break;
    case ENOTDIR:
      type = PyExc_NotADirectoryError;
      break;
    case EEXIST:
      type = PyExc_FileExistsError;
      break;
    default:
      break;
  }
  set_os_exception(type, failure, filename);
  return nullptr;
}

PyObject* raise_value_failure(const Failure& failure) {
  PyErr_SetString(PyExc_ValueError, failure.message.c_str());
  return nullptr;
}

}  // namespace kirv::py
