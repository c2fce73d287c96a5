/*
 * Compares two parse results in full: values recursively, objects by key whatever their entry
 * order, arrays element by element in order, and floats by their bit patterns. Directive flags are
 * compared as a tuple, includes and uses pair by pair in order, and metadata by key at both of its
 * levels. Each Meta's float bounds are compared by bits, as values are.
 */
#include "tools/same_reading.hpp"

#include <bit>
#include <cstdint>
#include <optional>
#include <tuple>

namespace kirv {
namespace {

// Entry order is ignored: each key of a is looked up in b, after the sizes match.
bool same_object(const Object& a, const Object& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const Value* other = b.find_value(key);
    if (other == nullptr || !same_value(value, *other)) return false;
  }
  return true;
}

}  // namespace

bool same_value(const Value& a, const Value& b) {
  // Floats are checked before kinds and compared by bits, so a NaN equals the very same NaN, while
  // 0.0 and -0.0 differ.
  if (a.kind() == Value::Kind::Float && b.kind() == Value::Kind::Float) {
    return std::bit_cast<std::uint64_t>(a.as_float()) == std::bit_cast<std::uint64_t>(b.as_float());
  }
  if (a.kind() != b.kind()) return false;
  if (a.kind() == Value::Kind::Object) return same_object(a.as_object(), b.as_object());
  // Scalars other than floats use Value's own equality.
  if (a.kind() != Value::Kind::Array) return a == b;
  const Array& x = a.as_array();
  const Array& y = b.as_array();
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!same_value(x[i], y[i])) return false;
  }
  return true;
}

namespace {

// Bounds by their bits, as floats are compared above: a NaN bound reads as
// itself.
std::optional<std::uint64_t> bound_bits(const std::optional<double>& bound) {
  if (!bound) return std::nullopt;
  return std::bit_cast<std::uint64_t>(*bound);
}

// The min and max bounds go through bound_bits; every other field is compared as one tuple.
bool same_constraints(const Constraints& a, const Constraints& b) {
  auto rest = [](const Constraints& c) {
    return std::tie(c.type_name, c.pattern, c.enum_values, c.required, c.readonly);
  };
  return bound_bits(a.min) == bound_bits(b.min) && bound_bits(a.max) == bound_bits(b.max) && rest(a) == rest(b);
}

bool same_meta(const Meta& a, const Meta& b) {
  if (std::tie(a.markers, a.args, a.type_hint, a.value_text) != std::tie(b.markers, b.args, b.type_hint, b.value_text))
    return false;
  // Two absent constraints count as the same; one absent and one present differ.
  if (a.constraints.has_value() != b.constraints.has_value()) return false;
  return !a.constraints || same_constraints(*a.constraints, *b.constraints);
}

template <class T, class Same>
bool same_map(const KeyMap<T>& a, const KeyMap<T>& b, Same same) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const T* other = b.find_value(key);
    if (other == nullptr || !same(value, *other)) return false;
  }
  return true;
}

}  // namespace

// Includes and uses must match in order, since the order of includes decides which alias wins.
bool same_reading(const ParseResult& a, const ParseResult& b) {
  auto flags = [](const ParseResult& r) { return std::tie(r.active, r.locked, r.tool, r.schema, r.llm); };
  if (flags(a) != flags(b) || a.includes.size() != b.includes.size() || a.uses.size() != b.uses.size()) return false;
  for (std::size_t i = 0; i < a.includes.size(); ++i) {
    if (std::tie(a.includes[i].path, a.includes[i].alias) != std::tie(b.includes[i].path, b.includes[i].alias))
      return false;
  }
  for (std::size_t i = 0; i < a.uses.size(); ++i) {
    if (std::tie(a.uses[i].package, a.uses[i].alias) != std::tie(b.uses[i].package, b.uses[i].alias)) return false;
  }
  auto same_level = [](const KeyMap<Meta>& x, const KeyMap<Meta>& y) { return same_map(x, y, same_meta); };
  return same_value(a.root, b.root) && same_map(a.metadata, b.metadata, same_level);
}

}  // namespace kirv
