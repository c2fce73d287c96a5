// Canonical formatting, structural diff and tool-mode reshaping.
#include <array>

#include "active_call.hpp"
#include "args.hpp"
#include "convert.hpp"
#include "functions.hpp"
#include "kirv/diff.hpp"
#include "kirv/format.hpp"
#include "kirv/json.hpp"
#include "kirv/kirv.hpp"
#include "kirv/parser.hpp"
#include "kirv/tool.hpp"
#include "reader_call.hpp"

namespace kirv::py {
namespace {

// Names for diff: a is argv[0], b argv[1] and strict argv[2].
constexpr std::array<const char*, 3> A_B_STRICT{"a", "b", "strict"};
// Names for diff_json, which takes KIRV text instead of dicts.
constexpr std::array<const char*, 3> TEXT_A_B_STRICT{"text_a", "text_b", "strict"};

// Anything but a dict compares as an empty document.
std::optional<Object> py_to_document(PyObject* object, const char* name, LossReport& losses) {
  // A value that cannot be converted fails with the exception set. A value that converts but is
  // not a dict is not an error: it becomes an empty Object, and a loss is noted under the
  // argument's name.
  auto value = py_to_value_at(object, 0);
  if (!value) return std::nullopt;
  if (Object* map = value->if_object()) return std::move(*map);
  // The loss carries an empty location, so its message must name the argument itself, for example
  // "argument 'b' is no dict".
  losses.note(Loss{{}, 0, std::string("argument '") + name + "' is no dict: compared as an empty document"});
  return Object{};
}

// The tool-mode result, with the losses of parsing and reshaping gathered in one report, plus the
// strict flag for with_losses.
struct Reshaped {
  Value value;
  LossReport losses;
  bool strict;
};

// The parse losses are moved into out first, so that reshape_tool_output appends its own to the
// same report.
std::optional<Reshaped> reshaped(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_active_call(function, args, nargs, kwnames);
  if (!call) return std::nullopt;
  ParseResult document = parse_resolved(call->text, call->options);
  Reshaped out{{}, std::move(document.losses), call->strict};
  out.value = reshape_tool_output(document.root, document.schema, &out.losses);
  return out;
}

// A document read for a diff, its losses named after its argument.
std::vector<Object::Entry> diffed_top_level(std::string_view text, const char* name, LossReport& losses) {
  // Each document's losses are relocated under its argument name before merging. This keeps a
  // problem in text_a apart from the same problem in text_b in the shared report.
  TopLevel document = parse_top_level(text, ParseMode::Document);
  losses.merge(located(document.losses, name));
  return std::move(document.entries);
}

}  // namespace

// Tool-mode reshaping, returned as Python values.
PyObject* parse_tool(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto out = reshaped("parse_tool", args, nargs, kwnames);
  if (!out) return nullptr;
  return with_losses(module, "parse_tool", value_to_py(out->value), out->losses, out->strict);
}

// The same reshaping as parse_tool, returned as canonical JSON text.
PyObject* parse_tool_to_json(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto out = reshaped("parse_tool_to_json", args, nargs, kwnames);
  if (!out) return nullptr;
  return with_losses(module, "parse_tool_to_json", string_to_py(to_json(out->value)), out->losses, out->strict);
}

// Formatting has no failure path here; whatever it drops is collected in losses.
PyObject* format(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_text_call("format", "text", args, nargs, kwnames);
  if (!call) return nullptr;
  LossReport losses;
  PyObject* text = string_to_py(format_kirv(call->text, &losses));
  return with_losses(module, "format", text, losses, call->strict);
}

// strict is bound before either document is converted. Both documents note their losses in one
// report, so a non-dict a and a non-dict b give two losses.
PyObject* diff(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[3];
  if (!bind_arguments({"diff", A_B_STRICT, 2, 2}, args, nargs, kwnames, argv)) return nullptr;
  auto strict = strict_argument(argv[2]);
  if (!strict) return nullptr;
  LossReport losses;
  auto first = py_to_document(argv[0], "a", losses);
  if (!first) return nullptr;
  auto second = py_to_document(argv[1], "b", losses);
  if (!second) return nullptr;
  // Both documents are moved into Kirv::diff. The result becomes a Value and then Python objects
  // before losses are reported.
  return with_losses(module, "diff", value_to_py(diff_to_value(Kirv::diff(std::move(*first), std::move(*second)))),
                     losses, *strict);
}

PyObject* diff_json(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[3];
  if (!bind_arguments({"diff_json", TEXT_A_B_STRICT, 2, 2}, args, nargs, kwnames, argv)) return nullptr;
  auto text_a = str_argument(argv[0], "text_a");
  if (!text_a) return nullptr;
  auto text_b = str_argument(argv[1], "text_b");
  if (!text_b) return nullptr;
  auto strict = strict_argument(argv[2]);
  if (!strict) return nullptr;
  LossReport losses;
  std::string json;
  {
    const std::vector<Object::Entry> first = diffed_top_level(*text_a, "text_a", losses);
    const std::vector<Object::Entry> second = diffed_top_level(*text_b, "text_b", losses);
    // diff_to_json reads both entry lists. Only the JSON string outlives this block.
    json = diff_to_json(first, second);
  }  // the documents go before the text is copied out
  return with_losses(module, "diff_json", string_to_py(json), losses, *strict);
}

}  // namespace kirv::py
