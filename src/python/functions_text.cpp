// Reading KIRV text into dicts and writing Python values back as KIRV text.
#include <array>
#include <string>

#include "args.hpp"
#include "convert.hpp"
#include "functions.hpp"
#include "kirv/io.hpp"
#include "kirv/text.hpp"
#include "py_tree.hpp"
#include "reader_call.hpp"

namespace kirv::py {
namespace {

constexpr std::array<const char*, 1> OBJ{"obj"};
constexpr std::array<const char*, 2> FILE_PATH_OBJ{"file_path", "obj"};
constexpr std::array<const char*, 2> FILE_PATH_STRICT{"file_path", "strict"};
constexpr std::array<const char*, 2> TEXT_LABEL{"text", "label"};

}  // namespace

PyObject* parse(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_text_call("parse", "text", args, nargs, kwnames);
  if (!call) return nullptr;
  LossReport losses;
  PyObject* dict = parse_to_py(call->text, losses);
  return with_losses(module, "parse", dict, losses, call->strict);
}

PyObject* load(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[2];
  if (!bind_arguments({"load", FILE_PATH_STRICT, 1, 1}, args, nargs, kwnames, argv)) return nullptr;
  auto path = path_argument(argv[0], "file_path");
  if (!path) return nullptr;
  auto strict = strict_argument(argv[1]);
  if (!strict) return nullptr;
  auto contents = read_text_file(*path);
  if (!contents) return raise_os_failure(contents.failure(), *path);
  LossReport losses;
  PyObject* dict = parse_to_py(contents.value(), losses);
  return with_losses(module, "load", dict, losses, *strict);
}

PyObject* stringify(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[1];
  if (!bind_arguments({"stringify", OBJ, 1}, args, nargs, kwnames, argv)) return nullptr;
  auto value = py_to_value_at(argv[0], 0);
  if (!value) return nullptr;
  return string_to_py(serialize(*value, 0));
}

PyObject* save(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[2];
  if (!bind_arguments({"save", FILE_PATH_OBJ, 2}, args, nargs, kwnames, argv)) return nullptr;
  auto path = path_argument(argv[0], "file_path");
  if (!path) return nullptr;
  auto value = py_to_value_at(argv[1], 0);
  if (!value) return nullptr;
  auto written = write_text_file(*path, serialize(*value, 0));
  if (!written) return raise_os_failure(written.failure(), *path);
  Py_RETURN_NONE;
}

PyObject* to_prompt_block(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[2];
  if (!bind_arguments({"to_prompt_block", TEXT_LABEL, 1}, args, nargs, kwnames, argv)) return nullptr;
  auto text = str_argument(argv[0], "text");
  if (!text) return nullptr;
  std::string_view label = "Memory";
  if (argv[1] != nullptr) {
    auto given = str_argument(argv[1], "label");
    if (!given) return nullptr;
    label = *given;
  }
  return string_to_py(kirv::to_prompt_block(*text, label));
}

}  // namespace kirv::py
