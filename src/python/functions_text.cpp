// Reading KIRV text into dicts and writing Python values back as KIRV text.
#include <array>
#include <string>

#include "args.hpp"
#include "checked_text.hpp"
#include "convert.hpp"
#include "functions.hpp"
#include "kirv/io.hpp"
#include "kirv/text.hpp"
#include "py_tree.hpp"
#include "reader_call.hpp"

namespace kirv::py {
namespace {

// Names for stringify: obj is argv[0], strict argv[1].
constexpr std::array<const char*, 2> OBJ_STRICT{"obj", "strict"};
constexpr std::array<const char*, 2> FILE_PATH_STRICT{"file_path", "strict"};
// Names for save: file_path is argv[0], obj argv[1] and strict argv[2].
constexpr std::array<const char*, 3> FILE_PATH_OBJ_STRICT{"file_path", "obj", "strict"};
// Names for to_prompt_block: label is argv[1], left nullptr when it is not given.
constexpr std::array<const char*, 2> TEXT_LABEL{"text", "label"};

}  // namespace

PyObject* parse(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_text_call("parse", "text", args, nargs, kwnames);
  if (!call) return nullptr;
  LossReport losses;
  PyObject* dict = parse_to_py(call->text, losses);
  return with_losses(module, "parse", dict, losses, call->strict);
}

// Reads the whole file into memory, then follows the same path as parse. Arguments are checked
// before the read, and a read failure is raised with the path.
PyObject* load(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[2];
  if (!bind_arguments({"load", FILE_PATH_STRICT, 1, 1}, args, nargs, kwnames, argv)) return nullptr;
  auto path = path_argument(argv[0], "file_path");
  if (!path) return nullptr;
  auto strict = strict_argument(argv[1]);
  if (!strict) return nullptr;
  auto contents = read_text_file(*path);
  if (!contents) return raise_os_failure(contents.error(), *path);
  LossReport losses;
  PyObject* dict = parse_to_py(contents.value(), losses);
  return with_losses(module, "load", dict, losses, *strict);
}

// strict is bound before the object is converted because checked_py_text takes it. A failed
// conversion returns nullopt with the exception already set.
PyObject* stringify(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[2];
  if (!bind_arguments({"stringify", OBJ_STRICT, 1, 1}, args, nargs, kwnames, argv)) return nullptr;
  auto strict = strict_argument(argv[1]);
  if (!strict) return nullptr;
  auto text = checked_py_text(module, "stringify", argv[0], *strict);
  if (!text) return nullptr;
  return string_to_py(*text);
}

PyObject* save(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[3];
  if (!bind_arguments({"save", FILE_PATH_OBJ_STRICT, 2, 2}, args, nargs, kwnames, argv)) return nullptr;
  auto path = path_argument(argv[0], "file_path");
  if (!path) return nullptr;
  auto strict = strict_argument(argv[2]);
  if (!strict) return nullptr;
  // Everything that can fail before the file is touched has failed by now.
  auto text = checked_py_text(module, "save", argv[1], *strict);
  if (!text) return nullptr;
  // strict chooses replace_file_atomically, otherwise write_text_file. Both results are handled
  // the same way: a failure raises with the path.
  auto written = *strict ? replace_file_atomically(*path, *text) : write_text_file(*path, *text);
  if (!written) return raise_os_failure(written.error(), *path);
  Py_RETURN_NONE;
}

// Takes no module and no strict argument; no loss report is involved.
PyObject* to_prompt_block(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[2];
  if (!bind_arguments({"to_prompt_block", TEXT_LABEL, 1}, args, nargs, kwnames, argv)) return nullptr;
  auto text = str_argument(argv[0], "text");
  if (!text) return nullptr;
  // Used when label is omitted. A given label must pass str_argument.
  std::string_view label = DEFAULT_PROMPT_LABEL;
  if (argv[1] != nullptr) {
    auto given = str_argument(argv[1], "label");
    if (!given) return nullptr;
    label = *given;
  }
  return string_to_py(kirv::to_prompt_block(*text, label));
}

}  // namespace kirv::py
