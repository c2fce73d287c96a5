// The marker chain of one key: the fixed step order and the reading of
// chain entries.
#include "engine/chain.hpp"

#include "engine/typed_text.hpp"
#include "kirv/engine.hpp"

namespace kirv::engine {

bool has_marker(const Meta& meta, std::string_view name) {
  for (const std::string& entry : meta.markers) {
    if (entry == name) return true;
  }
  return false;
}

std::optional<std::string_view> marker_argument(const Meta& meta, std::string_view name, std::size_t n) {
  for (std::size_t i = 0; i < meta.markers.size(); ++i) {
    if (meta.markers[i] != name) continue;
    if (i + 1 + n < meta.markers.size()) return meta.markers[i + 1 + n];
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> joined_arguments(const Meta& meta, std::string_view name) {
  for (std::size_t i = 0; i < meta.markers.size(); ++i) {
    if (meta.markers[i] != name) continue;
    if (i + 1 == meta.markers.size()) return std::nullopt;
    std::string joined = meta.markers[i + 1];
    for (std::size_t j = i + 2; j < meta.markers.size(); ++j) {
      joined += ':';
      joined += meta.markers[j];
    }
    return joined;
  }
  return std::nullopt;
}

std::string child_path(std::string_view path, std::string_view key) {
  std::string child;
  child.reserve(path.size() + 1 + key.size());
  if (!path.empty()) {
    child += path;
    child += '.';
  }
  child += key;
  return child;
}

std::string KeyContext::full_key() const { return child_path(path, key); }

const Value* find_path_or_sibling(const KeyContext& k, std::string_view path) {
  if (const Value* found = deep_find(k.root(), path)) return found;
  return k.node.find_value(path);
}

void apply_markers(const KeyContext& k) {
  const Meta& meta = k.meta;
  restore_typed_text(k);
  if (has_marker(meta, "include") || has_marker(meta, "import")) {
    apply_include(k);
    return;
  }
  const bool env = has_marker(meta, "env");
  if (env) apply_env(k);
  if (has_marker(meta, "ref")) apply_ref(k);
  if (has_marker(meta, "i18n")) apply_i18n(k);
  if (has_marker(meta, "calc") && apply_calc(k) == Flow::End) return;
  if (has_marker(meta, "alias")) apply_alias(k);
  if (has_marker(meta, "geo")) apply_geo(k);
  if (!env && has_marker(meta, "default")) apply_default(k);
  if (has_marker(meta, "map")) apply_map(k);
  if (has_marker(meta, "fallback")) apply_fallback(k);
  if (has_marker(meta, "watch") && apply_watch(k) == Flow::End) return;
  if (meta.constraints) validate_constraints(k.node, k.key, *meta.constraints);
}

}  // namespace kirv::engine
