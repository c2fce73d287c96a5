/*
 * Reshapes a tool document's root object for output. In schema mode every top-level entry becomes
 * a name and params object, in the order for_each_sorted_entry visits them. In call mode only the
 * entry with the least key is kept, as tool and params, and every dropped key or non-object params
 * is noted as a loss. A root that is not an object is returned unchanged.
 */
#include "kirv/tool.hpp"

#include "writers/sorted_entries.hpp"

namespace kirv {
namespace {

Value reshape_schema(const Object& root) {
  Array tools;
  tools.reserve(root.size());
  for_each_sorted_entry(root, [&](const Object::Entry& entry) {
    Object tool;
    tool.set("name", entry.first);
    tool.set("params", entry.second);
    tools.emplace_back(std::move(tool));
  });
  Object out;
  out.set("tools", std::move(tools));
  return out;
}

constexpr std::string_view OTHER_KEY_DROPPED = "key beside the tool of a call dropped";
constexpr std::string_view TOOL_VALUE_DROPPED = "value of the tool dropped: its params must be an object";

// The least key by operator< wins, and of equal keys the first one seen.
Value reshape_call(const Object& root, LossReport* losses) {
  const Object::Entry* first = nullptr;
  for (const auto& entry : root) {
    if (first == nullptr || entry.first < first->first) first = &entry;
  }
  if (losses && first != nullptr) {
    if (!first->second.is_object()) losses->note(Loss{first->first, 0, std::string(TOOL_VALUE_DROPPED)});
    for (const auto& entry : root) {
      if (&entry != first) losses->note(Loss{entry.first, 0, std::string(OTHER_KEY_DROPPED)});
    }
  }
  Object out;
  // An empty root yields a null tool with empty params.
  if (first == nullptr) {
    out.set("tool", Null{});
    out.set("params", Object{});
    return out;
  }
  out.set("tool", first->first);
  out.set("params", first->second.is_object() ? first->second : Value(Object{}));
  return out;
}

}  // namespace

Value reshape_tool_output(const Value& root, bool schema, LossReport* losses) {
  if (!root.is_object()) return root;
  return schema ? reshape_schema(root.as_object()) : reshape_call(root.as_object(), losses);
}

}  // namespace kirv
