#include "binary/deflate.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <new>

namespace kirv::binary {
namespace {

// Level 9 is the highest of zlib's standard levels; libdeflate's levels
// 10-12 are its own slower extensions.
constexpr int COMPRESSION_LEVEL = 9;

// A DEFLATE stream cannot expand more than this: the cheapest symbol pair
// (a one-bit length code for 258 bytes and a one-bit distance code) spends
// two bits on 258 output bytes. Sizing the first attempt by it keeps a
// declared length that the stream cannot reach from reserving memory.
constexpr std::size_t MAX_EXPANSION_PER_BYTE = 1032;
// The smallest buffer tried, so that tiny or empty streams still get room.
constexpr std::size_t MIN_ATTEMPT_BYTES = 4096;

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

std::string describe(libdeflate_result result, std::size_t limit) {
  if (result == LIBDEFLATE_BAD_DATA) return "invalid, corrupt or truncated deflate stream";
  if (result == LIBDEFLATE_SHORT_OUTPUT) return "stream produced fewer bytes than expected";
  if (result == LIBDEFLATE_INSUFFICIENT_SPACE) return "output exceeds the limit of " + std::to_string(limit) + " bytes";
  return "unknown decompressor status " + std::to_string(static_cast<int>(result));
}

std::size_t first_attempt_size(std::string_view stream, std::size_t expected, std::size_t limit) {
  std::size_t reachable =
      stream.size() > limit / MAX_EXPANSION_PER_BYTE ? limit : stream.size() * MAX_EXPANSION_PER_BYTE;
  return std::min({std::max(expected, MIN_ATTEMPT_BYTES), reachable + 1, limit});
}

}  // namespace

void append_deflated(std::string& out, std::string_view data) {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(COMPRESSION_LEVEL));
  // Fails only when memory is exhausted, as any other allocation would.
  if (!compressor) throw std::bad_alloc();
  std::size_t start = out.size();
  out.resize(start + libdeflate_deflate_compress_bound(compressor.get(), data.size()));
  std::size_t written =
      libdeflate_deflate_compress(compressor.get(), data.data(), data.size(), out.data() + start, out.size() - start);
  out.resize(start + written);
}

Result<Inflated> inflate_bounded(std::string_view stream, std::size_t expected, std::size_t limit) {
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) return Failure{"out of memory for the decompressor"};
  // libdeflate inflates whole buffers: a stream longer than the buffer
  // is inflated again into a doubled one, up to the limit.
  for (std::size_t capacity = first_attempt_size(stream, expected, limit);; capacity = std::min(capacity * 2, limit)) {
    Inflated out;
    out.bytes.reset(new (std::nothrow) unsigned char[capacity]);
    if (!out.bytes) return Failure{"out of memory for " + std::to_string(capacity) + " bytes"};
    libdeflate_result result = libdeflate_deflate_decompress_ex(decompressor.get(), stream.data(), stream.size(),
                                                                out.bytes.get(), capacity, nullptr, &out.size);
    if (result == LIBDEFLATE_SUCCESS) return out;
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE || capacity >= limit) return Failure{describe(result, limit)};
  }
}

}  // namespace kirv::binary
