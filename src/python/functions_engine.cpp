// Resolving !active documents: the text and file entry points.
#include <array>
#include <string>

#include "args.hpp"
#include "convert.hpp"
#include "functions.hpp"
#include "kirv/engine.hpp"
#include "kirv/io.hpp"
#include "kirv/json.hpp"
#include "kirv/parser.hpp"
#include "py_tree.hpp"

namespace kirv::py {
namespace {

constexpr std::array<const char*, 3> TEXT_ENV_BASE{"text", "env", "base_path"};
constexpr std::array<const char*, 2> FILE_PATH_BASE{"file_path", "base_path"};

// Only a "!active" or "#!mode:" line switches a document to active mode;
// text without either takes the parser's direct paths.
bool may_be_active(std::string_view text) {
  return text.find("!active") != std::string_view::npos || text.find("#!mode:") != std::string_view::npos;
}

bool bind_env(PyObject* env, Options& options) {
  if (env == nullptr || env == Py_None) return true;
  if (!PyDict_Check(env)) {
    raise_type_mismatch(env, "dict", "env");
    return false;
  }
  options.env.emplace();
  Py_ssize_t pos = 0;
  PyObject *key, *value;
  while (PyDict_Next(env, &pos, &key, &value)) {
    auto name = str_argument(key, "env");
    if (!name) return false;
    auto text = str_argument(value, "env");
    if (!text) return false;
    options.env->insert_or_assign(std::string(*name), std::string(*text));
  }
  return true;
}

bool bind_base_path(PyObject* base_path, Options& options) {
  if (base_path == nullptr || base_path == Py_None) return true;
  auto text = str_argument(base_path, "base_path");
  if (!text) return false;
  options.base_path = std::string(*text);
  return true;
}

// text plus the Options built from env and base_path.
struct ActiveCall {
  std::string_view text;
  Options options;
};

std::optional<ActiveCall> bind_active_call(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames) {
  PyObject* argv[3];
  if (!bind_arguments({function, TEXT_ENV_BASE, 1}, args, nargs, kwnames, argv)) return std::nullopt;
  auto text = str_argument(argv[0], "text");
  if (!text) return std::nullopt;
  ActiveCall call{*text, {}};
  if (!bind_env(argv[1], call.options) || !bind_base_path(argv[2], call.options)) return std::nullopt;
  return call;
}

ParseResult parse_resolved(std::string_view text, const Options& options) {
  ParseResult document = parse_with(text, true, true);
  resolve(document, options);
  return document;
}

PyObject* resolved_to_py(std::string_view text, const Options& options) {
  if (!may_be_active(text)) return parse_to_py(text);
  return value_to_py(parse_resolved(text, options).root);
}

// The directory a file's relative includes are read from: the path without
// its last component; empty for a bare file name, none for the root.
std::optional<std::string> parent_directory(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty() || path == "/") return std::nullopt;
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

}  // namespace

PyObject* parse_active(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_active_call("parse_active", args, nargs, kwnames);
  if (!call) return nullptr;
  return resolved_to_py(call->text, call->options);
}

PyObject* parse_active_to_json(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_active_call("parse_active_to_json", args, nargs, kwnames);
  if (!call) return nullptr;
  if (!may_be_active(call->text)) return string_to_py(kirv_text_to_json(call->text));
  return string_to_py(to_json(parse_resolved(call->text, call->options).root));
}

PyObject* load_active(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[2];
  if (!bind_arguments({"load_active", FILE_PATH_BASE, 1}, args, nargs, kwnames, argv)) return nullptr;
  auto path = str_argument(argv[0], "file_path");
  if (!path) return nullptr;
  Options options;
  if (!bind_base_path(argv[1], options)) return nullptr;
  if (argv[1] == nullptr || argv[1] == Py_None) options.base_path = parent_directory(*path);
  auto contents = read_text_file(std::string(*path));
  if (!contents) return raise_os_failure(contents.failure());
  return resolved_to_py(contents.value(), options);
}

}  // namespace kirv::py
