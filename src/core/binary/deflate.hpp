// Raw DEFLATE streams (no zlib or gzip wrapper) through libdeflate.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "kirv/result.hpp"

namespace kirv::binary {

// Appends data compressed at level 9 (lazy matching), the highest standard
// level.
void append_deflated(std::string& out, std::string_view data);

struct Inflated {
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t size = 0;

  std::string_view view() const { return {reinterpret_cast<const char*>(bytes.get()), size}; }
};

// Inflates the stream at the start of `stream` (bytes after its end are
// ignored) into at most `limit` bytes. `expected` is what the caller was
// told to expect; it sizes the first attempt. A failure carries the codec's
// reason in words.
Result<Inflated> inflate_bounded(std::string_view stream, std::size_t expected, std::size_t limit);

}  // namespace kirv::binary
