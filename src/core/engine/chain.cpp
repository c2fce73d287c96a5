// The marker chain of one key: the fixed step order and the reading of
// chain entries.
#include "engine/chain.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "engine/budget.hpp"
#include "engine/typed_text.hpp"
#include "engine/values.hpp"
#include "kirv/engine.hpp"
#include "util/numbers.hpp"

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
  if (x <= -numbers::TWO_TO_63) return std::numeric_limits<std::int64_t>::min();
  if (x >= numbers::TWO_TO_63) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(x);
}

std::string KeyContext::full_key() const { return child_path(path, key); }

namespace {

// What to store instead of a value the budget or the nesting bound refused.
Value refusal(Charge charge) { return Value(charge == Charge::TooDeep ? NESTING_ERROR : TOO_MUCH_PRODUCED); }

}  // namespace

void KeyContext::store(Value value) const {
  const Charge charged = charge(run.options.budget.get(), value, depth_room_under(path));
  slot = charged == Charge::Taken ? std::move(value) : refusal(charged);
}

void KeyContext::store_copy(const Value& source) const {
  const Charge charged = charge(run.options.budget.get(), source, depth_room_under(path));
  slot = charged == Charge::Taken ? Value(source) : refusal(charged);
}

const Value* find_path_or_sibling(const KeyContext& k, std::string_view path) {
  if (const Value* found = deep_find(k.root(), path)) return found;
  // A top-level key's siblings are the root's keys, searched already.
  if (&k.node == k.run.root.if_object()) return nullptr;
  return k.node.find_value(path);
}

namespace {

// The built-in step names, one bit each.
constexpr std::string_view STEP_NAMES[] = {"spam",    "include",  "import", "env",     "random", "ref",     "i18n",
                                           "calc",    "alias",    "secret", "unique",  "geo",    "split",   "join",
                                           "default", "clamp",    "round",  "map",     "format", "replace", "sort",
                                           "sum",     "fallback", "once",   "version", "watch",  "prompt"};

// The steps whose name starts with each ASCII byte.
constexpr std::array<std::uint32_t, 128> STEPS_BY_FIRST_BYTE = [] {
  std::array<std::uint32_t, 128> steps{};
  for (std::size_t i = 0; i < std::size(STEP_NAMES); ++i) {
    steps[static_cast<unsigned char>(STEP_NAMES[i][0])] |= std::uint32_t{1} << i;
  }
  return steps;
}();

// The bit of the step an entry names, 0 for none. An entry is compared only
// with the names sharing its first byte: arguments, mostly numbers, with
// none at all.
std::uint32_t step_named(std::string_view entry) {
  if (entry.empty() || static_cast<unsigned char>(entry[0]) >= STEPS_BY_FIRST_BYTE.size()) return 0;
  for (std::uint32_t candidates = STEPS_BY_FIRST_BYTE[static_cast<unsigned char>(entry[0])]; candidates != 0;
       candidates &= candidates - 1) {
    const int i = std::countr_zero(candidates);
    if (entry == STEP_NAMES[i]) return std::uint32_t{1} << i;
  }
  return 0;
}

// Which steps a chain switches on, found in one pass over its entries
// rather than one pass per step.
class StepSet {
 public:
  explicit StepSet(const Meta& meta) {
    for (std::size_t e = 0; e < meta.markers.size(); ++e) {
      const std::string& entry = meta.markers[e];
      // once:random names once's generator; were it to switch the random
      // step on, that step would end the chain on the empty list the
      // parser opens for it, and the generator could never run.
      if (entry == "random" && e > 0 && meta.markers[e - 1] == "once") continue;
      bits_ |= step_named(entry);
    }
  }

  bool operator()(std::uint32_t step) const { return (bits_ & step) != 0; }
  bool any() const { return bits_ != 0; }

 private:
  std::uint32_t bits_ = 0;
};

// The bit of a step name, resolved at compile time.
consteval std::uint32_t step(std::string_view name) {
  for (std::size_t i = 0; i < std::size(STEP_NAMES); ++i) {
    if (name == STEP_NAMES[i]) return std::uint32_t{1} << i;
  }
  throw "not a step name";
}

// Steps 1 to 27 of the chain; End when a step cut it short.
Flow run_steps(const KeyContext& k, const StepSet& on) {
  if (on(step("spam")) && apply_spam(k) == Flow::End) return Flow::End;
  if (on(step("include")) || on(step("import"))) {
    apply_include(k);
    return Flow::End;
  }
  const bool env = on(step("env"));
  if (env) apply_env(k);
  if (on(step("random")) && apply_random(k) == Flow::End) return Flow::End;
  const bool calculated = on(step("ref")) && apply_ref(k);
  if (on(step("i18n"))) apply_i18n(k);
  if (!calculated && on(step("calc")) && apply_calc(k) == Flow::End) return Flow::End;
  if (on(step("alias"))) apply_alias(k);
  if (on(step("secret"))) apply_secret(k);
  if (on(step("unique"))) apply_unique(k);
  if (on(step("geo"))) apply_geo(k);
  if (on(step("split"))) apply_split(k);
  if (on(step("join"))) apply_join(k);
  if (!env && on(step("default"))) apply_default(k);
  if (on(step("clamp"))) apply_clamp(k);
  if (on(step("round"))) apply_round(k);
  if (on(step("map"))) apply_map(k);
  if (on(step("format"))) apply_format(k);
  if (on(step("replace"))) apply_replace(k);
  if (on(step("sort"))) apply_sort(k);
  if (on(step("sum"))) apply_sum(k);
  if (on(step("fallback"))) apply_fallback(k);
  if (on(step("once"))) apply_once(k);
  if (on(step("version"))) apply_version(k);
  if (on(step("watch")) && apply_watch(k) == Flow::End) return Flow::End;
  if (on(step("prompt"))) apply_prompt(k);
  if (k.options().wasm_runtime) apply_plugin(k);
  return Flow::Continue;
}

}  // namespace

void apply_markers(const KeyContext& k) {
  const StepSet on(k.meta);
  // With the budget spent no step can store its value; running the chain
  // would only build values to refuse them. Keys without steps (an heir, a
  // checked literal) keep what they hold.
  if (on.any() && spent(k.run.options.budget.get())) {
    k.slot = Value(TOO_MUCH_PRODUCED);
    return;
  }
  restore_typed_text(k);
  const Flow flow = run_steps(k, on);
  // Steps after the secret step (once, watch, fallback, ...) and steps that
  // end the chain early produce values too: a key marked secret ends
  // hidden whatever produced its value. A chain cut short with null (an
  // empty random list) has nothing to hide and stays null.
  const bool cut_to_null = flow == Flow::End && k.slot.kind() == Value::Kind::Null;
  if (has_marker(k.meta, "secret") && !cut_to_null) apply_secret(k);
  if (flow == Flow::Continue && k.meta.constraints)
    validate_constraints(k.node, k.key, *k.meta.constraints,
                         k.options().budget ? &k.options().budget->patterns : nullptr);
}

}  // namespace kirv::engine
