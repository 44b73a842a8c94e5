// The selection sort of the plain algorithm, in O(m log m), for the reduction's result.
//
// Invariant: the order it leaves, equal keys included, is the one that
// swapping the first smallest key from position p into p, for p ascending,
// leaves; a segment tree over the positions gives the first smallest key of
// the suffix that is still to be sorted.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Selection sort as the plain algorithm does it, for position p in turn the
// first smallest key from p on swapped in, in O(m log m): a segment tree over
// the positions gives the first smallest key of a suffix. Swapping makes the
// order of equal keys depend on the whole history, which the result keeps
// (two transitions with one label in a state keep the order it gives).
template <class T, class Key>
void selection_sort(T* items, std::size_t m, Key key) {
  if (m < 2) return;
  bool sorted = true;
  for (std::size_t k = 1; k < m && sorted; ++k) sorted = !(key(items[k]) < key(items[k - 1]));
  if (sorted) return;  // every step then swaps an item with itself
  std::size_t leaves = std::bit_ceil(m);
  std::vector<uint32_t> tree(2 * leaves, UINT32_MAX);  // position of the first smallest key
  auto better = [&](uint32_t a, uint32_t b) {
    if (a == UINT32_MAX) return b;
    if (b == UINT32_MAX) return a;
    auto ka = key(items[a]), kb = key(items[b]);
    return kb < ka ? b : a;  // ties: the earlier position (a < b always here)
  };
  for (std::size_t k = 0; k < m; ++k) tree[leaves + k] = static_cast<uint32_t>(k);
  for (std::size_t k = leaves - 1; k > 0; --k) tree[k] = better(tree[2 * k], tree[2 * k + 1]);
  auto refresh = [&](std::size_t pos) {
    for (std::size_t k = (leaves + pos) / 2; k > 0; k /= 2) tree[k] = better(tree[2 * k], tree[2 * k + 1]);
  };
  for (std::size_t p = 0; p + 1 < m; ++p) {
    // Positions before p are gone from the tree, so the root is the suffix.
    uint32_t q = tree[1];
    if (q != p) std::swap(items[p], items[q]);
    tree[leaves + p] = UINT32_MAX;
    refresh(p);
    if (q != p) refresh(q);
  }
}
