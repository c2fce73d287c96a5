// The encoder's string table: every distinct text once. Texts are numbered
// in the order they are first met while the body is encoded, then renumbered
// by where they stand: object keys first, then the values under each key,
// key by key in byte order, then the texts of the metadata and includes;
// within each group, in the order first met. Texts of one field tend to
// share words and forms, and side by side the compressor finds them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "binary/varint.hpp"
#include "kirv/entry_map.hpp"

namespace kirv::binary {

// Where a text stands.
struct TextPlace {
  enum class Kind : std::uint8_t { Key, Value, Section };
  Kind kind;
  std::string_view key;  // for a Value: the key it is under (a list's elements, the list's key)
};

// Holds views: the texts and keys must outlive the table.
class StringTable {
 public:
  // The index of text in the order of first meeting, added when new; a
  // text keeps the place it was first met in.
  std::uint32_t intern(std::string_view text, const TextPlace& place) {
    auto [entry, added] = lookup_.try_emplace(text, static_cast<std::uint32_t>(strings_.size()));
    if (added) {
      strings_.push_back(text);
      groups_.push_back(group_of(place));
    }
    return entry->second;
  }

  // Puts the texts in their final order; returns, for each index intern
  // gave, the text's index in that order.
  std::vector<std::uint32_t> sort() {
    // Ranks: keys, the value groups in byte order of their keys, sections.
    std::vector<std::pair<std::string_view, std::uint32_t>> holders(value_groups_.begin(), value_groups_.end());
    std::sort(holders.begin(), holders.end());
    const std::uint32_t group_count = FIRST_VALUE_GROUP + static_cast<std::uint32_t>(holders.size());
    std::vector<std::uint32_t> rank(group_count);
    rank[KEY_GROUP] = 0;
    for (std::uint32_t i = 0; i < holders.size(); ++i) rank[holders[i].second] = i + 1;
    rank[SECTION_GROUP] = group_count - 1;
    // A counting sort by rank keeps the order first met within a group.
    std::vector<std::uint32_t> starts(group_count + 1, 0);
    for (std::uint32_t group : groups_) ++starts[rank[group] + 1];
    for (std::uint32_t r = 0; r < group_count; ++r) starts[r + 1] += starts[r];
    std::vector<std::uint32_t> renumbered(strings_.size());
    std::vector<std::string_view> placed(strings_.size());
    for (std::uint32_t i = 0; i < strings_.size(); ++i) {
      const std::uint32_t at = starts[rank[groups_[i]]]++;
      renumbered[i] = at;
      placed[at] = strings_[i];
    }
    strings_ = std::move(placed);
    return renumbered;
  }

  // The count, then each text's length and bytes in index order.
  void write(OutputBuffer& out) const {
    write_varint(out, strings_.size());
    for (std::string_view text : strings_) {
      write_varint(out, text.size());
      out.write(text);
    }
  }

 private:
  static constexpr std::uint32_t KEY_GROUP = 0;
  static constexpr std::uint32_t SECTION_GROUP = 1;
  static constexpr std::uint32_t FIRST_VALUE_GROUP = 2;

  std::uint32_t group_of(const TextPlace& place) {
    switch (place.kind) {
      case TextPlace::Kind::Key:
        return KEY_GROUP;
      case TextPlace::Kind::Section:
        return SECTION_GROUP;
      case TextPlace::Kind::Value:
        break;
    }
    const auto next = FIRST_VALUE_GROUP + static_cast<std::uint32_t>(value_groups_.size());
    return value_groups_.try_emplace(place.key, next).first->second;
  }

  std::vector<std::string_view> strings_;
  std::vector<std::uint32_t> groups_;  // per text, in the order first met
  // Keyed hashing: the texts come from untrusted documents.
  std::unordered_map<std::string_view, std::uint32_t, KeyHash, KeyEqual> lookup_;
  std::unordered_map<std::string_view, std::uint32_t, KeyHash, KeyEqual> value_groups_;
};

}  // namespace kirv::binary
