/*
 * Builds the JSON texts sent to a plug-in and reads the ones it returns. apply_input writes args,
 * marker and value in a fixed member order. read_marker_list and read_apply_output check UTF-8
 * first, then JSON, then the expected shape, and give each failure a complete message.
 */
#include "plugin/protocol.hpp"

#include <string>

#include "kirv/json.hpp"
#include "kirv/plugin.hpp"
#include "util/unicode.hpp"
#include "writers/json_output.hpp"

namespace kirv::plugin {
namespace {

// The recursive writer behind nested_json. Strings and keys use the plug-in escaping, and secrets
// never leave as their text. Separators come from a first flag, so an empty array gives [] and an
// empty object {}.
void append_nested(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::String:
      append_plugin_string(out, value.as_string());
      return;
    case Value::Kind::Secret:
      append_plugin_string(out, "[SECRET]");
      return;
    case Value::Kind::Array: {
      out += '[';
      bool first = true;
      for (const Value& element : value.as_array()) {
        if (!first) out += ',';
        first = false;
        append_nested(out, element);
      }
      out += ']';
      return;
    }
    case Value::Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.as_object()) {
        if (!first) out += ',';
        first = false;
        append_plugin_string(out, key);
        out += ':';
        append_nested(out, member);
      }
      out += '}';
      return;
    }
    default: {
      // Scalars share the canonical writer's number layout.
      OutputBuffer buffer(out);
      if (value.kind() == Value::Kind::Float) {
        append_json_float(buffer, value.as_float());
      } else if (value.kind() == Value::Kind::Int) {
        append_json_int(buffer, value.as_int());
      } else if (value.kind() == Value::Kind::Bool) {
        buffer.write(value.as_bool() ? "true" : "false");
      } else {
        // Any kind not handled above becomes the JSON literal null.
        buffer.write("null");
      }
    }
  }
}

}  // namespace

std::string resolution_run_time_spent() {
  return "plug-in run time of this resolution spent (max " +
         std::to_string(MAX_PLUGIN_RUN_TIME_PER_RESOLUTION.count()) + " ms)";
}

std::string module_too_large(std::uint64_t size) {
  return "WASM module too large (" + std::to_string(size) + " bytes, max " + std::to_string(MAX_WASM_MODULE_BYTES) +
         ")";
}

void append_plugin_string(std::string& out, std::string_view text) {
  OutputBuffer buffer(out);
  append_json_string(buffer, text, JsonEscapes::ShortBackspaceAndFormFeed);
}

std::string nested_json(const Value& value) {
  std::string out;
  append_nested(out, value);
  return out;
}

std::string apply_input(std::string_view marker, const std::vector<std::string>& args, const Value& value) {
  std::string out = "{\"args\":[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ',';
    append_plugin_string(out, args[i]);
  }
  out += "],\"marker\":";
  append_plugin_string(out, marker);
  out += ",\"value\":";
  // The value member is always a JSON string: a nested value is written as compact JSON and then
  // escaped again, so the array [1] goes out as "[1]".
  if (value.is_string()) {
    append_plugin_string(out, value.as_string());
  } else if (value.kind() == Value::Kind::Secret) {
    append_plugin_string(out, "[SECRET]");
  } else {
    append_plugin_string(out, nested_json(value));
  }
  out += '}';
  return out;
}

// A zero length is refused, so a module cannot answer with an empty text. The upper bound keeps
// what is read from module memory within MAX_PLUGIN_MESSAGE_BYTES.
bool valid_length(const Location& at) { return at.length > 0 && at.length <= MAX_PLUGIN_MESSAGE_BYTES; }

Result<std::vector<std::string>> read_marker_list(std::string_view text) {
  if (!unicode::is_valid_utf8(text)) return Failure{"kirv_markers() returned invalid UTF-8"};
  auto json = read_json(text);
  if (!json) return Failure{"kirv_markers() returned invalid JSON: " + json.error().message};
  // One message serves both shape errors: a non-array, and a non-string element.
  const Failure not_names{"kirv_markers() returned invalid JSON: expected an array of strings"};
  const Value& list = json.value();
  if (!list.is_array()) return not_names;
  std::vector<std::string> names;
  for (const Value& name : list.as_array()) {
    if (!name.is_string()) return not_names;
    names.push_back(name.as_string());
  }
  // Checked only after every element has passed; an empty array is a failure of its own.
  if (names.empty()) return Failure{"kirv_markers() returned empty list"};
  return names;
}

Result<Value> read_apply_output(std::string_view marker, std::string_view text) {
  if (!unicode::is_valid_utf8(text)) return Failure{"kirv_apply returned invalid UTF-8"};
  auto json = read_json(text);
  if (!json) return Failure{"kirv_apply returned invalid JSON: " + json.error().message};
  // A string error member wins over value, and a non-string error is ignored. Output that is no
  // object, or lacks value, falls through to the missing-field failure.
  Object* output = json.value().if_object();
  if (output != nullptr) {
    const Value* error = output->find_value("error");
    if (error != nullptr && error->is_string()) {
      return Failure{"WASM marker '" + std::string(marker) + "' error: " + error->as_string()};
    }
    // Moved out of the parsed document, which is not used again.
    if (Value* result = output->find_value("value")) return std::move(*result);
  }
  return Failure{"kirv_apply output missing 'value' field"};
}

}  // namespace kirv::plugin
