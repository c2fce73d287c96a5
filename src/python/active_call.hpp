// The (text, env=None, base_path=None, *, strict=False) calling convention
// shared by the functions that resolve active documents.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string_view>

#include "kirv/value.hpp"

namespace kirv::py {

// text plus the Options built from env and base_path.
struct ActiveCall {
  std::string_view text;
  Options options;
  bool strict = false;
};

std::optional<ActiveCall> bind_active_call(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                           PyObject* kwnames);

// Fills options.base_path from a base_path argument (absent or None leaves
// it unset); false with a TypeError set otherwise.
bool bind_base_path(PyObject* base_path, Options& options);

// The parsed document, resolved when it is active; its losses include those
// of the documents its resolution read.
ParseResult parse_resolved(std::string_view text, const Options& options);

}  // namespace kirv::py
