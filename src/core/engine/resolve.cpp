// resolve: the order in which a document's includes, inheritance, private
// keys, secrets, chains and final checks are applied.
#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/budget.hpp"
#include "engine/includes.hpp"
#include "engine/packages.hpp"
#include "engine/resolve_options.hpp"
#include "engine/walk.hpp"
#include "kirv/engine.hpp"
#include "kirv/plugin.hpp"

namespace kirv {
namespace {

using engine::has_marker;
using engine::IncludeTable;
using engine::ResolveOptions;

void register_file_includes(const std::vector<IncludeDirective>& includes, const ResolveOptions& options,
                            IncludeTable& table) {
  if (engine::include_depth_reached(options)) return;
  for (const IncludeDirective& directive : includes) {
    auto root = engine::load_included(directive.path, options);
    if (root) table.set(directive.alias, std::move(root.value()));
  }
}

// Documents named by top-level include keys, for placeholders; the keys'
// own markers replace their values later.
void register_key_includes(const Metadata& metadata, const Object& root, const ResolveOptions& options,
                           IncludeTable& table, std::unordered_set<std::string>& registered) {
  // Without this bound, a document that includes itself this way would
  // recurse until the stack runs out.
  if (engine::include_depth_reached(options)) return;
  const KeyMap<Meta>* level = metadata.find_value("");
  if (level == nullptr) return;
  for (const auto& [key, meta] : *level) {
    if (!has_marker(meta, "import") && !has_marker(meta, "include")) continue;
    const Value* path = root.find_value(key);
    if (path == nullptr || !path->is_string() || table.find_value(key) != nullptr) continue;
    auto included = engine::load_included(path->as_string(), options);
    if (included) {
      table.set(key, std::move(included.value()));
      registered.insert(key);
    }
  }
}

// Every parent merged is a copy, charged to the budget: an heir that would
// pass it holds the refusal instead.
void apply_inheritance(const Metadata& metadata, Object& root, ResolutionBudget& budget) {
  const KeyMap<Meta>* level = metadata.find_value("");
  if (level == nullptr) return;
  std::vector<std::pair<std::string, std::vector<std::string>>> heirs;
  for (const auto& [key, meta] : *level) {
    auto inherit = std::find(meta.markers.begin(), meta.markers.end(), "inherit");
    if (inherit == meta.markers.end()) continue;
    std::vector<std::string> parents(inherit + 1, meta.markers.end());
    if (parents.empty()) parents = meta.args;
    heirs.emplace_back(key, std::move(parents));
  }
  auto merge_from = [&](Object& merged, std::string_view name) {
    const Value* source = root.find_value(name);
    if (source == nullptr || !source->is_object()) return true;
    if (engine::charge(&budget, *source, engine::depth_room_under({})) != engine::Charge::Taken) return false;
    for (const auto& [key, value] : source->as_object()) merged.set(key, value);
    return true;
  };
  for (const auto& [key, parents] : heirs) {
    Object merged;
    bool charged = true;
    for (const std::string& parent : parents) charged = charged && merge_from(merged, parent);
    charged = charged && merge_from(merged, key);
    root.set(key, charged ? Value(std::move(merged)) : Value(TOO_MUCH_PRODUCED));
  }
}

// Top-level keys starting with "_" are templates for inheritance only.
void drop_private_keys(Value& root) {
  Object* object = root.if_object();
  if (object == nullptr) return;
  auto is_private = [](const auto& entry) { return entry.first.starts_with('_'); };
  if (std::none_of(object->begin(), object->end(), is_private)) return;
  Object kept;
  kept.reserve(object->size());
  for (auto& entry : *object) {
    if (!is_private(entry)) kept.set(entry.first, std::move(entry.second));
  }
  *object = std::move(kept);
}

// Package values fill only the names the document leaves free.
void merge_packages(Object& packages, Object& root) {
  for (auto& [alias, value] : packages) {
    if (root.find_value(alias) == nullptr) root.set(alias, std::move(value));
  }
}

bool any_marker(const Metadata& metadata, std::string_view name) {
  for (const auto& [path, level] : metadata) {
    for (const auto& [key, meta] : level) {
      if (has_marker(meta, name)) return true;
    }
  }
  return false;
}

}  // namespace

void resolve(ParseResult& document, const Options& options) {
  // A static document needs no copy of the options.
  if (document.active) engine::resolve(document, ResolveOptions(options));
}

void engine::resolve(ParseResult& document, ResolveOptions options) {
  if (!document.active) return;
  Metadata metadata = std::move(document.metadata);
  std::vector<IncludeDirective> includes = std::move(document.includes);
  std::vector<UseDirective> uses = std::move(document.uses);
  document.metadata.clear();
  document.includes.clear();
  document.uses.clear();

  const bool outermost = !options.budget;
  if (outermost) options.budget = std::make_shared<ResolutionBudget>();
  Object packages;
  if (!uses.empty()) {
    auto runtime = std::make_shared<WasmMarkerRuntime>();
    packages = load_packages(uses, options, *runtime);
    // This document's plug-ins replace any the caller's options carried.
    if (!runtime->marker_map.empty()) options.wasm_runtime = std::move(runtime);
  }

  IncludeTable table;
  std::unordered_set<std::string> key_includes;
  register_file_includes(includes, options, table);
  if (Object* root = document.root.if_object()) {
    register_key_includes(metadata, *root, options, table, key_includes);
    merge_packages(packages, *root);
  }
  // Masked before inheritance copies them, so that an heir, which carries no
  // markers of its own for the copied keys, receives them hidden.
  if (any_marker(metadata, "secret")) engine::mask_secret_literals(document.root, metadata, "");
  if (Object* root = document.root.if_object()) apply_inheritance(metadata, *root, *options.budget);
  drop_private_keys(document.root);

  KeyMap<std::string> types;
  KeyMap<Constraints> constraints;
  for (const auto& [path, level] : metadata) {
    for (const auto& [key, meta] : level) {
      if (meta.type_hint) types.set(key, *meta.type_hint);
      if (meta.constraints) constraints.set(key, *meta.constraints);
    }
  }

  engine::Resolution run{document.root, options, metadata, table, key_includes, {}};
  engine::resolve_value(document.root, run, "", 0);
  if (!constraints.empty()) validate_field_constraints(document.root, constraints, &options.budget->patterns);
  if (!types.empty()) validate_field_types(document.root, types);

  document.metadata = std::move(metadata);
  document.includes = std::move(includes);
  if (outermost) document.losses.merge(options.budget->losses);
}

}  // namespace kirv
