// Telling the caller what was lost: KirvDataLossWarning by default, a
// ValueError in strict mode.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "kirv/loss.hpp"

namespace kirv::py {

// Adds KirvDataLossWarning (a UserWarning) to the module.
int register_loss_warning(PyObject* module);

// Nothing to do for an empty report. Otherwise warns at the caller's line
// (or raises ValueError when strict) with describe_loss's text. Returns
// false with an exception set when the call must fail: strict, or a warning
// filter that turned the warning into an error.
bool report_loss(PyObject* module, const char* function, const LossReport& report, bool strict);

}  // namespace kirv::py
