// A text built piece by piece up to a byte limit, cut on a character
// boundary, for the steps whose output could otherwise outgrow their input
// many times over.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "util/unicode.hpp"

namespace kirv::engine {

class BoundedText {
 public:
  BoundedText(std::size_t limit, std::size_t hint) : limit_(limit) { text_.reserve(std::min(hint, limit)); }

  // False once the limit is reached.
  bool append(std::string_view piece) {
    const std::size_t room = limit_ - text_.size();
    if (piece.size() <= room) {
      text_.append(piece);
      return true;
    }
    text_.append(piece.substr(0, unicode::floor_char_boundary(piece, room)));
    return false;
  }

  std::string take() && { return std::move(text_); }

 private:
  std::size_t limit_;
  std::string text_;
};

}  // namespace kirv::engine
