// The JSON array and NDJSON projections of a document.
#include "kirv/kirvl.hpp"
#include "writers/json_output.hpp"

namespace kirv {
namespace {

// A guess that saves most regrowth for records of a few short fields.
constexpr std::size_t BYTES_PER_RECORD = 64;

}  // namespace

std::string KirvlDocument::to_json() const {
  std::string text;
  text.reserve(BYTES_PER_RECORD * records.size() + 2);
  {
    OutputBuffer out(text);
    append_json_array(out, records, [&](const Value& record) { append_json_value(out, record, 0); });
  }
  return text;
}

std::string KirvlDocument::to_ndjson() const {
  std::string text;
  text.reserve(BYTES_PER_RECORD * records.size());
  {
    OutputBuffer out(text);
    for (const Value& record : records) {
      append_json_value(out, record, 0);
      out.put('\n');
    }
  }
  return text;
}

}  // namespace kirv
