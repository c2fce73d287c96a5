// A bounds-checked cursor over an inflated .kirvb body. Reads report a
// fault by returning false; the first fault's message is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "binary/varint.hpp"

namespace kirv::binary {

class BodyReader {
 public:
  explicit BodyReader(std::string_view body)
      : data_(reinterpret_cast<const unsigned char*>(body.data())), size_(body.size()) {}

  std::size_t remaining() const { return size_ - pos_; }

  // Records the fault; returns false for the caller to return.
  bool fail(std::string message) {
    failure_ = std::move(message);
    return false;
  }
  std::string& failure() { return failure_; }

  // Unsigned LEB128. The tenth byte carries bit 63 only.
  bool varint(std::uint64_t& out) {
    if (pos_ < size_ && data_[pos_] < 0x80) [[likely]] {
      out = data_[pos_++];
      return true;
    }
    std::uint64_t value = 0;
    // Nine bytes carry 7 bits each; a tenth carries only bit 63.
    constexpr unsigned LAST_SHIFT = 7 * (MAX_VARINT_BYTES - 1);
    for (unsigned shift = 0;; shift += 7) {
      if (pos_ == size_) return fail("unexpected end of data in varint");
      unsigned char b = data_[pos_++];
      if (shift == LAST_SHIFT) {
        if (b & 0x80) return fail("varint overflow");
        out = value | static_cast<std::uint64_t>(b & 1) << 63;
        return true;
      }
      value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) {
        out = value;
        return true;
      }
    }
  }

  bool byte(std::uint8_t& out, std::string_view fault_at_end) {
    if (pos_ == size_) return fail(std::string(fault_at_end));
    out = data_[pos_++];
    return true;
  }

  bool float64(double& out, std::string_view fault_when_short) {
    if (remaining() < FLOAT_BYTES) return fail(std::string(fault_when_short));
    out = read_float(data_ + pos_);
    pos_ += FLOAT_BYTES;
    return true;
  }

  bool bytes(std::uint64_t n, std::string_view& out, std::string_view fault_when_short) {
    if (n > remaining()) return fail(std::string(fault_when_short));
    out = std::string_view(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return true;
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::string failure_;
};

}  // namespace kirv::binary
