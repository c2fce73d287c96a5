// The kirvl_* module functions. Parsing, loading and projecting run
// detached from the interpreter; Python objects are built afterwards.
#include "kirvl_functions.hpp"

#include <array>
#include <optional>
#include <string>

#include "args.hpp"
#include "convert.hpp"
#include "guarded.hpp"
#include "kirv/io.hpp"
#include "kirvl_convert.hpp"
#include "kirvl_types.hpp"

namespace kirv::py {
namespace {

constexpr std::array<const char*, 2> TEXT_VALIDATE{"text", "validate"};
constexpr std::array<const char*, 2> PATH_VALIDATE{"file_path", "validate"};

template <class Input>
struct Call {
  Input input;
  bool validate;
};

// (text, *, validate=False)
std::optional<Call<std::string_view>> bind_text(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                                PyObject* kwnames) {
  PyObject* argv[2];
  if (!bind_arguments({function, TEXT_VALIDATE, 1, 1}, args, nargs, kwnames, argv)) return std::nullopt;
  auto text = str_argument(argv[0], "text");
  if (!text) return std::nullopt;
  auto validate = exact_bool_argument(argv[1], "validate");
  if (!validate) return std::nullopt;
  return Call<std::string_view>{*text, *validate};
}

// (file_path, *, validate=False); the path is a str or any path-like object.
std::optional<Call<std::string>> bind_path(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames) {
  PyObject* argv[2];
  if (!bind_arguments({function, PATH_VALIDATE, 1, 1}, args, nargs, kwnames, argv)) return std::nullopt;
  PyObject* encoded = nullptr;
  if (!PyUnicode_FSConverter(argv[0], &encoded)) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) raise_type_mismatch(argv[0], "str", "file_path");
    return std::nullopt;
  }
  Owned bytes(encoded);
  auto validate = exact_bool_argument(argv[1], "validate");
  if (!validate) return std::nullopt;
  return Call<std::string>{std::string(PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded))),
                           *validate};
}

PyObject* document_or_error(PyObject* module, KirvlResult<KirvlDocument>&& parsed) {
  if (auto* error = std::get_if<KirvlHardError>(&parsed)) return raise_module_error(module, *error);
  return new_document(module, std::move(std::get<KirvlDocument>(parsed)));
}

template <std::string (KirvlDocument::*Project)() const>
PyObject* parse_and_project(PyObject* module, const char* function, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  auto call = bind_text(function, args, nargs, kwnames);
  if (!call) return nullptr;
  std::optional<KirvlResult<std::string>> projected;
  detached([&] {
    auto parsed = parse_lines_with(call->input, call->validate);
    if (auto* error = std::get_if<KirvlHardError>(&parsed)) {
      projected.emplace(std::move(*error));
    } else {
      projected.emplace((std::get<KirvlDocument>(parsed).*Project)());
    }
  });
  if (auto* error = std::get_if<KirvlHardError>(&*projected)) {
    return raise_module_error(module, *error);
  }
  return string_to_py(std::get<std::string>(*projected));
}

PyObject* open_text_stream(PyObject* module, const char* function, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames, bool records) {
  auto call = bind_text(function, args, nargs, kwnames);
  if (!call) return nullptr;
  return new_memory_stream(module, std::string(call->input), call->validate, records);
}

PyObject* open_file_stream(PyObject* module, const char* function, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames, bool records) {
  auto call = bind_path(function, args, nargs, kwnames);
  if (!call) return nullptr;
  return new_file_stream(module, std::move(call->input), call->validate, records);
}

}  // namespace

PyObject* kirvl_parse(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_text("kirvl_parse", args, nargs, kwnames);
  if (!call) return nullptr;
  std::optional<KirvlResult<KirvlDocument>> parsed;
  detached([&] { parsed.emplace(parse_lines_with(call->input, call->validate)); });
  return document_or_error(module, std::move(*parsed));
}

PyObject* kirvl_load(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_path("kirvl_load", args, nargs, kwnames);
  if (!call) return nullptr;
  std::optional<Failure> read_failure;
  std::optional<KirvlResult<KirvlDocument>> parsed;
  detached([&] {
    auto contents = read_text_file(call->input);
    if (contents) {
      parsed.emplace(parse_lines_with(contents.value(), call->validate));
    } else {
      read_failure = contents.failure();
    }
  });
  if (read_failure) return raise_os_failure(*read_failure, call->input);
  return document_or_error(module, std::move(*parsed));
}

PyObject* kirvl_stream(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return open_text_stream(module, "kirvl_stream", args, nargs, kwnames, false);
}

PyObject* kirvl_stream_records(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return open_text_stream(module, "kirvl_stream_records", args, nargs, kwnames, true);
}

PyObject* kirvl_stream_file(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return open_file_stream(module, "kirvl_stream_file", args, nargs, kwnames, false);
}

PyObject* kirvl_stream_file_records(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return open_file_stream(module, "kirvl_stream_file_records", args, nargs, kwnames, true);
}

PyObject* kirvl_to_json(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return parse_and_project<&KirvlDocument::to_json>(module, "kirvl_to_json", args, nargs, kwnames);
}

PyObject* kirvl_to_ndjson(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return parse_and_project<&KirvlDocument::to_ndjson>(module, "kirvl_to_ndjson", args, nargs, kwnames);
}

}  // namespace kirv::py
