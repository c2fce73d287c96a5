// What the marker steps of one key share: the key's place in the document,
// reading the chain, and storing a result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/resolve_options.hpp"
#include "kirv/value.hpp"

namespace kirv::engine {

// The include table: resolved roots of included documents by alias (file
// level) or key name (key level).
using IncludeTable = Object;

// What one resolution shares with every key it processes. `root` is the
// live document: lookups read it while the objects inside it change.
struct Resolution {
  Value& root;
  const ResolveOptions& options;
  const Metadata& metadata;
  const IncludeTable& includes;
  // Top-level keys whose documents the include table got from their own
  // include marker's path; that marker takes the document from there.
  const std::unordered_set<std::string>& key_includes;
  // Objects whose key names all let calc substitute in one pass (see
  // markers_calc.cpp), by address; key names do not change during the walk.
  std::unordered_map<const Object*, bool> plain_names;
};

// One key whose chain is running; `node` is the object holding it and
// `slot` the key's value in it. No step adds keys to `node`, so the slot
// stays put while the chain runs.
struct KeyContext {
  Resolution& run;
  Object& node;
  std::string_view key;
  Value& slot;
  const Meta& meta;
  std::string_view path;

  const Value& root() const { return run.root; }
  const ResolveOptions& options() const { return run.options; }
  // Stores a value a step produced, charged to the resolution's budget and
  // kept within the walk's nesting bound; an error text when it is not.
  void store(Value value) const;
  // The same for a copy of source, checked before anything is copied.
  void store_copy(const Value& source) const;
  // The key's dotted path from the root.
  std::string full_key() const;
};

// Whether a step lets the rest of the chain run.
enum class Flow : bool { Continue, End };

// A marker is on when any chain entry spells its name.
bool has_marker(const Meta& meta, std::string_view name);

// The n-th entry after the first entry spelling name (n = 0 is the first
// argument).
std::optional<std::string_view> marker_argument(const Meta& meta, std::string_view name, std::size_t n = 0);

// Every entry after the first entry spelling name, joined with ":", so an
// argument holding colons survives the chain's splitting; empty when there
// is none.
std::optional<std::string> joined_arguments(const Meta& meta, std::string_view name);

// A lookup by path first, then the sibling key of that name; null when
// neither exists.
const Value* find_path_or_sibling(const KeyContext& k, std::string_view path);

inline bool is_number(const Value& value) {
  return value.kind() == Value::Kind::Int || value.kind() == Value::Kind::Float;
}
// The value when it is a number, else null.
inline const Value* numeric(const Value* value) { return value && is_number(*value) ? value : nullptr; }
inline double number_of(const Value& value) {
  return value.kind() == Value::Kind::Int ? static_cast<double>(value.as_int()) : value.as_float();
}

// Truncated toward zero, saturating at the 64-bit limits; NaN gives 0.
std::int64_t saturating_int64(double x);

// text with every occurrence of find (not empty), scanning from the left,
// replaced by with; never longer than MAX_REPLACE_BYTES.
std::string replace_every(std::string_view text, std::string_view find, std::string_view with);

// The dotted path of a child key below the node at path.
std::string child_path(std::string_view path, std::string_view key);

// Runs the key's chain in the engine's fixed step order.
void apply_markers(const KeyContext& k);

// --- steps, by family ------------------------------------------------------

// Lookups (markers_lookup.cpp).
void apply_env(const KeyContext& k);
void apply_default(const KeyContext& k);
// True when the calc suffix was applied, which stands for the calc step.
bool apply_ref(const KeyContext& k);
void apply_alias(const KeyContext& k);
void apply_i18n(const KeyContext& k);
void apply_geo(const KeyContext& k);
void apply_map(const KeyContext& k);
// The plural form a count takes in a language: "zero", "one", "two",
// "few", "many" or "other".
std::string_view plural_category(std::string_view language, std::int64_t n);

// Arithmetic (markers_calc.cpp).
Flow apply_calc(const KeyContext& k);
// "CALC_ERR: ..." or the normalised number of evaluating expression.
Value evaluate_to_value(std::string_view expression);

// Transformations of the value itself (markers_transform.cpp,
// markers_format.cpp).
void apply_secret(const KeyContext& k);
void apply_unique(const KeyContext& k);
void apply_split(const KeyContext& k);
void apply_join(const KeyContext& k);
void apply_clamp(const KeyContext& k);
void apply_round(const KeyContext& k);
void apply_format(const KeyContext& k);
void apply_replace(const KeyContext& k);
void apply_sort(const KeyContext& k);
void apply_sum(const KeyContext& k);
void apply_version(const KeyContext& k);
void apply_prompt(const KeyContext& k);

// Values from outside the document (markers_state.cpp).
Flow apply_spam(const KeyContext& k);
Flow apply_random(const KeyContext& k);
void apply_once(const KeyContext& k);

// The first chain entry a plug-in of the resolution provides
// (markers_plugin.cpp).
void apply_plugin(const KeyContext& k);

// Files (markers_file.cpp).
void apply_include(const KeyContext& k);
Flow apply_watch(const KeyContext& k);
void apply_fallback(const KeyContext& k);
// The value at a dotted path inside a file's text, read as JSON when the
// extension is "json" and as a KIRV document (unresolved) otherwise; what
// the KIRV parser cut goes to *losses when given.
std::optional<Value> extract_from_file_content(std::string_view text, std::string_view path,
                                               const std::optional<std::string>& extension,
                                               LossReport* losses = nullptr);

}  // namespace kirv::engine
