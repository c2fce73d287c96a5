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
#include "reader_call.hpp"

namespace kirv::py {
namespace {

// Names are listed in argument order; bind_arguments fills argv in the same order.
constexpr std::array<const char*, 3> TEXT_VALIDATE{"text", "validate", "strict"};
constexpr std::array<const char*, 3> PATH_VALIDATE{"file_path", "validate", "strict"};

template <class Input>
struct Call {
  Input input;
  bool validate;
  bool strict;
  PyObject* text_object = nullptr;  // the str argument input views (borrowed), if any
};

// validate and strict, both keyword-only.
bool bind_flags(PyObject* const* argv, bool& validate, bool& strict) {
  // validate must be an exact bool. Neither output is written unless both flags bind.
  auto v = exact_bool_argument(argv[0], "validate");
  if (!v) return false;
  auto s = strict_argument(argv[1]);
  if (!s) return false;
  validate = *v;
  strict = *s;
  return true;
}

// (text, *, validate=False, strict=False)
std::optional<Call<std::string_view>> bind_text(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                                PyObject* kwnames) {
  PyObject* argv[3];
  if (!bind_arguments({function, TEXT_VALIDATE, 1, 1}, args, nargs, kwnames, argv)) return std::nullopt;
  auto text = str_argument(argv[0], "text");
  if (!text) return std::nullopt;
  // The str argument is kept so kirvl_parse can hand it to the document as the owner of the text
  // it views.
  Call<std::string_view> call{*text, false, false, argv[0]};
  if (!bind_flags(argv + 1, call.validate, call.strict)) return std::nullopt;
  return call;
}

// (file_path, *, validate=False, strict=False); the path is a str or any
// path-like object.
std::optional<Call<std::string>> bind_path(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames) {
  PyObject* argv[3];
  if (!bind_arguments({function, PATH_VALIDATE, 1, 1}, args, nargs, kwnames, argv)) return std::nullopt;
  PyObject* encoded = nullptr;
  // PyUnicode_FSConverter accepts str, bytes or a path-like object and yields bytes; a TypeError
  // is replaced by the module's type-mismatch error, while other errors are left as raised.
  if (!PyUnicode_FSConverter(argv[0], &encoded)) {
    if (PyErr_ExceptionMatches(PyExc_TypeError)) raise_type_mismatch(argv[0], "str", "file_path");
    return std::nullopt;
  }
  Owned bytes(encoded);
  // The path bytes are copied into a std::string, so the bytes object can be released when bytes
  // goes out of scope.
  Call<std::string> call{std::string(PyBytes_AS_STRING(encoded), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded))),
                         false, false};
  if (!bind_flags(argv + 1, call.validate, call.strict)) return std::nullopt;
  return call;
}

PyObject* document_or_error(PyObject* module, const char* function, KirvlResult<KirvlDocument>&& parsed, bool strict,
                            PyObject* text_owner = nullptr) {
  if (!parsed) return raise_module_error(module, parsed.error());
  auto& document = *parsed;
  // The losses are moved out before the document itself is moved into the new Python object.
  LossReport losses = std::move(document.losses);
  return with_losses(module, function, new_document(module, std::move(document), text_owner), losses, strict);
}

template <std::string (KirvlDocument::*Project)() const>
PyObject* parse_and_project(PyObject* module, const char* function, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  auto call = bind_text(function, args, nargs, kwnames);
  if (!call) return nullptr;
  std::optional<KirvlResult<std::string>> projected;
  LossReport losses;
  // The document lives only while the str argument does: it views it.
  detached([&] {
    // The borrowing document is local to the lambda and is destroyed before the function returns;
    // only the projected string and its losses outlive it.
    auto parsed = parse_lines_borrowing(call->input, call->validate);
    if (!parsed) {
      projected.emplace(std::move(parsed).error());
    } else {
      auto& document = *parsed;
      projected.emplace((document.*Project)());
      losses = std::move(document.losses);
    }
  });
  // projected is always set here, because both branches of the lambda fill it.
  if (!*projected) return raise_module_error(module, projected->error());
  return with_losses(module, function, string_to_py(**projected), losses, call->strict);
}

PyObject* open_text_stream(PyObject* module, const char* function, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames, bool records) {
  auto call = bind_text(function, args, nargs, kwnames);
  if (!call) return nullptr;
  // The text is copied into a std::string, so the stream does not depend on the str argument
  // staying alive.
  return new_memory_stream(module, function, std::string(call->input), call->validate, call->strict, records);
}

PyObject* open_file_stream(PyObject* module, const char* function, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames, bool records) {
  auto call = bind_path(function, args, nargs, kwnames);
  if (!call) return nullptr;
  return new_file_stream(module, function, std::move(call->input), call->validate, call->strict, records);
}

}  // namespace

PyObject* kirvl_parse(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto call = bind_text("kirvl_parse", args, nargs, kwnames);
  if (!call) return nullptr;
  std::optional<KirvlResult<KirvlDocument>> parsed;
  // The str never changes and keeps its UTF-8 form as long as it lives: the
  // document views it rather than copying it, and keeps the str alive.
  detached([&] { parsed.emplace(parse_lines_borrowing(call->input, call->validate)); });
  // text_object becomes the document's text_owner, keeping the viewed str alive as long as the
  // document.
  return document_or_error(module, "kirvl_parse", std::move(*parsed), call->strict, call->text_object);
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
      // A read failure is only recorded here; the OS error is raised after the interpreter is
      // reattached.
      read_failure = contents.error();
    }
  });
  if (read_failure) return raise_os_failure(*read_failure, call->input);
  // parsed is always set whenever no read failure was recorded.
  return document_or_error(module, "kirvl_load", std::move(*parsed), call->strict);
}

PyObject* kirvl_stream(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The four stream functions differ only in their source, text or file path, and in the records
  // flag they pass on.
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
  // The text is parsed and projected in one call, without building a KirvlDocument object.
  return parse_and_project<&KirvlDocument::to_json>(module, "kirvl_to_json", args, nargs, kwnames);
}

PyObject* kirvl_to_ndjson(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return parse_and_project<&KirvlDocument::to_ndjson>(module, "kirvl_to_ndjson", args, nargs, kwnames);
}

}  // namespace kirv::py
