// The canonical JSON writer for value trees. Everything goes into the
// caller's one buffer; the only allocation of its own is the sorted entry
// list of each large object.
#include "kirv/json.hpp"
#include "writers/json_output.hpp"

namespace kirv {

void append_json_value(OutputBuffer& out, const Value& value, std::size_t depth) {
  if (depth > MAX_JSON_WRITE_DEPTH) {
    out.write("null");
    return;
  }
  switch (value.kind()) {
    case Value::Kind::Null:
      out.write("null");
      return;
    case Value::Kind::Bool:
      out.write(value.as_bool() ? "true" : "false");
      return;
    case Value::Kind::Int:
      append_json_int(out, value.as_int());
      return;
    case Value::Kind::Float:
      append_json_float(out, value.as_float());
      return;
    case Value::Kind::String:
      append_json_string(out, value.as_string());
      return;
    case Value::Kind::Secret:
      // The secret text itself never reaches output.
      out.write("\"[SECRET]\"");
      return;
    case Value::Kind::Array:
      append_json_array(out, value.as_array(), [&](const Value& v) { append_json_value(out, v, depth + 1); });
      return;
    case Value::Kind::Object:
      append_json_object(out, value.as_object(), [&](const Value& v) { append_json_value(out, v, depth + 1); });
      return;
  }
}

void write_json(std::string& buffer, const Value& value) {
  OutputBuffer out(buffer);
  append_json_value(out, value, 0);
}

std::string to_json(const Value& value) {
  // Enough for scalars and small trees in one allocation.
  constexpr std::size_t INITIAL_CAPACITY = 64;
  std::string buffer;
  buffer.reserve(INITIAL_CAPACITY);
  write_json(buffer, value);
  return buffer;
}

}  // namespace kirv
