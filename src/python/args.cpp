/*
 * Binds fast-call arguments (a value array plus a tuple of keyword names) to a fixed list of
 * parameter names, and converts the bound objects, raising TypeErrors worded as CPython words
 * them. bind_arguments first rejects surplus positionals, copies the positionals into out, places
 * each keyword into the slot of its name, and finally checks the required slots. The converters
 * then check one bound object each. All of them report failure as false or an empty optional with
 * an exception set, and returned views borrow the argument's own buffer.
 */
#include "args.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "owned.hpp"

namespace kirv::py {
namespace {

std::string function_label(const Parameters& params) { return std::string(params.function) + "()"; }

// 'a' / 'a' and 'b' / 'a', 'b' and 'c'
std::string quoted_list(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // For {a, b, c}: i=1 adds ", " and i=2 adds " and ", giving 'a', 'b' and 'c'.
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += '\'';
    text += names[i];
    text += '\'';
  }
  return text;
}

bool raise_too_many_positional(const Parameters& params, Py_ssize_t given) {
  std::string text = function_label(params) + " takes ";
  std::size_t max = params.positional;
  // With required 2 and positional 2 the text reads "takes 2 positional arguments"; with required
  // 1 and positional 3 it reads "takes from 1 to 3".
  if (params.required == max) {
    text += std::to_string(max);
  } else {
    text += "from " + std::to_string(params.required) + " to " + std::to_string(max);
  }
  text += " positional arguments but " + std::to_string(given) + (given == 1 ? " was" : " were") + " given";
  PyErr_SetString(PyExc_TypeError, text.c_str());
  return false;
}

bool raise_missing(const Parameters& params, PyObject** out) {
  std::vector<std::string_view> missing;
  // Only the first `required` slots are checked; for a missing text this gives "f() missing 1
  // required positional argument: 'text'".
  for (std::size_t i = 0; i < params.required; ++i) {
    if (out[i] == nullptr) missing.push_back(params.names[i]);
  }
  // Returning true here makes this the success result of bind_arguments as well.
  if (missing.empty()) return true;
  std::string text = function_label(params) + " missing " + std::to_string(missing.size()) +
                     " required positional argument" + (missing.size() == 1 ? ": " : "s: ") + quoted_list(missing);
  PyErr_SetString(PyExc_TypeError, text.c_str());
  return false;
}

}  // namespace

bool bind_arguments(const Parameters& params, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** out) {
  const std::size_t count = params.names.size();
  // Checked before out is written, so a too-long call touches no slot.
  if (static_cast<std::size_t>(nargs) > params.positional) return raise_too_many_positional(params, nargs);
  // Every slot is set, so a slot not filled stays nullptr, which raise_missing and the converters
  // read as not given.
  for (std::size_t i = 0; i < count; ++i) out[i] = i < static_cast<std::size_t>(nargs) ? args[i] : nullptr;

  Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* kwname = PyTuple_GET_ITEM(kwnames, k);
    Py_ssize_t length = 0;
    const char* name = PyUnicode_AsUTF8AndSize(kwname, &length);
    if (name == nullptr) return false;
    std::string_view wanted(name, static_cast<std::size_t>(length));
    // count serves as the not-found mark until a name matches.
    std::size_t slot = count;
    for (std::size_t i = 0; i < count; ++i) {
      if (wanted == params.names[i]) slot = i;
    }
    if (slot == count) {
      std::string text = function_label(params) + " got an unexpected keyword argument '" + std::string(wanted) + "'";
      PyErr_SetString(PyExc_TypeError, text.c_str());
      return false;
    }
    // The slot was already filled by a positional or by an earlier keyword.
    if (out[slot] != nullptr) {
      std::string text = function_label(params) + " got multiple values for argument '" + std::string(wanted) + "'";
      PyErr_SetString(PyExc_TypeError, text.c_str());
      return false;
    }
    // Keyword values follow the positionals in args, so the k-th keyword's value sits at nargs +
    // k.
    out[slot] = args[nargs + k];
  }
  return raise_missing(params, out);
}

