#include "checked_text.hpp"

#include <utility>

#include "kirv/text.hpp"
#include "loss.hpp"

namespace kirv::py {

std::optional<std::string> checked_kirv_text(PyObject* module, const char* function, const Value& value, bool strict,
                                             LossReport earlier) {
  TextWrite written = serialize_checked(value, strict);
  earlier.merge(written.losses);
  if (!report_loss(module, function, earlier, strict)) return std::nullopt;
  return std::move(written.text);
}

}  // namespace kirv::py
