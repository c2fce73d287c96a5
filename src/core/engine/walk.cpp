/*
 * Resolves a document depth-first through its objects, including the objects inside arrays. Each
 * object's children are resolved before the markers of its own keys run, and placeholders in its
 * text values are filled last, so they see what the markers produced. All steps share the run's
 * budget: once it is spent, placeholder texts become TOO_MUCH_PRODUCED. mask_secret_literals is a
 * separate walk that wraps the literal scalars of keys marked secret, for the resolution to read.
 */
#include "engine/walk.hpp"

#include "engine/budget.hpp"
#include "engine/values.hpp"
#include "kirv/engine.hpp"

namespace kirv::engine {
namespace {

// Only texts containing '{' are interpolated, against this object's own keys.
void fill_placeholders(Object& object, const Resolution& run) {
  const std::size_t count = object.size();
  for (std::size_t i = 0; i < count; ++i) {
    Value& value = (object.begin() + static_cast<std::ptrdiff_t>(i))->second;
    if (!value.is_string() || value.as_string().find('{') == std::string::npos) continue;
    if (spent(run.options.budget.get())) {
      value = Value(TOO_MUCH_PRODUCED);
      continue;
    }
    std::string filled = interpolate(value.as_string(), object, run);
    // An unchanged text is kept as it is and charges nothing to the budget. A filled text is
    // charged by its byte count, and a refused charge replaces the value with TOO_MUCH_PRODUCED.
    if (filled == value.as_string()) continue;
    // The object's entries do not move here: nothing is added to it.
    value = charge_text(run.options.budget.get(), filled.size()) ? Value(std::move(filled)) : Value(TOO_MUCH_PRODUCED);
  }
}

}  // namespace

void resolve_value(Value& node, Resolution& run, std::string_view path, std::size_t depth) {
  Object* object = node.if_object();
  if (object == nullptr) return;
  // At the depth limit every entry of this object becomes NESTING_ERROR, and nothing below it is
  // visited.
  if (depth >= MAX_RESOLVE_DEPTH) {
    for (auto& entry : *object) entry.second = Value(NESTING_ERROR);
    return;
  }
  // Keys are only replaced or added during the walk, never removed, so the
  // first `count` entries are the keys present when it began.
  const std::size_t count = object->size();
  // Entries are reached by index, counted from begin() each time, because markers may add keys
  // during the walk.
  auto entry_at = [&](std::size_t i) -> auto& { return *(object->begin() + static_cast<std::ptrdiff_t>(i)); };
  for (std::size_t i = 0; i < count; ++i) {
    Value& child = entry_at(i).second;
    if (child.is_object()) {
      resolve_value(child, run, child_path(path, entry_at(i).first), depth + 1);
    } else if (Array* items = child.if_array()) {
      std::string items_path = child_path(path, entry_at(i).first);
      // Every object element of an array uses the array key's path, so they all share one metadata
      // level.
      for (Value& item : *items) {
        if (item.is_object()) resolve_value(item, run, items_path, depth + 1);
      }
    }
  }
  // Metadata is looked up by parent path, then by key. Keys that markers add beyond `count` get no
  // markers.
  if (const KeyMap<Meta>* level = run.metadata.find_value(path)) {
    for (std::size_t i = 0; i < count; ++i) {
      std::string_view key = entry_at(i).first;
      if (const Meta* meta = level->find_value(key))
        apply_markers(KeyContext{run, *object, key, entry_at(i).second, *meta, path});
    }
  }
  // This runs after the markers, so placeholders see the values the chains produced.
  fill_placeholders(*object, run);
}

void mask_secret_literals(Value& node, const Metadata& metadata, std::string_view path) {
  Object* object = node.if_object();
  if (object == nullptr) return;
  // A key with any of these markers has a computed value, so its literal is left unwrapped.
  static constexpr std::string_view COMPUTING_MARKERS[] = {"env",     "ref",     "map",     "calc",    "i18n",
                                                           "once",    "join",    "watch",   "alias",   "split",
                                                           "include", "default", "replace", "fallback"};
  if (const KeyMap<Meta>* level = metadata.find_value(path)) {
    for (const auto& [key, meta] : *level) {
      if (!has_marker(meta, "secret")) continue;
      bool computed = false;
      for (std::string_view marker : COMPUTING_MARKERS) computed = computed || has_marker(meta, marker);
      if (computed) continue;
      Value* value = object->find_value(key);
      if (value == nullptr) continue;
      // Only scalars are wrapped, by their one-line text: the Int 8080 becomes a Secret holding
      // "8080", and null becomes a Secret holding "null". Containers and existing secrets are left
      // alone.
      switch (value->kind()) {
        case Value::Kind::String:
        case Value::Kind::Int:
        case Value::Kind::Float:
        case Value::Kind::Bool:
        case Value::Kind::Null:
          *value = Value(Secret{value_to_string(*value)});
          break;
        default:
          break;
      }
    }
  }
  // The whole tree is visited after this level. Array elements are passed in directly, and the
  // call returns at once for any element that is not an object.
  for (auto& [key, child] : *object) {
    if (child.is_object()) {
      mask_secret_literals(child, metadata, child_path(path, key));
    } else if (Array* items = child.if_array()) {
      std::string items_path = child_path(path, key);
      for (Value& item : *items) mask_secret_literals(item, metadata, items_path);
    }
  }
}

}  // namespace kirv::engine
