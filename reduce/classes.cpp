// The reduction's classes: singletons and the two orders of joining.
#include "reduce/classes.h"

#include <algorithm>
#include <new>

#include "store/model.h"

namespace {

// The members of `gone` take `keep`'s id.
void relabel(class_partition& c, int32_t keep, int32_t gone) {
  // The walk is bounded by size[gone], so the -1 read after the last member is never used as an
  // index.
  int32_t m = c.head[gone];
  for (int32_t k = 0; k < c.size[gone]; ++k, m = c.next_member[m]) c.class_id[m] = keep;
}

}  // namespace

void make_singletons(int32_t n, class_partition& c) {
  const std::size_t un = static_cast<std::size_t>(n);
  if (!can_allocate(un, 64)) throw std::bad_alloc();
  c.class_id.resize(un);
  c.rep.resize(un);
  c.head.resize(un);
  c.tail.resize(un);
  c.size.resize(un);
  c.next_member.resize(un);
  for (int32_t x = 0; x < n; ++x) {
    c.class_id[x] = c.rep[x] = c.head[x] = c.tail[x] = x;
    c.size[x] = 1;
    c.next_member[x] = -1;
  }
}

void join_in_rep_order(class_partition& c, int32_t ca, int32_t cb) {
  // Chain order and surviving id are chosen apart: with representatives 2 (one member) and 5
  // (three members), state 2 heads the chain, yet the second class keeps its id and only state 2
  // is relabelled. On equal sizes the id of first stays.
  const int32_t first = c.rep[ca] < c.rep[cb] ? ca : cb;
  const int32_t second = first == ca ? cb : ca;
  const int32_t keep = c.size[first] >= c.size[second] ? first : second;
  const int32_t gone = keep == first ? second : first;
  relabel(c, keep, gone);
  // This link has to come before the updates of head and tail: keep is one of the two classes, so
  // linking afterwards would read an end already overwritten and close the chain on itself.
  c.next_member[c.tail[first]] = c.head[second];
  c.head[keep] = c.head[first];
  c.tail[keep] = c.tail[second];
  c.rep[keep] = c.rep[first];
  c.size[keep] += c.size[gone];
}

int32_t join_larger_first(class_partition& c, int32_t ca, int32_t cb) {
  const int32_t keep = c.size[ca] >= c.size[cb] ? ca : cb;
  const int32_t gone = keep == ca ? cb : ca;
  relabel(c, keep, gone);
  c.next_member[c.tail[keep]] = c.head[gone];
  c.tail[keep] = c.tail[gone];
  c.rep[keep] = std::min(c.rep[ca], c.rep[cb]);
  c.size[keep] += c.size[gone];
  return keep;
}
