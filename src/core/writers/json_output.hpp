// The pieces of canonical JSON text: one number layout, one escaping and
// byte-ordered keys, shared by every JSON writer.
#pragma once

#include <cstdint>
#include <string_view>

#include "kirv/value.hpp"
#include "writers/output_buffer.hpp"
#include "writers/sorted_entries.hpp"

namespace kirv {

void append_json_int(OutputBuffer& out, std::int64_t value);
// null for NaN and infinities.
void append_json_float(OutputBuffer& out, double value);
// Control characters other than tab, line feed and carriage return are
// written as \u00xx; plug-in messages spell backspace and form feed \b and
// \f instead.
enum class JsonEscapes { Canonical, ShortBackspaceAndFormFeed };
void append_json_string(OutputBuffer& out, std::string_view text, JsonEscapes escapes = JsonEscapes::Canonical);
// A whole value tree met at the given depth below the top value; deeper
// than MAX_JSON_WRITE_DEPTH it is written as null.
void append_json_value(OutputBuffer& out, const Value& value, std::size_t depth);

// "[" elements "]", each written by write_element(element).
template <class Elements, class WriteElement>
void append_json_array(OutputBuffer& out, const Elements& elements, WriteElement&& write_element) {
  out.put('[');
  bool first = true;
  for (const auto& element : elements) {
    if (!first) out.put(',');
    first = false;
    write_element(element);
  }
  out.put(']');
}

// "{" entries in key order "}", each value written by write_value(value).
template <class Map, class WriteValue>
void append_json_object(OutputBuffer& out, const Map& map, WriteValue&& write_value) {
  out.put('{');
  bool first = true;
  for_each_sorted_entry(map, [&](const typename Map::Entry& entry) {
    if (!first) out.put(',');
    first = false;
    append_json_string(out, entry.first);
    out.put(':');
    write_value(entry.second);
  });
  out.put('}');
}

}  // namespace kirv
