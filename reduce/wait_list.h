// The wait list of a merge attempt by pairs: the pairs assumed mergeable, in order of assumption.
//
// Invariant: an unordered pair {a, b} is in `pairs` at most once, and
// exactly then `waiting(list, a, b)` holds: by the bits a * n + b and
// b * n + a of `dense` while that table is in use (n * n bits are few
// enough), else by `hashed`. partners[s] lists the states paired with s, in
// list order, each with its class id as it was when the pair joined (classes
// do not change during an attempt), so that "every state paired with s,
// scanned from the start" is a walk along one array. An empty list leaves
// every bit clear, `hashed` empty and every partners row empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reduce/pair_set.h"
#include "reduce/supreduce.h"

struct wait_entry {
  int32_t a, b;
};

struct wait_partner {
  int32_t state;
  int32_t class_id;
};

struct wait_list {
  int32_t n = 0;
  std::vector<wait_entry> pairs;
  std::vector<std::vector<wait_partner>> partners;
  pair_set hashed;              // when dense is empty
  std::vector<uint64_t> dense;  // bit a * n + b for both orders of a pair
  uint64_t appended = 0;        // pairs appended, all attempts
};

// An empty list over n states, its membership chosen by `membership`.
// Throws std::bad_alloc when a dense table asked for does not fit.
void make_wait_list(int32_t n, wait_membership membership, wait_list& list);
// Frees the tables once the merging is done.
void free_wait_list(wait_list& list);
// Empties the list (see the invariant).
void clear_wait_list(wait_list& list);

inline std::size_t wait_bit(const wait_list& list, int32_t a, int32_t b) {
  return static_cast<std::size_t>(a) * static_cast<std::size_t>(list.n) + static_cast<std::size_t>(b);
}

inline bool waiting(const wait_list& list, int32_t a, int32_t b) {
  if (list.dense.empty()) return list.hashed.contains(pair_set::key(a, b));
  const std::size_t k = wait_bit(list, a, b);
  return (list.dense[k >> 6] >> (k & 63)) & 1;
}

inline void flip_dense(wait_list& list, int32_t a, int32_t b) {
  const std::size_t k = wait_bit(list, a, b), r = wait_bit(list, b, a);
  list.dense[k >> 6] ^= uint64_t{1} << (k & 63);
  list.dense[r >> 6] ^= uint64_t{1} << (r & 63);
}

// {a, b}, not waiting yet, of classes ca and cb.
inline void append_pair(wait_list& list, int32_t a, int32_t b, int32_t ca, int32_t cb) {
  ++list.appended;
  list.pairs.push_back(wait_entry{a, b});
  if (list.dense.empty()) list.hashed.insert(pair_set::key(a, b));
  else flip_dense(list, a, b);
  list.partners[a].push_back(wait_partner{b, cb});
  list.partners[b].push_back(wait_partner{a, ca});
}
