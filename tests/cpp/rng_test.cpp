/*
 * Checks the random generator: seeding from the clock, one xorshift step worked by hand, draws
 * that chain through that step, and generator state kept per thread. The tests rely on each draw
 * advancing the calling thread's state exactly once.
 */
#include <gtest/gtest.h>

#include <thread>

#include "kirv/parser.hpp"

namespace kirv {
namespace {

TEST(Generator, SeedFromClock) {
  // Zero and negative clock readings both map to ZERO_CLOCK_SEED; a zero xorshift state would stay
  // zero on every step.
  EXPECT_EQ(seed_from_unix_nanos(0), ZERO_CLOCK_SEED);
  EXPECT_EQ(seed_from_unix_nanos(-5), ZERO_CLOCK_SEED);
  EXPECT_EQ(seed_from_unix_nanos(1'700'000'000'123'456'789), 1'700'000'000'123'456'789ULL);
}

TEST(Generator, XorshiftStep) {
  // s ^= s << 13; s ^= s >> 7; s ^= s << 17, worked by hand for s = 1.
  std::uint64_t s = 1;
  s ^= s << 13;  // 0x2001
  s ^= s >> 7;   // 0x2001 ^ 0x40 = 0x2041
  s ^= s << 17;  // 0x2041 ^ 0x40820000
  EXPECT_EQ(s, 0x40822041ULL);
  EXPECT_EQ(xorshift_step(1), 0x40822041ULL);
}

TEST(Generator, DrawsFollowTheStepAndReduceModuloN) {
  // random_usize(0) returns the raw draw without reduction, which is why the next draw must equal
  // one step from it.
  std::uint64_t first = random_usize(0);
  std::uint64_t second = next_random();
  EXPECT_EQ(second, xorshift_step(first));
  std::uint64_t reduced = random_usize(1000);
  // A nonzero bound reduces the next raw draw modulo that bound.
  EXPECT_EQ(reduced, xorshift_step(second) % 1000);
}

TEST(Generator, EachThreadHasItsOwnState) {
  std::uint64_t here = next_random();
  std::uint64_t there_first = 0, there_second = 0;
  // The other thread draws twice from its own state, which must neither disturb nor be disturbed
  // by this thread's chain.
  std::thread([&] {
    there_first = next_random();
    there_second = next_random();
  }).join();
  EXPECT_EQ(there_second, xorshift_step(there_first));
  // The main thread's next draw still follows `here`, after the other thread has drawn twice.
  EXPECT_EQ(next_random(), xorshift_step(here));
}

}  // namespace
}  // namespace kirv
