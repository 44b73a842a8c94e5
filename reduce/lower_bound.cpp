// Supreduce's lower bound: the compatibility relation decided row by row, held whole within a budget, else in part and recomputed; the greedy count.
//
// A pair (a, b) is compatible when it is control consistent and, under
// every label both have, their successors are one state or a compatible
// pair. The states consistent with a come at once from a row per rule label
// (the states enabling it, the states disabling it) and per (T, M), a few
// word operations per row, so the inconsistent pairs, most of them, are
// never looked at one by one.
//
// Whole table (n * n bits within the budget): rows are decided in turn,
// the states farthest from state 0 first, so that most successors' rows are
// done when they are read. For a pair of a's row, a successor pair that is
// set is compatible; one with a done row and clear is not; else it is open,
// and the pair is decided by a walk that assumes every open pair it meets
// compatible (sets it) and takes them all back if one fails.
//
// Rows in part (above the budget): a row is derived from the cached rows of
// a's successors, a bit per pair; a pair whose rows are not cached is
// decided by a walk of the pairs its common labels lead to, pruned wherever
// a cached row knows the answer. The rows that do not fit are computed again
// when the greedy removal needs them.
//
// Either way each row is the greatest compatibility relation's row, which
// is what deciding pairs one by one in a table of all pairs gives: a pair the
// table marks compatible lies in a set of pairs closed under common
// successors and free of conflicts, and a pair it marks incompatible leads to
// a conflict. The greedy removal then sees the same counts in the same order.
#include "reduce/lower_bound.h"

#include <algorithm>
#include <bit>
#include <new>

#include "ops/products.h"
#include "reduce/compat_rules.h"
#include "reduce/pair_set.h"
#include "store/model.h"
#include "store/progress.h"

namespace {

// The state with the largest count (the lowest on ties) while counts only
// fall: per block of states an upper bound of its counts, made exact when
// the block is looked at, so that a choice reads the blocks' bounds and a
// few blocks instead of every count.
struct greedy_queue {
  static constexpr std::size_t block = 256;
  const std::vector<int32_t>& count;
  std::vector<int32_t> bound;

  explicit greedy_queue(const std::vector<int32_t>& c) : count(c), bound((c.size() + block - 1) / block) {
    for (std::size_t b = 0; b < bound.size(); ++b) bound[b] = exact(b);
  }
  int32_t exact(std::size_t b) const {
    int32_t most = -1;
    for (std::size_t x = b * block, end = std::min(count.size(), x + block); x < end; ++x)
      most = std::max(most, count[x]);
    return most;
  }
  // -1 when every count left is 0 (or none is left).
  int32_t best() {
    for (;;) {
      const auto top = std::max_element(bound.begin(), bound.end());  // the first of the largest
      if (top == bound.end() || *top <= 0) return -1;
      const std::size_t b = static_cast<std::size_t>(top - bound.begin());
      const int32_t most = exact(b);
      if (most == *top) {
        // No block before holds a count this large: their bounds are smaller.
        std::size_t x = b * block;
        while (count[x] != most) ++x;
        return static_cast<int32_t>(x);
      }
      *top = most;
    }
  }
};

// The whole table: a bit per ordered pair, set for both orders once the
// pair is known compatible or assumed so by the walk in progress; once a
// state's row is done, a clear bit in it says incompatible.
struct whole_table {
  const compat_rules& rel;
  // Copies of the rules' sizes, read on every test: one load instead of two.
  const std::size_t words, shared;
  explicit whole_table(const compat_rules& r) : rel(r), words(r.words), shared(r.shared) {}
  std::vector<uint64_t> table;
  std::vector<uint8_t> done;
  uint64_t* table_row(int32_t x) { return table.data() + static_cast<std::size_t>(x) * words; }
  // The row being decided: its pairs settled without a walk are set in it
  // alone and copied into the other states' rows when it is done, in one
  // loop whose cache misses the processor overlaps (spread among the
  // tests, each would hold them up), so its own row is the one read for
  // them meanwhile.
  int32_t current = -1;
  std::vector<int32_t> settled_here;
  bool held(int32_t x, int32_t y) const {
    if (y == current) std::swap(x, y);
    return test_bit(table.data() + static_cast<std::size_t>(x) * words, y);
  }
  void flip_pair(int32_t x, int32_t y) {
    table_row(x)[static_cast<std::size_t>(y) >> 6] ^= uint64_t{1} << (y & 63);
    table_row(y)[static_cast<std::size_t>(x) >> 6] ^= uint64_t{1} << (x & 63);
  }
  // 1 compatible, 0 not, -1 open; u != v.
  int settled(int32_t u, int32_t v) const {
    if (held(u, v)) return 1;
    if (done[u] || done[v] || !rel.consistent(u, v)) return 0;
    return -1;
  }

