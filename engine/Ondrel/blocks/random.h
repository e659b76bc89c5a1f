// A small, fast, seedable pseudo-random generator (SplitMix64) over one 64-bit state,
// and the per-thread generator for sources that must differ from run to run.
#pragma once

#include <cstdint>

namespace ondrel
{

struct Random
{
  uint64_t state = 0;

  void seed(uint64_t s) { state = s; }

  static constexpr uint64_t kIncrement = 0x9E3779B97F4A7C15ull;

  uint64_t next_u64()
  {
    state += kIncrement;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform integer in [a, b); returns a when the range is empty.
  uint64_t uniform(uint64_t a, uint64_t b)
  {
    if (b <= a)
      return a;
    const unsigned __int128 wide = static_cast<unsigned __int128>(next_u64()) * (b - a);
    return a + static_cast<uint64_t>(wide >> 64);
  }

  // Uniform double in [0, 1) with 53 random bits.
  double uniform01() { return static_cast<double>(next_u64() >> 11) * 0x1.0p-53; }

  // Leaves the generator where `draws` calls of next_u64 (or uniform01) would; the state moves by a
  // constant per draw, so this takes one step whatever the count.
  void discard(uint64_t draws) { state += draws * kIncrement; }
};

// The calling thread's own generator, seeded on first use from the thread's identity and a
// process-wide counter: no system call, no lock, no allocation, so the audio thread may use it.
Random& thread_random();

} // namespace ondrel
