// JSON at the module boundary: KIRV documents out as canonical JSON, JSON
// text in as KIRV text.
#include <string>

#include "args.hpp"
#include "convert.hpp"
#include "functions.hpp"
#include "kirv/json.hpp"
#include "kirv/parser.hpp"
#include "kirv/text.hpp"

namespace kirv::py {
namespace {

// from_json and stringify_json are one operation under two names.
PyObject* json_to_kirv(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto text = bind_single_str(function, "json_text", args, nargs, kwnames);
  if (!text) return nullptr;
  auto value = read_json(*text);
  if (!value) return raise_value_failure(value.failure());
  return string_to_py(serialize(value.value(), 0));
}

}  // namespace

PyObject* parse_to_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto text = bind_single_str("parse_to_json", "text", args, nargs, kwnames);
  if (!text) return nullptr;
  return string_to_py(kirv_text_to_json(*text));
}

PyObject* stringify_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return json_to_kirv("stringify_json", args, nargs, kwnames);
}

PyObject* from_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return json_to_kirv("from_json", args, nargs, kwnames);
}

}  // namespace kirv::py
