// The texts that cross the plug-in boundary, independent of the
// interpreter: the input JSON the host writes, the packed locations and
// the JSON texts a module returns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kirv/result.hpp"
#include "kirv/value.hpp"

namespace kirv::plugin {

// "WASM module too large (...)" for a module of size bytes.
std::string module_too_large(std::uint64_t size);

// Why a plug-in did not run: the resolution's plug-in run time is spent.
std::string resolution_run_time_spent();

// A JSON string as plug-ins receive it: '"' and '\' escaped, \b \t \n \f
// \r, other control characters as \u00xx, everything else as itself.
void append_plugin_string(std::string& out, std::string_view text);

// The compact JSON of a value for the "value" member: members in the
// object's own order, non-finite floats as null, secrets as "[SECRET]".
std::string nested_json(const Value& value);

// {"args":[...],"marker":"...","value":"..."}; a String value is sent as
// its text, a Secret as "[SECRET]", anything else as its nested_json.
std::string apply_input(std::string_view marker, const std::vector<std::string>& args, const Value& value);

// A pointer in the high 32 bits, a length in the low 32.
struct Location {
  std::uint32_t pointer;
  std::uint32_t length;
};
inline Location unpack(std::uint64_t packed) {
  return {static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed)};
}
bool valid_length(const Location& at);

// The marker names of a kirv_markers text (any failure message is complete).
Result<std::vector<std::string>> read_marker_list(std::string_view text);

// The value of a kirv_apply text for marker.
Result<Value> read_apply_output(std::string_view marker, std::string_view text);

}  // namespace kirv::plugin
