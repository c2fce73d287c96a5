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
  std::string message = describe_loss(function, report);
  if (strict) {
    PyErr_SetString(PyExc_ValueError, message.c_str());
    return false;
  }
  Owned category(module_attribute(module, "KirvDataLossWarning"));
  if (!category) return false;
  return PyErr_WarnEx(category.get(), message.c_str(), 1) == 0;
}

}  // namespace kirv::py
