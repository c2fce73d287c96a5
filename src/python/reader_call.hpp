// The convention of the functions that read KIRV text: a keyword-only
// `strict=False`, and a result handed back only once the caller has been
// told what the reading lost.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string_view>

#include "kirv/loss.hpp"

namespace kirv::py {

// The strict argument (absent: false); empty with a TypeError set.
std::optional<bool> strict_argument(PyObject* object);

struct TextCall {
  std::string_view text;
  bool strict;
};

// Binds `function(name, *, strict=False)` whose one positional argument is
// a str; empty with a TypeError set when the call does not fit.
std::optional<TextCall> bind_text_call(const char* function, const char* name, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames);

// Takes result (a new reference, or null with an exception set), tells the
// caller what was lost (report_loss) and gives result back, or null with
// the exception set when the call must fail.
PyObject* with_losses(PyObject* module, const char* function, PyObject* result, const LossReport& losses, bool strict);

}  // namespace kirv::py
