// Entry points of the module run guarded: a failed allocation in the core
// raises MemoryError for the caller instead of ending the whole process.
#pragma once

#include <Python.h>

#include <new>

namespace kirv::py {

template <auto Function>
struct Guarded;

template <class... Args, PyObject* (*Function)(Args...)>
struct Guarded<Function> {
  static PyObject* call(Args... args) noexcept {
    try {
      return Function(args...);
    } catch (const std::bad_alloc&) {
      return PyErr_NoMemory();
    }
  }
};

// Runs work detached from the interpreter. A failed allocation inside is
// caught before the interpreter is attached again, and only then thrown on
// for Guarded to report.
template <class Work>
void detached(Work&& work) {
  bool out_of_memory = false;
  Py_BEGIN_ALLOW_THREADS try { work(); } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  Py_END_ALLOW_THREADS if (out_of_memory) throw std::bad_alloc();
}

// A module-level function taking (self, args, nargs, kwnames), guarded.
#define KIRV_ENTRY(name, doc)                                                                    \
  {                                                                                              \
#name, reinterpret_cast < PyCFunction>(reinterpret_cast <void (*)()>(Guarded <name>::call)), \
        METH_FASTCALL | METH_KEYWORDS, doc                                                       \
  }

}  // namespace kirv::py
