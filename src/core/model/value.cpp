#include "kirv/value.hpp"

namespace kirv {

namespace {

constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

}  // namespace

// Objects without an index are searched linearly and need no hash.
std::size_t Object::find_index(std::string_view key, std::size_t hash) const {
  if (slots_.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].first == key) return i;
    }
    return NOT_FOUND;
  }
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    std::uint32_t held = slots_[slot];
    if (held == EMPTY_SLOT) return NOT_FOUND;
    if (entries_[held - 1].first == key) return held - 1;
  }
}

void Object::index_entry(std::size_t entry, std::size_t hash) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  while (slots_[slot] != EMPTY_SLOT) slot = (slot + 1) & mask;
  slots_[slot] = static_cast<std::uint32_t>(entry + 1);
}

void Object::rebuild_index() {
  // At most half full, so probes stay short.
  std::size_t capacity = 4 * INDEX_THRESHOLD;
  while (capacity < 2 * entries_.size()) capacity *= 2;
  slots_.assign(capacity, EMPTY_SLOT);
  for (std::size_t i = 0; i < entries_.size(); ++i) index_entry(i, KeyHash{}(entries_[i].first));
}

Value& Object::set(std::string_view key, Value value) {
  const bool indexed = !slots_.empty();
  const std::size_t hash = indexed ? KeyHash{}(key) : 0;
  std::size_t found = find_index(key, hash);
  if (found != NOT_FOUND) return entries_[found].second = std::move(value);
  if (entries_.empty()) entries_.reserve(4);
  entries_.emplace_back(std::string(key), std::move(value));
  if (indexed && 2 * entries_.size() <= slots_.size()) {
    index_entry(entries_.size() - 1, hash);
  } else if (entries_.size() >= INDEX_THRESHOLD) {
    rebuild_index();
  }
  return entries_.back().second;
}

Value* Object::find_value(std::string_view key) { return const_cast<Value*>(std::as_const(*this).find_value(key)); }

const Value* Object::find_value(std::string_view key) const {
  std::size_t found = find_index(key, slots_.empty() ? 0 : KeyHash{}(key));
  return found == NOT_FOUND ? nullptr : &entries_[found].second;
}

bool operator==(const Object& a, const Object& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const Value* other = b.find_value(key);
    if (other == nullptr || !(*other == value)) return false;
  }
  return true;
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::String:
      return a.as_string() == b.as_string();
    case Value::Kind::Int:
      return a.as_int() == b.as_int();
    case Value::Kind::Float:
      return a.as_float() == b.as_float();  // IEEE: NaN != NaN, 0.0 == -0.0
    case Value::Kind::Bool:
      return a.as_bool() == b.as_bool();
    case Value::Kind::Null:
      return true;
    case Value::Kind::Array:
      return a.as_array() == b.as_array();
    case Value::Kind::Object:
      return a.as_object() == b.as_object();
    case Value::Kind::Secret:
      return a.as_secret().text == b.as_secret().text;
  }
  return false;
}

}  // namespace kirv
