// Canonical formatting, structural diff and tool-mode reshaping.
#include <array>

#include "active_call.hpp"
#include "args.hpp"
#include "convert.hpp"
#include "functions.hpp"
#include "kirv/diff.hpp"
#include "kirv/format.hpp"
#include "kirv/json.hpp"
#include "kirv/tool.hpp"

namespace kirv::py {
namespace {

constexpr std::array<const char*, 2> A_B{"a", "b"};
constexpr std::array<const char*, 2> TEXT_A_B{"text_a", "text_b"};

// Anything but a dict compares as an empty document.
std::optional<Object> py_to_document(PyObject* object) {
  auto value = py_to_value_at(object, 0);
  if (!value) return std::nullopt;
  if (Object* map = value->if_object()) return std::move(*map);
  return Object{};
}

std::optional<Value> reshaped(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_active_call(function, args, nargs, kwnames);
  if (!call) return std::nullopt;
  ParseResult document = parse_resolved(call->text, call->options);
  return reshape_tool_output(document.root, document.schema);
}

}  // namespace

PyObject* parse_tool(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto value = reshaped("parse_tool", args, nargs, kwnames);
  return value ? value_to_py(*value) : nullptr;
}

PyObject* parse_tool_to_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto value = reshaped("parse_tool_to_json", args, nargs, kwnames);
  return value ? string_to_py(to_json(*value)) : nullptr;
}

PyObject* format(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto text = bind_single_str("format", "text", args, nargs, kwnames);
  if (!text) return nullptr;
  return string_to_py(format_kirv(*text));
}

PyObject* diff(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[2];
  if (!bind_arguments({"diff", A_B, 2}, args, nargs, kwnames, argv)) return nullptr;
  auto first = py_to_document(argv[0]);
  if (!first) return nullptr;
  auto second = py_to_document(argv[1]);
  if (!second) return nullptr;
  return value_to_py(diff_to_value(Kirv::diff(*first, *second)));
}

PyObject* diff_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[2];
  if (!bind_arguments({"diff_json", TEXT_A_B, 2}, args, nargs, kwnames, argv)) return nullptr;
  auto text_a = str_argument(argv[0], "text_a");
  if (!text_a) return nullptr;
  auto text_b = str_argument(argv[1], "text_b");
  if (!text_b) return nullptr;
  return string_to_py(to_json(diff_to_value(Kirv::diff(Kirv::parse(*text_a), Kirv::parse(*text_b)))));
}

}  // namespace kirv::py
