// The wait list's tables: their choice, emptying and release.
#include "reduce/wait_list.h"

#include <new>

#include "store/model.h"

namespace {

// Initial size: a few thousand pairs cover most attempts without a resize.
constexpr std::size_t initial_pair_slots = std::size_t{1} << 12;

// Up to this many bits (128 MB) the membership of the wait list is a bit per
// ordered pair: a merge attempt tests hundreds of millions of pairs on
// supervisors of a few thousand states, and the bits of one state's row sit
// together where a hash probe would miss the cache each time. Above it the
// hash set, whose size follows the wait list and not n * n.
constexpr uint64_t dense_wait_bits = uint64_t{1} << 30;

}  // namespace

void make_wait_list(int32_t n, wait_membership membership, wait_list& list) {
  list = wait_list();
  list.n = n;
  const std::size_t un = static_cast<std::size_t>(n);
  list.partners.assign(un, {});
  const uint64_t bits = static_cast<uint64_t>(un) * un;
  const bool fits = can_allocate(bits / 64 + 1, sizeof(uint64_t));
  const bool dense = membership == wait_membership::dense ||
                     (membership == wait_membership::automatic && bits <= dense_wait_bits && fits);
  if (dense) {
    if (!fits) throw std::bad_alloc();
    list.dense.assign(bits / 64 + 1, 0);
  } else {
    list.hashed.slots.assign(initial_pair_slots, pair_set::empty);
  }
}

void free_wait_list(wait_list& list) {
  std::vector<uint64_t>().swap(list.dense);
  std::vector<std::vector<wait_partner>>().swap(list.partners);
}

void clear_wait_list(wait_list& list) {
  for (const wait_entry& e : list.pairs) {
    list.partners[e.a].clear();
    list.partners[e.b].clear();
    if (!list.dense.empty()) flip_dense(list, e.a, e.b);
  }
  if (list.dense.empty()) list.hashed.clear(list.pairs);
  list.pairs.clear();
}
