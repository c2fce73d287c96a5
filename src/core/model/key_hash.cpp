// SipHash-1-3 over map keys under a per-process random key, the same defence
// CPython uses for str hashing: untrusted documents cannot pick keys that all
// land in one bucket.
#include <bit>
#include <cstring>
#include <random>

#include "kirv/value.hpp"

namespace kirv {
namespace {

struct SipKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

const SipKey& process_key() {
  // Initialised once (thread-safe static) and never written again.
  static const SipKey key = [] {
    std::random_device device;
    auto draw = [&device] { return (std::uint64_t{device()} << 32) | device(); };
    return SipKey{draw(), draw()};
  }();
  return key;
}

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }

  void absorb(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t m;
  std::memcpy(&m, p, sizeof m);
  if constexpr (std::endian::native == std::endian::big) m = __builtin_bswap64(m);
  return m;
}

}  // namespace

std::size_t KeyHash::operator()(std::string_view key) const noexcept {
  const SipKey& k = process_key();
  SipState s{k.k0 ^ 0x736f6d6570736575ULL, k.k1 ^ 0x646f72616e646f6dULL, k.k0 ^ 0x6c7967656e657261ULL,
             k.k1 ^ 0x7465646279746573ULL};
  const auto* data = reinterpret_cast<const unsigned char*>(key.data());
  const std::size_t len = key.size();
  const std::size_t whole = len & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_le64(data + i));
  std::uint64_t last = static_cast<std::uint64_t>(len) << 56;
  for (std::size_t i = whole; i < len; ++i) last |= std::uint64_t{data[i]} << (8 * (i - whole));
  s.absorb(last);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return static_cast<std::size_t>(s.v0 ^ s.v1 ^ s.v2 ^ s.v3);
}

}  // namespace kirv
