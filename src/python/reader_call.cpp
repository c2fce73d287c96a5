/*
 * Binds the arguments of the functions that read text and passes their results through
 * report_loss, so a result is returned only once any loss has been warned about or raised.
 */
#include "reader_call.hpp"

#include "args.hpp"
#include "loss.hpp"
#include "owned.hpp"

namespace kirv::py {

std::optional<bool> strict_argument(PyObject* object) { return bool_argument(object, "strict", false); }

std::optional<TextCall> bind_text_call(const char* function, const char* name, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) {
  const char* const names[] = {name, "strict"};
  PyObject* argv[2];
  if (!bind_arguments({function, names, 1, 1}, args, nargs, kwnames, argv)) return std::nullopt;
  auto text = str_argument(argv[0], name);
  if (!text) return std::nullopt;
  auto strict = strict_argument(argv[1]);
  if (!strict) return std::nullopt;
  return TextCall{*text, *strict};
}

PyObject* with_losses(PyObject* module, const char* function, PyObject* result, const LossReport& losses, bool strict) {
  // Taking ownership first releases the result when report_loss fails, as in strict mode or under
  // an error filter.
  Owned owned(result);
  if (!owned || !report_loss(module, function, losses, strict)) return nullptr;
  return owned.release();
}

}  // namespace kirv::py
