// The .kirvb binary form: compiling text to bytes or hex, decompiling them
// back to text, and the magic tests.
#include <array>
#include <string>

#include "args.hpp"
#include "convert.hpp"
#include "functions.hpp"
#include "kirv/binary.hpp"
#include "kirv/hex.hpp"
#include "kirv/kirv.hpp"
#include "reader_call.hpp"

namespace kirv::py {
namespace {

// Keyword names for compile and compile_hex. bind_compile reads argv by position in this array, so
// text is argv[0], resolved argv[1] and strict argv[2]; reordering the names silently swaps the
// checks.
constexpr std::array<const char*, 3> TEXT_RESOLVED_STRICT{"text", "resolved", "strict"};
// The single name used by is_kirvb through bind_data.
constexpr std::array<const char*, 1> DATA{"data"};
constexpr std::array<const char*, 2> DATA_STRICT{"data", "strict"};

// Carries one compile result to compile and compile_hex, which differ only in how they wrap the
// bytes. The loss report and the strict flag still reach with_losses in the same way for both.
struct Compiled {
  std::string bytes;
  LossReport losses;
  bool strict;
};

// Checks text, then resolved (default false), then strict. Any failed check returns nullopt with
// the Python exception already set, so callers only return nullptr. Compiling has no failure path
// here: what the output cannot carry is noted in the loss report instead.
std::optional<Compiled> bind_compile(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[3];
  if (!bind_arguments({function, TEXT_RESOLVED_STRICT, 1, 2}, args, nargs, kwnames, argv)) return std::nullopt;
  auto text = str_argument(argv[0], "text");
  if (!text) return std::nullopt;
  auto resolved = bool_argument(argv[1], "resolved", false);
  if (!resolved) return std::nullopt;
  auto strict = strict_argument(argv[2]);
  if (!strict) return std::nullopt;
  // strict is copied in before compiling so the flag and the report travel together; Kirv::compile
  // fills losses through the pointer.
  Compiled compiled{{}, {}, *strict};
  compiled.bytes = Kirv::compile(*text, *resolved, &compiled.losses);
  return compiled;
}

std::optional<std::string_view> bind_data(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                          PyObject* kwnames) {
  PyObject* argv[1];
  if (!bind_arguments({function, DATA, 1}, args, nargs, kwnames, argv)) return std::nullopt;
  return bytes_argument(argv[0], "data");
}

PyObject* decompile_to_py(PyObject* module, const char* function, std::string_view bytes, bool strict) {
  LossReport losses;
  auto text = Kirv::decompile(bytes, &losses, strict);
  if (!text) return raise_value_failure(text.error());
  return with_losses(module, function, string_to_py(text.value()), losses, strict);
}

}  // namespace

// The compiled bytes are returned as a Python bytes object of exactly compiled->bytes.size()
// bytes.
PyObject* compile(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto compiled = bind_compile("compile", args, nargs, kwnames);
  if (!compiled) return nullptr;
  PyObject* bytes = PyBytes_FromStringAndSize(compiled->bytes.data(), static_cast<Py_ssize_t>(compiled->bytes.size()));
  return with_losses(module, "compile", bytes, compiled->losses, compiled->strict);
}

// The same compile step as compile, with the bytes encoded as hex text before returning.
PyObject* compile_hex(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto compiled = bind_compile("compile_hex", args, nargs, kwnames);
  if (!compiled) return nullptr;
  return with_losses(module, "compile_hex", string_to_py(encode_hex(compiled->bytes)), compiled->losses,
                     compiled->strict);
}

PyObject* decompile(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* argv[2];
  if (!bind_arguments({"decompile", DATA_STRICT, 1, 1}, args, nargs, kwnames, argv)) return nullptr;
  auto data = bytes_argument(argv[0], "data");
  if (!data) return nullptr;
  auto strict = strict_argument(argv[1]);
  if (!strict) return nullptr;
  return decompile_to_py(module, "decompile", *data, *strict);
}

PyObject* decompile_hex(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_text_call("decompile_hex", "hex", args, nargs, kwnames);
  if (!call) return nullptr;
  auto bytes = decode_hex(call->text);
  if (!bytes) return raise_value_failure(bytes.error());
  return decompile_to_py(module, "decompile_hex", bytes.value(), call->strict);
}

// Only the magic test: no loss report and no strict argument.
PyObject* is_kirvb(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto data = bind_data("is_kirvb", args, nargs, kwnames);
  if (!data) return nullptr;
  return PyBool_FromLong(kirv::is_kirvb(*data));
}

// Unlike is_kirvb, the hex test itself can fail, for example on text that is not valid hex. That
// failure raises an exception rather than returning False.
PyObject* is_kirvb_hex(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto hex = bind_single_str("is_kirvb_hex", "hex", args, nargs, kwnames);
  if (!hex) return nullptr;
  auto magic = kirv::is_kirvb_hex(*hex);
  if (!magic) return raise_value_failure(magic.error());
  return PyBool_FromLong(magic.value());
}

}  // namespace kirv::py
