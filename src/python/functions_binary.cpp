// The .kirvb binary form: compiling text to bytes or hex, decompiling them
// back to text, and the magic tests.
#include <array>
#include <string>

#include "args.hpp"
#include "convert.hpp"
#include "functions.hpp"
#include "kirv/binary.hpp"
#include "kirv/hex.hpp"

namespace kirv::py {
namespace {

constexpr std::array<const char*, 2> TEXT_RESOLVED{"text", "resolved"};
constexpr std::array<const char*, 1> DATA{"data"};

std::optional<std::string> bind_compile(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                        PyObject* kwnames) {
  PyObject* argv[2];
  if (!bind_arguments({function, TEXT_RESOLVED, 1}, args, nargs, kwnames, argv)) return std::nullopt;
  auto text = str_argument(argv[0], "text");
  if (!text) return std::nullopt;
  auto resolved = bool_argument(argv[1], "resolved", false);
  if (!resolved) return std::nullopt;
  return Kirv::compile(*text, *resolved);
}

std::optional<std::string_view> bind_data(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                          PyObject* kwnames) {
  PyObject* argv[1];
  if (!bind_arguments({function, DATA, 1}, args, nargs, kwnames, argv)) return std::nullopt;
  return bytes_argument(argv[0], "data");
}

PyObject* decompile_to_py(std::string_view bytes) {
  auto text = Kirv::decompile(bytes);
  if (!text) return raise_value_failure(text.failure());
  return string_to_py(text.value());
}

}  // namespace

PyObject* compile(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto bytes = bind_compile("compile", args, nargs, kwnames);
  if (!bytes) return nullptr;
  return PyBytes_FromStringAndSize(bytes->data(), static_cast<Py_ssize_t>(bytes->size()));
}

PyObject* compile_hex(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto bytes = bind_compile("compile_hex", args, nargs, kwnames);
  if (!bytes) return nullptr;
  return string_to_py(encode_hex(*bytes));
}

PyObject* decompile(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto data = bind_data("decompile", args, nargs, kwnames);
  if (!data) return nullptr;
  return decompile_to_py(*data);
}

PyObject* decompile_hex(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto hex = bind_single_str("decompile_hex", "hex", args, nargs, kwnames);
  if (!hex) return nullptr;
  auto bytes = decode_hex(*hex);
  if (!bytes) return raise_value_failure(bytes.failure());
  return decompile_to_py(bytes.value());
}

PyObject* is_kirvb(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto data = bind_data("is_kirvb", args, nargs, kwnames);
  if (!data) return nullptr;
  return PyBool_FromLong(kirv::is_kirvb(*data));
}

PyObject* is_kirvb_hex(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto hex = bind_single_str("is_kirvb_hex", "hex", args, nargs, kwnames);
  if (!hex) return nullptr;
  auto magic = kirv::is_kirvb_hex(*hex);
  if (!magic) return raise_value_failure(magic.failure());
  return PyBool_FromLong(magic.value());
}

}  // namespace kirv::py
