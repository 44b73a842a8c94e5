// The reduction's classes of supervisor states: a partition kept as member chains.
//
// Invariant: class_id[x] names x's class; a class c that is in use has
// rep[c], its smallest member, head[c] .. tail[c], its members chained
// through next_member (-1 after the last) in the order in which they joined,
// and size[c] members. A class id is that of one of its members, so
// class_of(x) == x exactly when x represents its class. A join relabels the
// members of the smaller class, so each state is relabelled O(log n) times
// in all.
#pragma once

#include <cstdint>
#include <vector>

struct class_partition {
  std::vector<int32_t> class_id, rep, head, tail, size, next_member;
};

// n classes of one state each. Throws std::bad_alloc when they do not fit.
void make_singletons(int32_t n, class_partition& classes);

inline int32_t class_of(const class_partition& classes, int32_t x) { return classes.rep[classes.class_id[x]]; }

// Joins the distinct classes ca and cb: the members of the one with the
// smaller representative come first in the chain.
void join_in_rep_order(class_partition& classes, int32_t ca, int32_t cb);

// Joins the distinct classes ca and cb: the members of the larger class (ca
// on a tie) come first, and its id, which it gives, stays.
int32_t join_larger_first(class_partition& classes, int32_t ca, int32_t cb);
