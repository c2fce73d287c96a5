// A stream over the records of a text it holds.
#include "kirv/kirvl.hpp"

namespace kirv {

KirvlResult<KirvlTextStream> KirvlTextStream::open(std::string text, bool validate) {
  auto started = ReaderCore::start(text, validate);
  if (!started) return std::move(started).error();
  return KirvlTextStream(std::move(text), std::move(started).value());
}

KirvlStreamItem KirvlTextStream::next() {
  KirvlItem item = reader_.next_item(text_);
  return std::visit([](auto&& v) -> KirvlStreamItem { return std::move(v); }, std::move(item));
}

}  // namespace kirv