void raise_type_mismatch(PyObject* object, const char* expected, const char* name) {
  std::string text = name ? std::string("argument '") + name + "': " : std::string();
  if (object == Py_None) {
    text += "'None' is not an instance of '";
  } else {
    // PyType_GetName returns a new reference; if it or the UTF-8 lookup fails, tp_name is used
    // instead.
    PyObject* type_name = PyType_GetName(Py_TYPE(object));
    const char* utf8 = type_name ? PyUnicode_AsUTF8(type_name) : nullptr;
    text += '\'';
    text += utf8 ? utf8 : Py_TYPE(object)->tp_name;
    text += "' object is not an instance of '";
    Py_XDECREF(type_name);
  }
  text += expected;
  text += '\'';
  // Drops any error left by the name lookup so that only the TypeError remains.
  PyErr_Clear();
  PyErr_SetString(PyExc_TypeError, text.c_str());
}

std::optional<std::string_view> str_argument(PyObject* object, const char* name) {
  if (!PyUnicode_Check(object)) {
    raise_type_mismatch(object, "str", name);
    return std::nullopt;
  }
  Py_ssize_t length = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(object, &length);
  // A str that cannot be encoded as UTF-8, such as one with a lone surrogate, leaves that encoding
  // error set.
  if (utf8 == nullptr) return std::nullopt;
  return std::string_view(utf8, static_cast<std::size_t>(length));
}

std::optional<bool> exact_bool_argument(PyObject* object, const char* name) {
  if (object == nullptr) return false;
  if (!PyBool_Check(object)) {
    raise_type_mismatch(object, "bool", name);
    return std::nullopt;
  }
  return object == Py_True;
}

std::optional<std::string_view> bind_single_str(const char* function, const char* name, PyObject* const* args,
                                                Py_ssize_t nargs, PyObject* kwnames) {
  const char* const names[] = {name};
  PyObject* argv[1];
  if (!bind_arguments({function, names, 1}, args, nargs, kwnames, argv)) return std::nullopt;
  return str_argument(argv[0], name);
}

std::optional<std::string> path_argument(PyObject* object, const char* name) {
  // Only objects with __fspath__ go through os.fspath: a bytes path stays
  // refused, as it always was.
  if (PyUnicode_Check(object) || !PyObject_HasAttrString(object, "__fspath__")) {
    auto text = str_argument(object, name);
    if (!text) return std::nullopt;
    return std::string(*text);
  }
  // PyOS_FSPath calls __fspath__ and accepts only a str or bytes result, raising TypeError
  // otherwise.
  Owned path(PyOS_FSPath(object));
  if (!path) return std::nullopt;
  // A bytes path is kept byte for byte, without decoding.
  if (PyBytes_Check(path.get())) {
    return std::string(PyBytes_AS_STRING(path.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(path.get())));
  }
  auto text = str_argument(path.get(), name);
  if (!text) return std::nullopt;
  return std::string(*text);
}

bool is_numpy_bool(PyObject* object) {
  const char* name = Py_TYPE(object)->tp_name;
  // Either type name counts as a NumPy boolean.
  return std::strcmp(name, "numpy.bool") == 0 || std::strcmp(name, "numpy.bool_") == 0;
}

std::optional<bool> bool_argument(PyObject* object, const char* name, bool absent) {
  if (object == nullptr) return absent;
  if (PyBool_Check(object)) return object == Py_True;
  if (!is_numpy_bool(object)) {
    raise_type_mismatch(object, "bool", name);
    return std::nullopt;
  }
  // PyObject_IsTrue returns -1 with an error set, which becomes the empty result.
  int truth = PyObject_IsTrue(object);
  if (truth < 0) return std::nullopt;
  return truth == 1;
}

std::optional<std::string_view> bytes_argument(PyObject* object, const char* name) {
  if (!PyBytes_Check(object)) {
    raise_type_mismatch(object, "bytes", name);
    return std::nullopt;
  }
  // The view points into the bytes object's own buffer.
  return std::string_view(PyBytes_AS_STRING(object), static_cast<std::size_t>(PyBytes_GET_SIZE(object)));
}

}  // namespace kirv::py
