// The diff written as JSON straight from the two documents. Canonical JSON
// orders every object's keys, so both key sets are sorted once and walked
// side by side: that pairs each key with its counterpart (no lookups, which
// with keys in another order miss the cache every time) and meets the keys
// in the order they are written. Each entry is read once, while its key is
// compared, and its text goes into its section's buffer there and then.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kirv/diff.hpp"
#include "writers/json_output.hpp"
#include "writers/sorted_entries.hpp"

namespace kirv {
namespace {

using Entry = Object::Entry;
using Entries = std::span<const Entry>;
using Sorted = SortableEntry<Entry>;
constexpr SortsBefore before;

// Key order, and the entries of one key in the order they were stored.
struct KeyThenPlace {
  bool operator()(const Sorted& a, const Sorted& b) const {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const int order = std::string_view(a.entry->first).compare(b.entry->first);
    return order != 0 ? order < 0 : a.entry < b.entry;
  }
};

bool same_key(const Sorted& a, const Sorted& b) { return a.prefix == b.prefix && a.entry->first == b.entry->first; }

// The entries in key order, each key once with its last entry.
std::vector<Sorted> sorted_entries(Entries stored) {
  std::vector<Sorted> entries;
  entries.reserve(stored.size());
  for (const Entry& entry : stored) entries.push_back(Sorted::of(entry));
  constexpr KeyThenPlace order;
  if (!std::is_sorted(entries.begin(), entries.end(), order)) std::sort(entries.begin(), entries.end(), order);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && same_key(entries[i], entries[i + 1])) continue;
    entries[kept++] = entries[i];
  }
  entries.resize(kept);
  return entries;
}

// The walk visits entries in key order, which is seldom where they lie: it
// fetches those some steps ahead so as not to wait on each.
constexpr std::size_t PREFETCH_DISTANCE = 16;

void prefetch_ahead(const std::vector<Sorted>& entries, std::size_t i) {
  if (i + PREFETCH_DISTANCE >= entries.size()) return;
  // An entry may straddle two cache lines: its key in one, its value in the next.
  const Entry* entry = entries[i + PREFETCH_DISTANCE].entry;
  __builtin_prefetch(entry);
  __builtin_prefetch(reinterpret_cast<const char*>(entry + 1) - 1);
}

// The depths diff_to_value gives: its sections sit one level below the top,
// their values two, and a change's "from" and "to" three.
constexpr std::size_t SECTION_VALUE_DEPTH = 2;
constexpr std::size_t CHANGE_VALUE_DEPTH = 3;

// One section's text without its brackets: entries are appended as the walk
// meets them, in key order.
class Section {
 public:
  Section() { out_.emplace(text_); }

  void key(std::string_view key) {
    if (out_->size() > 0) out_->put(',');
    append_json_string(*out_, key);
  }

  void entry(std::string_view key, const Value& value) {
    this->key(key);
    out_->put(':');
    append_json_value(*out_, value, SECTION_VALUE_DEPTH);
  }

  void change(std::string_view key, const Value& from, const Value& to) {
    this->key(key);
    out_->write(R"(:{"from":)");
    append_json_value(*out_, from, CHANGE_VALUE_DEPTH);
    out_->write(R"(,"to":)");
    append_json_value(*out_, to, CHANGE_VALUE_DEPTH);
    out_->put('}');
  }

  // The section's text; it takes no more entries.
  const std::string& finish() {
    out_.reset();
    return text_;
  }

 private:
  std::string text_;
  std::optional<OutputBuffer> out_;  // writes into text_ until finished
};

}  // namespace

std::string diff_to_json(Entries first, Entries second) {
  const std::vector<Sorted> a = sorted_entries(first);
  const std::vector<Sorted> b = sorted_entries(second);
  Section added, changed, removed, unchanged;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    prefetch_ahead(a, i);
    prefetch_ahead(b, j);
    if (j == b.size() || (i < a.size() && before(a[i], b[j]))) {
      removed.entry(a[i].entry->first, a[i].entry->second);
      ++i;
    } else if (i == a.size() || before(b[j], a[i])) {
      added.entry(b[j].entry->first, b[j].entry->second);
      ++j;
    } else {
      const Entry& from = *a[i++].entry;
      const Value& to = b[j++].entry->second;
      if (deep_equal(from.second, to)) {
        unchanged.key(from.first);
      } else {
        changed.change(from.first, from.second, to);
      }
    }
  }
  Section* sections[] = {&added, &changed, &removed, &unchanged};
  constexpr std::string_view HEADS[] = {R"({"added":{)", R"(},"changed":{)", R"(},"removed":{)", R"(},"unchanged":[)"};
  constexpr std::string_view TAIL = "]}";
  std::size_t size = TAIL.size();
  for (std::size_t k = 0; k < std::size(sections); ++k) size += HEADS[k].size() + sections[k]->finish().size();
  std::string json;
  json.reserve(size);
  for (std::size_t k = 0; k < std::size(sections); ++k) {
    json += HEADS[k];
    json += sections[k]->finish();
  }
  json += TAIL;
  return json;
}

}  // namespace kirv