  // The walk from the pair (x0, y0), whose own successors are open: the
  // pairs it meets are assumed compatible at once and taken back if one of
  // them is not.
  bool decide(int32_t x0, int32_t y0) {
    trail.clear();
    stack.clear();
    flip_pair(x0, y0);
    trail.push_back(state_pair{x0, y0});
    stack.push_back(state_pair{x0, y0});
    while (!stack.empty()) {
      const state_pair p = stack.back();
      stack.pop_back();
      const bool ok = rel.each_successor(p.a, p.b, [&](int32_t u, int32_t v) {
        if (u == v) return true;
        const int k = settled(u, v);
        if (k >= 0) return k == 1;
        flip_pair(u, v);
        trail.push_back(state_pair{u, v});
        stack.push_back(state_pair{u, v});
        return true;
      });
      if (!ok) {
        for (const state_pair& t : trail) flip_pair(t.a, t.b);
        return false;
      }
    }
    return true;
  }

  std::vector<state_pair> trail, stack;

  // a's transitions under shared labels, those to states done first (their
  // test can only pass or fail).
  struct step {
    int32_t label, target;
  };
  std::vector<step> steps;
  void make_steps(int32_t a) {
    steps.clear();
    for (int pass = 0; pass < 2; ++pass)
      for (uint64_t k = rel.sup.start[a]; k < rel.sup.start[a + 1]; ++k) {
        const int32_t s = rel.shared_of(rel.sorted[k].event), u = rel.sorted[k].target;
        if (s >= 0 && (done[u] != 0) == (pass == 0)) steps.push_back(step{s, u});
      }
  }

  void fill_table(std::vector<int32_t>& count) {
    done.assign(rel.un(), 0);
    std::vector<uint64_t> candidates(words), open_states(words, ~uint64_t{0});
    std::vector<int32_t> order = farthest_first(rel);
    for (std::size_t k = 0; k < order.size(); ++k) {
      // The longest phase on large supervisors: said for every row.
      if (k + 1 < order.size()) report_progress("lower bound, %s states compared", k);
      const int32_t a = order[k];
      current = a;
      consistent_row(rel, a, open_states.data(), candidates.data());
      const uint64_t* row = table_row(a);
      if (rel.by_label) make_steps(a);
      for (std::size_t w = 0; w < words; ++w)
        for (uint64_t m = candidates[w] & ~row[w]; m != 0; m &= m - 1) {
          const int32_t b = static_cast<int32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(m)));
          if (held(a, b)) continue;  // met by a walk from an earlier b
          // The successors first, most of them settled already; a walk
          // only when some are open and none fails.
          bool open = false, ok = true;
          if (rel.by_label) {
            const int32_t* next = rel.successor.data() + static_cast<std::size_t>(b) * shared;
            for (const step& st : steps) {
              const int32_t u = st.target, v = next[st.label];
              if (v < 0 || u == v || held(u, v)) continue;
              if (done[u] || done[v] || !rel.consistent(u, v)) {
                ok = false;
                break;
              }
              open = true;
            }
          } else {
            ok = rel.each_common(a, b, [&](int32_t u, int32_t v) {
              if (u == v) return true;
              const int s = settled(u, v);
              open = open || s < 0;
              return s != 0;
            });
          }
          if (!ok) continue;
          if (open) {
            decide(a, b);
          } else {
            table_row(a)[w] |= uint64_t{1} << (b & 63);
            settled_here.push_back(b);
          }
        }
      const uint64_t bit = uint64_t{1} << (a & 63);
      const std::size_t word = static_cast<std::size_t>(a) >> 6;
      for (int32_t b : settled_here) table_row(b)[word] |= bit;
      settled_here.clear();
      done[a] = 1;
      open_states[static_cast<std::size_t>(a) >> 6] &= ~(uint64_t{1} << (a & 63));
    }
    current = -1;
    for (int32_t x = 0; x < rel.n; ++x) {
      const uint64_t* r = table_row(x);
      int32_t c = 0;
      for (std::size_t w = 0; w < words; ++w) c += std::popcount(r[w]);
      count[x] = c;
    }
  }

};

