// The marker chain of one key: the fixed step order and the reading of
// chain entries.
#include "engine/chain.hpp"

#include <cmath>
#include <limits>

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

std::int64_t saturating_int64(double x) {
  if (std::isnan(x)) return 0;
  if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(x);
}

std::string KeyContext::full_key() const { return child_path(path, key); }

const Value* find_path_or_sibling(const KeyContext& k, std::string_view path) {
  if (const Value* found = deep_find(k.root(), path)) return found;
  return k.node.find_value(path);
}

namespace {

// Steps 1 to 27 of the chain; End when a step cut it short.
Flow run_steps(const KeyContext& k) {
  const Meta& meta = k.meta;
  auto on = [&](std::string_view marker) { return has_marker(meta, marker); };
  if (on("spam") && apply_spam(k) == Flow::End) return Flow::End;
  if (on("include") || on("import")) {
    apply_include(k);
    return Flow::End;
  }
  const bool env = on("env");
  if (env) apply_env(k);
  if (on("random") && apply_random(k) == Flow::End) return Flow::End;
  const bool calculated = on("ref") && apply_ref(k);
  if (on("i18n")) apply_i18n(k);
  if (!calculated && on("calc") && apply_calc(k) == Flow::End) return Flow::End;
  if (on("alias")) apply_alias(k);
  if (on("secret")) apply_secret(k);
  if (on("unique")) apply_unique(k);
  if (on("geo")) apply_geo(k);
  if (on("split")) apply_split(k);
  if (on("join")) apply_join(k);
  if (!env && on("default")) apply_default(k);
  if (on("clamp")) apply_clamp(k);
  if (on("round")) apply_round(k);
  if (on("map")) apply_map(k);
  if (on("format")) apply_format(k);
  if (on("replace")) apply_replace(k);
  if (on("sort")) apply_sort(k);
  if (on("sum")) apply_sum(k);
  if (on("fallback")) apply_fallback(k);
  if (on("once")) apply_once(k);
  if (on("version")) apply_version(k);
  if (on("watch") && apply_watch(k) == Flow::End) return Flow::End;
  if (on("prompt")) apply_prompt(k);
  return Flow::Continue;
}

}  // namespace

void apply_markers(const KeyContext& k) {
  restore_typed_text(k);
  const Flow flow = run_steps(k);
  // Steps after the secret step (once, watch, fallback, ...) and steps that
  // end the chain early produce values too: a key marked secret ends
  // hidden whatever produced its value.
  if (has_marker(k.meta, "secret")) apply_secret(k);
  if (flow == Flow::Continue && k.meta.constraints) validate_constraints(k.node, k.key, *k.meta.constraints);
}

}  // namespace kirv::engine
