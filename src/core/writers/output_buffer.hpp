// Appends to a std::string through a raw cursor. std::string's own append
// is an out-of-line library call; writers that emit millions of short
// pieces spend more time in those calls than in their work.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace kirv {

class OutputBuffer {
 public:
  explicit OutputBuffer(std::string& target) : target_(target), used_(target.size()) { grow(0); }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  // Gives the target its final length.
  ~OutputBuffer() { target_.resize(used_); }

  void put(char c) {
    room(1);
    target_[used_++] = c;
  }

  void write(const char* data, std::size_t n) {
    // An empty view may have no data at all, which memcpy must not see.
    if (n == 0) return;
    room(n);
    char* at = target_.data() + used_;
    if (n <= SMALL_COPY_BYTES) {
      copy_small(at, data, n);
    } else {
      std::memcpy(at, data, n);
    }
    used_ += n;
  }

  void write(std::string_view text) { write(text.data(), text.size()); }

  // Bytes written so far, and a way back to an earlier count.
  std::size_t size() const { return used_; }
  void truncate(std::size_t used) { used_ = used; }

  // Short runs, most indentation, are stored as one block of fixed size
  // instead of a library call when the room for it is there anyway; what
  // lies past the new end is written over or cut later.
  void fill(std::size_t n, char c) {
    if (n <= FILL_BYTES && target_.size() - used_ >= FILL_BYTES) [[likely]] {
      char block[FILL_BYTES];
      std::memset(block, c, FILL_BYTES);
      std::memcpy(target_.data() + used_, block, FILL_BYTES);
    } else {
      room(n);
      std::memset(target_.data() + used_, c, n);
    }
    used_ += n;
  }

 private:
  // std::string cannot grow without zero-filling the new room, so the room
  // grows a chunk at a time, just ahead of the cursor: the zeroed bytes are
  // still in cache when they are written over, and the capacity the string
  // keeps for later growth is never touched.
  static constexpr std::size_t GROW_BYTES = 4096;
  static constexpr std::size_t FILL_BYTES = 16;

  // Most pieces are short keys and values: two copies of fixed size that
  // overlap in the middle cost less than the library call.
  static constexpr std::size_t SMALL_COPY_BYTES = 16;

  static void copy_small(char* to, const char* from, std::size_t n) {
    if (n >= 8) {
      copy_fixed<8>(to, from);
      copy_fixed<8>(to + n - 8, from + n - 8);
    } else if (n >= 4) {
      copy_fixed<4>(to, from);
      copy_fixed<4>(to + n - 4, from + n - 4);
    } else {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }

  template <std::size_t N>
  static void copy_fixed(char* to, const char* from) {
    char piece[N];
    std::memcpy(piece, from, N);
    std::memcpy(to, piece, N);
  }

  void room(std::size_t n) {
    if (target_.size() - used_ < n) [[unlikely]]
      grow(n);
  }

  // Kept out of line so that the appends above stay small enough to inline.
  [[gnu::noinline]] void grow(std::size_t n) {
    std::size_t wanted = used_ + std::max(n, GROW_BYTES);
    if (wanted > target_.capacity()) target_.reserve(std::max(wanted, 2 * target_.capacity()));
    target_.resize(wanted);
  }

  std::string& target_;
  std::size_t used_;
};

}  // namespace kirv
