// Random test data that is the same with every standard library.
//
// The library's distributions (uniform_int_distribution, shuffle, ...) may
// map one engine's stream to different numbers on different platforms, so
// counts observed over random cases would not be fixed. This stream is
// splitmix64, and a number in a range is taken by modulo: the small bias
// does not matter for test data, and the values are exact everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

struct test_random {
  uint64_t state;
  explicit test_random(uint64_t seed) : state(seed) {}

  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // 32 bits, so that `rng() % k` reads as with any engine.
  uint32_t operator()() { return static_cast<uint32_t>(next() >> 32); }
  // 0 .. n - 1 (n > 0).
  int32_t below(int64_t n) { return static_cast<int32_t>(next() % static_cast<uint64_t>(n)); }
  // lo .. hi, both included.
  int32_t between(int32_t lo, int32_t hi) { return lo + below(int64_t{hi} - lo + 1); }
  // True in `percent` cases of 100.
  bool chance(int percent) { return below(100) < percent; }
};

// Fisher-Yates over [first, last), with any engine whose call gives 32 bits.
template <class It, class Random>
void shuffle_items(It first, It last, Random& rng) {
  for (auto n = last - first; n > 1; --n)
    std::swap(first[n - 1], first[static_cast<decltype(n)>(rng() % static_cast<uint32_t>(n))]);
}