// Rows in part: cached up to the budget, the others computed when needed.
struct row_cache {
  const compat_rules& rel;
  std::vector<std::vector<uint64_t>> rows;  // cached rows, empty when not held
  std::size_t cache_left = 0;
  pair_set seen;
  std::vector<state_pair> trail, stack;

  explicit row_cache(const compat_rules& r) : rel(r) { seen.slots.assign(std::size_t{1} << 12, pair_set::empty); }

  // 1 compatible, 0 not, -1 when neither state's row is cached; u != v.
  int known(int32_t u, int32_t v) const {
    if (!rows[u].empty()) return test_bit(rows[u].data(), v);
    if (!rows[v].empty()) return test_bit(rows[v].data(), u);
    return -1;
  }

  bool compatible(int32_t u, int32_t v) {
    const int k = known(u, v);
    if (k >= 0) return k == 1;
    return rel.consistent(u, v) && explore(u, v);
  }

  // The walk from a consistent pair whose rows are not cached.
  bool explore(int32_t u0, int32_t v0) {
    trail.clear();
    stack.clear();
    seen.insert(pair_set::key(u0, v0));
    trail.push_back(state_pair{u0, v0});
    stack.push_back(state_pair{u0, v0});
    bool ok = true;
    while (ok && !stack.empty()) {
      const state_pair p = stack.back();
      stack.pop_back();
      ok = rel.each_common(p.a, p.b, [&](int32_t u, int32_t v) {
        if (u == v) return true;
        const int k = known(u, v);
        if (k >= 0) return k == 1;
        const uint64_t key = pair_set::key(u, v);
        if (seen.contains(key)) return true;
        if (!rel.consistent(u, v)) return false;
        seen.insert(key);
        trail.push_back(state_pair{u, v});
        stack.push_back(state_pair{u, v});
        return true;
      });
    }
    seen.clear(trail);
    return ok;
  }

