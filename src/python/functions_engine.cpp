// Resolving !active documents: the text and file entry points.
#include <array>
#include <string>

#include "active_call.hpp"
#include "args.hpp"
#include "convert.hpp"
#include "functions.hpp"
#include "kirv/engine.hpp"
#include "kirv/io.hpp"
#include "kirv/json.hpp"
#include "kirv/parser.hpp"
#include "py_tree.hpp"
#include "reader_call.hpp"

namespace kirv::py {
namespace {

// Names for load_active: file_path is argv[0], base_path argv[1] and strict argv[2].
constexpr std::array<const char*, 3> FILE_PATH_BASE_STRICT{"file_path", "base_path", "strict"};

// Text that may_be_active rules out takes the plain parse straight into a dict. Other text is
// resolved into a Value tree and then converted. Both paths end in with_losses, so the caller sees
// the same loss handling either way.
PyObject* resolved_to_py(PyObject* module, const char* function, std::string_view text, const Options& options,
                         bool strict) {
  LossReport losses;
  PyObject* dict = nullptr;
  if (!may_be_active(text)) {
    dict = parse_to_py(text, losses);
  } else {
    ParseResult document = parse_resolved(text, options);
    // Only the report is kept from the resolved document beside its root, so it is moved out.
    losses = std::move(document.losses);
    dict = value_to_py(document.root);
  }
  return with_losses(module, function, dict, losses, strict);
}

}  // namespace

PyObject* parse_active(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_active_call("parse_active", args, nargs, kwnames);
  if (!call) return nullptr;
  return resolved_to_py(module, "parse_active", call->text, call->options, call->strict);
}

// Follows the same two paths as resolved_to_py, but produces JSON text instead of a dict.
PyObject* parse_active_to_json(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_active_call("parse_active_to_json", args, nargs, kwnames);
  if (!call) return nullptr;
  LossReport losses;
  std::string json;
  if (!may_be_active(call->text)) {
    json = kirv_text_to_json(call->text, &losses);
  } else {
    ParseResult document = parse_resolved(call->text, call->options);
    losses = std::move(document.losses);
    json = to_json(document.root);
  }
  return with_losses(module, "parse_active_to_json", string_to_py(json), losses, call->strict);
}

PyObject* load_active(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[3];
  if (!bind_arguments({"load_active", FILE_PATH_BASE_STRICT, 1, 2}, args, nargs, kwnames, argv)) return nullptr;
  auto path = path_argument(argv[0], "file_path");
  if (!path) return nullptr;
  Options options;
  if (!bind_base_path(argv[1], options)) return nullptr;
  // With base_path absent or None, references resolve from the file's own directory.
  // bind_base_path runs first, so a base path of the wrong type still fails.
  if (argv[1] == nullptr || argv[1] == Py_None) options.base_path = document_directory(*path);
  auto strict = strict_argument(argv[2]);
  if (!strict) return nullptr;
  // The file is read only after every argument has been checked. A read failure is raised together
  // with the path.
  auto contents = read_text_file(*path);
  if (!contents) return raise_os_failure(contents.error(), *path);
  return resolved_to_py(module, "load_active", contents.value(), options, *strict);
}

}  // namespace kirv::py
