#include "checked_text.hpp"

#include <utility>

#include "convert.hpp"
#include "kirv/text.hpp"
#include "loss.hpp"
#include "py_source.hpp"

namespace kirv::py {

std::optional<std::string> checked_py_text(PyObject* module, const char* function, PyObject* object, bool strict) {
  // Most trees are plain dicts, lists and scalars, written without the
  // copy into Values; the others take the conversion and its errors.
  auto written = write_directly(object, strict);
  if (!written) {
    auto value = py_to_value_at(object, 0);
    if (!value) return std::nullopt;
    written = serialize_checked(*value, strict);
  }
  if (!report_loss(module, function, written->losses, strict)) return std::nullopt;
  return std::move(written->text);
}

}  // namespace kirv::py
