// Set of unordered state pairs, for the reduction's wait list and the lower bound's walks.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Set of unordered state pairs, open addressing with linear probing.
struct pair_set {
  static constexpr uint64_t empty = ~uint64_t{0};
  std::vector<uint64_t> slots;
  std::size_t used = 0;

  static uint64_t key(int32_t a, int32_t b) {
    if (a > b) std::swap(a, b);
    return static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32 | static_cast<uint32_t>(b);
  }
  std::size_t home(uint64_t k) const {
    return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> (64 - std::countr_zero(slots.size())));
  }
  bool contains(uint64_t k) const {
    for (std::size_t i = home(k), mask = slots.size() - 1;; i = (i + 1) & mask) {
      if (slots[i] == k) return true;
      if (slots[i] == empty) return false;
    }
  }
  void place(uint64_t k) {
    std::size_t i = home(k), mask = slots.size() - 1;
    while (slots[i] != empty) i = (i + 1) & mask;
    slots[i] = k;
  }
  // The caller knows k is absent.
  void insert(uint64_t k) {
    if ((used + 1) * 2 > slots.size()) {
      std::vector<uint64_t> old(slots.size() * 2, empty);
      old.swap(slots);
      for (uint64_t o : old)
        if (o != empty) place(o);
    }
    place(k);
    ++used;
  }
  // Removes every key at once: the table holds no tombstones, so emptying
  // each key's slot (or the whole table when that is cheaper) leaves it valid.
  template <class Keys>
  void clear(const Keys& keys) {
    if (keys.size() * 8 > slots.size()) {
      std::fill(slots.begin(), slots.end(), empty);
    } else {
      for (const auto& e : keys) {
        uint64_t k = key(e.a, e.b);
        for (std::size_t i = home(k), mask = slots.size() - 1;; i = (i + 1) & mask)
          if (slots[i] == k) {
            slots[i] = empty;
            break;
          }
      }
    }
    used = 0;
  }
};
