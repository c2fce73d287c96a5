// Python strs of UTF-8 text that is not all ASCII.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string_view>

namespace kirv::py {

// A new str of the text, or nullptr with an exception set. The text is
// measured first, so that the str is made once at its final width and filled
// without the interpreter's decoder, which widens its buffer as it meets
// wider characters; text that is not valid UTF-8 goes to that decoder, for
// its own error.
PyObject* wide_string_to_py(std::string_view text);

}  // namespace kirv::py
