// JSON at the module boundary: KIRV documents out as canonical JSON, JSON
// text in as KIRV text.
#include <array>
#include <string>

#include "args.hpp"
#include "convert.hpp"
#include "functions.hpp"
#include "kirv/json.hpp"
#include "kirv/parser.hpp"
#include "kirv/text.hpp"
#include "loss.hpp"
#include "reader_call.hpp"

namespace kirv::py {
namespace {

// Names for json_to_kirv: json_text is argv[0], strict argv[1].
constexpr std::array<const char*, 2> JSON_TEXT_STRICT{"json_text", "strict"};

// from_json and stringify_json are one operation under two names.
PyObject* json_to_kirv(PyObject* module, const char* function, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  PyObject* argv[2];
  if (!bind_arguments({function, JSON_TEXT_STRICT, 1, 1}, args, nargs, kwnames, argv)) return nullptr;
  auto json_text = str_argument(argv[0], "json_text");
  if (!json_text) return nullptr;
  auto strict = strict_argument(argv[1]);
  if (!strict) return nullptr;
  // strict is given to the conversion itself as well as to report_loss. A conversion error raises
  // before any loss is reported.
  auto written = json_to_kirv_text(*json_text, *strict);
  if (!written) return raise_value_failure(written.error());
  // Losses are reported before the str is built, so a strict failure returns nothing at all. There
  // is no object to wrap, as with_losses would need.
  if (!report_loss(module, function, written->losses, *strict)) return nullptr;
  return string_to_py(written->text);
}

}  // namespace

// Converting text to JSON has no failure path here; what does not carry over is collected in
// losses.
PyObject* parse_to_json(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_text_call("parse_to_json", "text", args, nargs, kwnames);
  if (!call) return nullptr;
  LossReport losses;
  PyObject* json = string_to_py(kirv_text_to_json(call->text, &losses));
  return with_losses(module, "parse_to_json", json, losses, call->strict);
}

PyObject* stringify_json(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The function name is passed through so that errors and warnings name the function the caller
  // used.
  return json_to_kirv(module, "stringify_json", args, nargs, kwnames);
}

PyObject* from_json(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return json_to_kirv(module, "from_json", args, nargs, kwnames);
}

}  // namespace kirv::py
