#include "loss.hpp"

#include <string>

#include "kirvl_convert.hpp"
#include "owned.hpp"

namespace kirv::py {

int register_loss_warning(PyObject* module) {
  Owned category(PyErr_NewExceptionWithDoc("kirv_native.KirvDataLossWarning",
                                           "Issued when a reader cut its input at a limit or a writer wrote text "
                                           "that will not read back as the value given.",
                                           PyExc_UserWarning, nullptr));
  if (!category) return -1;
  return PyModule_AddObjectRef(module, "KirvDataLossWarning", category.get());
}

bool report_loss(PyObject* module, const char* function, const LossReport& report, bool strict) {
  if (report.empty()) return true;
  // The message goes over as a str: a C string would end it at a NUL in a
  // key or text that it quotes.
  const std::string message = describe_loss(function, report);
  Owned text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  if (!text) return false;
  if (strict) {
    PyErr_SetObject(PyExc_ValueError, text.get());
    return false;
  }
  Owned category(module_attribute(module, "KirvDataLossWarning"));
  if (!category) return false;
  // warnings.warn with stacklevel 1 names the caller's line, as
  // PyErr_WarnEx does, and takes the str whole.
  Owned warnings(PyImport_ImportModule("warnings"));
  if (!warnings) return false;
  Owned issued(PyObject_CallMethod(warnings.get(), "warn", "OOn", text.get(), category.get(), Py_ssize_t{1}));
  return static_cast<bool>(issued);
}

}  // namespace kirv::py
