// The compatibility rules of supervisor states for the lower bound: per state its rule labels, flags and successors.
//
// Invariant: a rule label is one that some state disables, numbered in
// order of first appearance in the disabled lists. For state x, e_mask and
// d_mask (mask_words words from x * mask_words) have bit r set exactly when
// x enables (disables) rule label r, and e_rule / d_rule list those r once
// each; flags[x] is 2T + M. enabling and disabling hold, per rule label, the
// row (`words` words) of the states enabling (disabling) it, and flag_rows,
// per value of 2T + M, the row of the states with it. `sorted` holds each
// state's transitions ordered by label (stably), in the places `sup` gives
// them. When `by_label`, no state has two transitions under one label, the
// labels held by two states or more are numbered by shared_index (-1 for the
// others), and successor[x * shared + s] is x's target under shared label s
// (-1 for none). Nothing changes once built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reduce/lower_bound.h"

struct state_pair {
  int32_t a, b;
};

inline bool test_bit(const uint64_t* row, int32_t b) {
  return (row[static_cast<std::size_t>(b) >> 6] >> (b & 63)) & 1;
}

struct compat_rules {
  const reduction_graph& sup;
  const int32_t n;
  const std::size_t words;  // of one row
  std::size_t un() const { return static_cast<std::size_t>(n); }

  std::vector<reduction_tran> sorted;

  std::size_t mask_words = 0;
  std::vector<uint64_t> e_mask, d_mask;
  std::vector<uint8_t> flags;
  std::vector<uint64_t> enabling, disabling;  // one row per rule label
  std::vector<uint64_t> flag_rows;            // one row per value of 2T + M
  std::vector<uint64_t> e_rule_start, d_rule_start;
  std::vector<int32_t> e_rule, d_rule;  // per state, its rule labels enabled, disabled

  bool by_label = false;
  std::vector<int32_t> shared_index;  // by label value; -1 for the others
  std::size_t shared = 0;
  std::vector<int32_t> successor;     // state * shared + shared label; -1 for none

  explicit compat_rules(const reduction_graph& s) : sup(s), n(s.states), words((un() + 63) / 64) {}

  bool consistent(int32_t x, int32_t y) const {
    if ((flags[x] ^ flags[y]) == 1) return false;  // equal T, different M
    const uint64_t* ex = e_mask.data() + x * mask_words;
    const uint64_t* dx = d_mask.data() + x * mask_words;
    const uint64_t* ey = e_mask.data() + y * mask_words;
    const uint64_t* dy = d_mask.data() + y * mask_words;
    for (std::size_t w = 0; w < mask_words; ++w)
      if ((ex[w] & dy[w]) | (ey[w] & dx[w])) return false;
    return true;
  }

  // Every pair of transitions of x and y under one label, as (x', y');
  // false as soon as `body` is.
  template <class Body>
  bool each_common(int32_t x, int32_t y, Body body) const {
    const reduction_tran *p = sorted.data() + sup.start[x], *pe = sorted.data() + sup.start[x + 1];
    const reduction_tran *q = sorted.data() + sup.start[y], *qe = sorted.data() + sup.start[y + 1];
    while (p != pe && q != qe) {
      if (p->event < q->event) {
        ++p;
      } else if (q->event < p->event) {
        ++q;
      } else {
        const int32_t e = p->event;
        const reduction_tran *p2 = p, *q2 = q;
        while (p2 != pe && p2->event == e) ++p2;
        while (q2 != qe && q2->event == e) ++q2;
        for (const reduction_tran* i = p; i != p2; ++i)
          for (const reduction_tran* j = q; j != q2; ++j)
            if (!body(i->target, j->target)) return false;
        p = p2;
        q = q2;
      }
    }
    return true;
  }

  // Every pair of successors of x and y under one label, by the successor
  // columns when there are.
  template <class Body>
  bool each_successor(int32_t x, int32_t y, Body body) const {
    if (!by_label) return each_common(x, y, body);
    const int32_t* next = successor.data() + static_cast<std::size_t>(y) * shared;
    for (uint64_t k = sup.start[x]; k < sup.start[x + 1]; ++k) {
      const int32_t s = shared_of(sorted[k].event);
      if (s < 0) continue;
      const int32_t v = next[s];
      if (v >= 0 && !body(sorted[k].target, v)) return false;
    }
    return true;
  }
  int32_t shared_of(int32_t e) const {
    return e >= 0 && static_cast<std::size_t>(e) < shared_index.size() ? shared_index[static_cast<std::size_t>(e)] : -1;
  }

};

// The rules of the operand's supervisor. Throws std::bad_alloc when they do
// not fit in memory.
void make_compat_rules(const lower_bound_operand& op, compat_rules& rules);

// The states consistent with a, among `among` (every state when null), as
// a row of rules.words words.
void consistent_row(const compat_rules& rules, int32_t a, const uint64_t* among, uint64_t* out);

// Breadth-first order from state 0 (states it cannot reach after),
// reversed: the states farthest from 0 first.
std::vector<int32_t> farthest_first(const compat_rules& rules);
