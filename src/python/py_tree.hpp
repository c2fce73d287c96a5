// Builds Python dicts and lists straight from the document parser, without
// an intermediate value tree.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string_view>

#include "kirv/loss.hpp"

namespace kirv::py {

// The root dict of the document, or nullptr with an exception set (memory
// exhaustion); what the parser cut goes to losses. text must be valid UTF-8.
PyObject* parse_to_py(std::string_view text, LossReport& losses);

}  // namespace kirv::py
