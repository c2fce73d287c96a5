// JSON at the module boundary: KIRV documents out as canonical JSON, JSON
// text in as KIRV text.
#include <string>

#include "args.hpp"
#include "convert.hpp"
#include "functions.hpp"
#include "kirv/json.hpp"
#include "kirv/parser.hpp"
#include "kirv/text.hpp"
#include "reader_call.hpp"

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

PyObject* parse_to_json(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_text_call("parse_to_json", "text", args, nargs, kwnames);
  if (!call) return nullptr;
  LossReport losses;
  PyObject* json = string_to_py(kirv_text_to_json(call->text, &losses));
  return with_losses(module, "parse_to_json", json, losses, call->strict);
}

PyObject* stringify_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return json_to_kirv("stringify_json", args, nargs, kwnames);
}

PyObject* from_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return json_to_kirv("from_json", args, nargs, kwnames);
}

}  // namespace kirv::py
