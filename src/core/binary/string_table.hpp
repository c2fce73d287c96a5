// The encoder's string table: every distinct text once, numbered in the
// order it was first met.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "binary/varint.hpp"
#include "kirv/entry_map.hpp"

namespace kirv::binary {

// Holds views: the texts must outlive the table.
class StringTable {
 public:
  // The index of text, added when new.
  std::uint32_t intern(std::string_view text) {
    auto [entry, added] = lookup_.try_emplace(text, static_cast<std::uint32_t>(strings_.size()));
    if (added) strings_.push_back(text);
    return entry->second;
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
  std::vector<std::string_view> strings_;
  // Keyed hashing: the texts come from untrusted documents.
  std::unordered_map<std::string_view, std::uint32_t, KeyHash, KeyEqual> lookup_;
};

}  // namespace kirv::binary
