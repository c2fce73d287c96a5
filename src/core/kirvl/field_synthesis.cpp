// The field list kirvl_write declares when the caller gives none: every key
// of every record, in the order first seen.
#include <algorithm>

#include "kirv/kirvl.hpp"

namespace kirv {

void FieldSynthesis::add(const Object& record, bool keep_order) {
  if (keep_order) {
    for (const auto& entry : record) add_name(entry.first);
    return;
  }
  std::vector<const std::string*> keys;
  keys.reserve(record.size());
  for (const auto& entry : record) keys.push_back(&entry.first);
  std::sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  for (const std::string* key : keys) add_name(*key);
}

void FieldSynthesis::add_name(std::string_view name) {
  if (seen_.find_value(name) != nullptr) return;
  seen_.set(name, 0);
  fields_.emplace_back(std::string(name));
}

}  // namespace kirv
