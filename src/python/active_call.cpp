/*
 * Turns the Python arguments of the functions that resolve active documents into an ActiveCall.
 * bind_active_call binds the four parameters by position or keyword, then reads text as a str
 * view, copies each env entry into options.env, turns base_path into a path string and reads
 * strict. Every helper reports failure as false or an empty optional with a Python exception
 * already set, so callers only return. The text view borrows the str argument's UTF-8 buffer and
 * is valid only while that object lives.
 */
#include "active_call.hpp"

#include <array>
#include <string>
#include <utility>

#include "args.hpp"
#include "kirv/engine.hpp"
#include "kirv/parser.hpp"
#include "owned.hpp"
#include "reader_call.hpp"

namespace kirv::py {
namespace {

// Positional order of the parameters; with required 1 and positional 3 below, only text is
// required and strict can be passed only by keyword.
constexpr std::array<const char*, 4> TEXT_ENV_BASE_STRICT{"text", "env", "base_path", "strict"};

// Key and value must both be str, and either error names 'env'; the value is copied into a
// std::string.
bool add_variable(PyObject* key, PyObject* value, Options& options) {
  auto name = str_argument(key, "env");
  if (!name) return false;
  auto text = str_argument(value, "env");
  if (!text) return false;
  options.env->set(*name, std::string(*text));
  return true;
}

// collections.abc.Mapping: os.environ and other mappings that are not dicts.
int is_mapping(PyObject* object) {
  // The module and attribute are looked up on every call; -1 keeps their error set, otherwise the
  // result is isinstance's 1, 0 or -1.
  Owned abc(PyImport_ImportModule("collections.abc"));
  if (!abc) return -1;
  Owned mapping(PyObject_GetAttrString(abc.get(), "Mapping"));
  if (!mapping) return -1;
  return PyObject_IsInstance(object, mapping.get());
}

bool bind_mapping_env(PyObject* env, Options& options) {
  Owned items(PyMapping_Items(env));
  if (!items) return false;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
    PyObject* item = PyList_GET_ITEM(items.get(), i);
    // items() of a user mapping may yield anything, so each element is checked before its two
    // parts are read unchecked.
    if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) {
      PyErr_SetString(PyExc_TypeError, "argument 'env': items() must give (key, value) pairs");
      return false;
    }
    if (!add_variable(PyTuple_GET_ITEM(item, 0), PyTuple_GET_ITEM(item, 1), options)) return false;
  }
  return true;
}

bool bind_env(PyObject* env, Options& options) {
  // Absent or None leaves options.env disengaged, while an empty dict engages an empty env.
  if (env == nullptr || env == Py_None) return true;
  if (PyDict_Check(env)) {
    options.env.emplace();
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(env, &pos, &key, &value)) {
      if (!add_variable(key, value, options)) return false;
    }
    return true;
  }
  int mapping = is_mapping(env);
  if (mapping < 0) return false;
  // Neither a dict nor a Mapping: the TypeError names 'dict' as the expected type.
  if (mapping == 0) {
    raise_type_mismatch(env, "dict", "env");
    return false;
  }
  options.env.emplace();
  return bind_mapping_env(env, options);
}

}  // namespace

bool bind_base_path(PyObject* base_path, Options& options) {
  if (base_path == nullptr || base_path == Py_None) return true;
  auto path = path_argument(base_path, "base_path");
  if (!path) return false;
  options.base_path = std::move(*path);
  return true;
}

std::optional<ActiveCall> bind_active_call(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames) {
  PyObject* argv[4];
  if (!bind_arguments({function, TEXT_ENV_BASE_STRICT, 1, 3}, args, nargs, kwnames, argv)) return std::nullopt;
  auto text = str_argument(argv[0], "text");
  if (!text) return std::nullopt;
  ActiveCall call{*text, {}};
  if (!bind_env(argv[1], call.options) || !bind_base_path(argv[2], call.options)) return std::nullopt;
  auto strict = strict_argument(argv[3]);
  if (!strict) return std::nullopt;
  call.strict = *strict;
  return call;
}

ParseResult parse_resolved(std::string_view text, const Options& options) {
  // resolve works on the parsed document in place, so the returned result is the resolved one.
  ParseResult document = parse_with(text, ParseMode::Document);
  resolve(document, options);
  return document;
}

}  // namespace kirv::py
