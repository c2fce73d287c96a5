// The per-thread generator behind random type hints and the engine's random
// markers. Each thread owns its state, so no lock is needed.
#include <chrono>

#include "kirv/parser.hpp"

namespace kirv {

std::uint64_t seed_from_unix_nanos(std::int64_t nanos) {
  std::uint64_t seed = nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
  return seed == 0 ? ZERO_CLOCK_SEED : seed;
}

std::uint64_t xorshift_step(std::uint64_t s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

std::uint64_t next_random() {
  thread_local std::uint64_t state = [] {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return seed_from_unix_nanos(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
  }();
  state = xorshift_step(state);
  return state;
}

std::uint64_t random_usize(std::uint64_t n) {
  std::uint64_t draw = next_random();
  return n == 0 ? draw : draw % n;
}

}  // namespace kirv
