// Where a run of bytes that JSON strings hold as they are ends: the JSON
// reader copies such runs between escapes, the JSON writer between the bytes
// it escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/swar.hpp"

namespace kirv {

// The bytes that end a run: quotation mark, backslash and control characters.
inline bool ends_plain_run(unsigned char c) noexcept { return c < 0x20 || c == '"' || c == '\\'; }

// Position of the first byte at or after i that ends a run, or the text's
// size; `seen` collects the bits of every byte passed over, so that a caller
// learns whether the run was all ASCII without another pass. Eight bytes at a
// time while none of them ends it: most strings hold no such byte at all.
inline std::size_t plain_run_end(std::string_view text, std::size_t i, std::uint64_t& seen) noexcept {
  for (; i + 8 <= text.size(); i += 8) {
    const std::uint64_t w = swar::load(text.data() + i);
    const std::uint64_t ends = swar::bytes_below(w, 0x20) | swar::bytes_equal(w, '"') | swar::bytes_equal(w, '\\');
    if (ends == 0) {
      seen |= w;
      continue;
    }
    // The first byte flagged is one that ends the run: strings shorter than
    // a word end here.
    const unsigned first = swar::first_byte(ends);
    seen |= w & ((std::uint64_t{1} << (8 * first)) - 1);
    return i + first;
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (ends_plain_run(c)) break;
    seen |= c;
  }
  return i;
}

}  // namespace kirv
