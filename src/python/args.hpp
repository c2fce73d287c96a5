// Argument binding for the module's functions: positional-or-keyword
// parameters with CPython-style TypeError texts.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kirv::py {

struct Parameters {
  Parameters(const char* function, std::span<const char* const> names, std::size_t required,
             std::size_t positional = SIZE_MAX)
      : function(function), names(names), required(required), positional(std::min(positional, names.size())) {}

  const char* function;                // the function's name, without "()"
  std::span<const char* const> names;  // in positional order
  std::size_t required;                // the first `required` names have no default
  std::size_t positional;              // names from this one on are keyword-only
};

// Fills out[i] with the borrowed argument bound to names[i], or nullptr when
// it was not given. Returns false with a TypeError set on a call that does
// not fit the parameters.
bool bind_arguments(const Parameters& params, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** out);

// Raises "argument 'name': 'T' object is not an instance of 'expected'"
// (without the argument prefix when name is null).
void raise_type_mismatch(PyObject* object, const char* expected, const char* name);

// The UTF-8 text of a str argument, valid while the object lives; empty
// with a TypeError (or the encoding error) set otherwise.
std::optional<std::string_view> str_argument(PyObject* object, const char* name);

// A file system path: a str as it is, or an os.PathLike object's path (str
// or bytes), as the bytes handed to the system; empty with the TypeError a
// str parameter raises (or the encoding error) set otherwise.
std::optional<std::string> path_argument(PyObject* object, const char* name);

// A NumPy boolean scalar, recognised by its type's name so that NumPy is
// not needed.
bool is_numpy_bool(PyObject* object);

// True or False (or a NumPy boolean) as a bool, `absent` for an argument
// not given; empty with a TypeError set otherwise.
std::optional<bool> bool_argument(PyObject* object, const char* name, bool absent);

// The truth of an argument that must be True or False exactly (absent:
// false); empty with a TypeError set otherwise.
std::optional<bool> exact_bool_argument(PyObject* object, const char* name);

// The contents of a bytes argument (subclasses too), valid while the object
// lives; empty with a TypeError set otherwise.
std::optional<std::string_view> bytes_argument(PyObject* object, const char* name);

// Binds the one str parameter `name` of a function that has no other; empty
// with a TypeError set when the call does not fit.
std::optional<std::string_view> bind_single_str(const char* function, const char* name, PyObject* const* args,
                                                Py_ssize_t nargs, PyObject* kwnames);

}  // namespace kirv::py
