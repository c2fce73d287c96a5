#include "checked_text.hpp"

#include <utility>

#include "convert.hpp"
#include "kirv/text.hpp"
#include "loss.hpp"
#include "py_source.hpp"

namespace kirv::py {

namespace {

std::optional<std::string> reported(PyObject* module, const char* function, TextWrite written, bool strict,
                                    LossReport earlier) {
  earlier.merge(written.losses);
  if (!report_loss(module, function, earlier, strict)) return std::nullopt;
  return std::move(written.text);
}

}  // namespace

std::optional<std::string> checked_kirv_text(PyObject* module, const char* function, const Value& value, bool strict,
                                             LossReport earlier) {
  return reported(module, function, serialize_checked(value, strict), strict, std::move(earlier));
}

std::optional<std::string> checked_py_text(PyObject* module, const char* function, PyObject* object, bool strict) {
  // Most trees are plain dicts, lists and scalars, written without the
  // copy into Values; the others take the conversion and its errors.
  if (auto written = write_directly(object, strict)) return reported(module, function, std::move(*written), strict, {});
  auto value = py_to_value_at(object, 0);
  if (!value) return std::nullopt;
  return checked_kirv_text(module, function, *value, strict);
}

}  // namespace kirv::py