  // The states compatible with a among `among` (every state when null).
  void compute_row(int32_t a, const uint64_t* among, uint64_t* out) {
    consistent_row(rel, a, among, out);
    // Copies the compiler may keep in registers: the row's words are
    // written meanwhile, and a size_t of the rules could be one of them.
    const std::size_t words = rel.words, shared = rel.shared;

    auto filter = [&](auto passes) {
      for (std::size_t w = 0; w < words; ++w)
        for (uint64_t m = out[w]; m != 0; m &= m - 1) {
          const int32_t b = static_cast<int32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(m)));
          if (!passes(b)) out[w] &= ~(uint64_t{1} << (b & 63));
        }
    };
    if (!rel.by_label) {
      filter([&](int32_t b) {
        return rel.each_common(a, b, [&](int32_t u, int32_t v) { return u == v || compatible(u, v); });
      });
      return;
    }
    for (uint64_t k = rel.sup.start[a]; k < rel.sup.start[a + 1]; ++k) {
      const int32_t s = rel.shared_of(rel.sorted[k].event), u = rel.sorted[k].target;
      if (s < 0) continue;
      const int32_t* next = rel.successor.data() + s;
      if (!rows[u].empty()) {
        const uint64_t* ru = rows[u].data();
        filter([&](int32_t b) {
          const int32_t v = next[static_cast<std::size_t>(b) * shared];
          return v < 0 || v == u || test_bit(ru, v);
        });
      } else {
        filter([&](int32_t b) {
          const int32_t v = next[static_cast<std::size_t>(b) * shared];
          return v < 0 || v == u || compatible(u, v);
        });
      }
    }
  }

  void fill_rows(std::vector<int32_t>& count, std::vector<uint64_t>& scratch, std::size_t budget) {
    // The cache: the budget, and never more than half of what memory has.
    const std::size_t row_bytes = rel.words * sizeof(uint64_t);
    rows.resize(rel.un());
    cache_left = std::min(rel.un(), budget / row_bytes);
    while (cache_left > 0 && !can_allocate(cache_left, 2 * row_bytes)) cache_left /= 2;
    const std::vector<int32_t> order = farthest_first(rel);
    for (std::size_t k = 0; k < order.size(); ++k) {
      // The longest phase on large supervisors: said for every row.
      if (k + 1 < order.size()) report_progress("lower bound, %s states compared", k);
      const int32_t a = order[k];
      compute_row(a, nullptr, scratch.data());
      int32_t c = 0;
      for (uint64_t w : scratch) c += std::popcount(w);
      count[a] = c;
      if (cache_left > 0) {
        rows[a] = scratch;
        --cache_left;
      }
    }
  }

};

long greedy_count(const compat_rules& rel, std::size_t budget) {
  whole_table table(rel);
  row_cache cache(rel);
  std::vector<int32_t> count(rel.un(), 0);
  std::vector<uint64_t> scratch(rel.words);
  const std::size_t row_bytes = rel.words * sizeof(uint64_t);
  const bool whole = rel.un() <= budget / row_bytes && can_allocate(rel.un(), row_bytes);
  if (whole) {
    // Huge pages: the walks read and write the table all over.
    table.table.reserve(rel.un() * rel.words);
    advise_huge_pages(table.table.data(), rel.un() * row_bytes);
    table.table.assign(rel.un() * rel.words, 0);
    table.fill_table(count);
  } else {
    cache.fill_rows(count, scratch, budget);
  }
  // Greedy removal of the state compatible with the most others left;
  // a removed state counts -1, below any state left.
  std::vector<uint64_t> left(rel.words, ~uint64_t{0});
  if (rel.n % 64) left[rel.words - 1] = (uint64_t{1} << (rel.n % 64)) - 1;
  long remaining = rel.n;
  greedy_queue queue(count);
  for (uint64_t removed = 0;; ++removed) {
    const int32_t best = queue.best();
    if (best < 0) break;
    report_progress("lower bound, %s states set aside", removed);
    count[best] = -1;
    left[static_cast<std::size_t>(best) >> 6] &= ~(uint64_t{1} << (best & 63));
    --remaining;
    const uint64_t* row = scratch.data();
    if (whole) row = table.table_row(best);
    else if (!cache.rows[best].empty()) row = cache.rows[best].data();
    else cache.compute_row(best, left.data(), scratch.data());
    for (std::size_t w = 0; w < rel.words; ++w)
      for (uint64_t m = row[w] & left[w]; m != 0; m &= m - 1)
        --count[w * 64 + static_cast<std::size_t>(std::countr_zero(m))];
  }
  return remaining;
}

}  // namespace

long estimate_lower_bound(const lower_bound_operand& operand, std::size_t budget) {
  compat_rules rules(operand.sup);
  if (rules.n == 0) return 0;
  if (budget == automatic_lower_bound_budget) budget = std::max(least_lower_bound_budget, memory_limit() / 4);
  make_compat_rules(operand, rules);
  return greedy_count(rules, budget);
}
