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
#include "reduce/pair_set.h"
#include "store/model.h"
#include "store/progress.h"

namespace {

struct state_pair {
  int32_t a, b;
};

bool test_bit(const uint64_t* row, int32_t b) {
  return (row[static_cast<std::size_t>(b) >> 6] >> (b & 63)) & 1;
}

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

struct lower_bound_work {
  const reduction_graph& sup;
  const int32_t n;
  const std::size_t words;  // of one row
  std::size_t un() const { return static_cast<std::size_t>(n); }

  // Each state's transitions ordered by label, for walks of common labels.
  std::vector<reduction_tran> sorted;

  // Rule labels (those some state disables) as bit masks per state, its
  // flags 2T + M, and the rows that give the consistent states at once.
  std::size_t mask_words = 0;
  std::vector<uint64_t> e_mask, d_mask;
  std::vector<uint8_t> flags;
  std::vector<uint64_t> enabling, disabling;  // one row per rule label
  std::vector<uint64_t> flag_rows;            // one row per value of 2T + M
  std::vector<uint64_t> e_rule_start, d_rule_start;
  std::vector<int32_t> e_rule, d_rule;  // per state, its rule labels enabled, disabled

  // Labels at two states or more, with the successor of every state under
  // each, when no state has two transitions under one of them.
  bool by_label = false;
  std::vector<int32_t> shared_index;  // by label value; -1 for the others
  std::size_t shared = 0;
  std::vector<int32_t> successor;     // state * shared + shared label; -1 for none

  std::vector<std::vector<uint64_t>> rows;  // cached rows, empty when not held
  std::size_t cache_left = 0;

  pair_set seen;
  std::vector<state_pair> trail, stack;

  lower_bound_work(const reduction_graph& s) : sup(s), n(s.states), words((un() + 63) / 64) {}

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

  // The states consistent with a, among `among` (every state when null).
  void consistent_row(int32_t a, const uint64_t* among, uint64_t* out) const {
    std::fill(out, out + words, ~uint64_t{0});
    if (n % 64) out[words - 1] = (uint64_t{1} << (n % 64)) - 1;
    auto remove = [&](const uint64_t* row) {
      for (std::size_t w = 0; w < words; ++w) out[w] &= ~row[w];
    };
    for (uint64_t k = e_rule_start[a]; k < e_rule_start[a + 1]; ++k)
      remove(disabling.data() + static_cast<std::size_t>(e_rule[k]) * words);
    for (uint64_t k = d_rule_start[a]; k < d_rule_start[a + 1]; ++k)
      remove(enabling.data() + static_cast<std::size_t>(d_rule[k]) * words);
    remove(flag_rows.data() + static_cast<std::size_t>(flags[a] ^ 1) * words);
    if (among)
      for (std::size_t w = 0; w < words; ++w) out[w] &= among[w];
    out[static_cast<std::size_t>(a) >> 6] &= ~(uint64_t{1} << (a & 63));
  }

  // ---- the whole table: a bit per ordered pair, set for both orders once
  // the pair is known compatible or assumed so by the walk in progress;
  // once a state's row is done, a clear bit in it says incompatible.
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
    if (done[u] || done[v] || !consistent(u, v)) return 0;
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
      const bool ok = each_successor(p.a, p.b, [&](int32_t u, int32_t v) {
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

  // a's transitions under shared labels, those to states done first (their
  // test can only pass or fail).
  struct step {
    int32_t label, target;
  };
  std::vector<step> steps;
  void make_steps(int32_t a) {
    steps.clear();
    for (int pass = 0; pass < 2; ++pass)
      for (uint64_t k = sup.start[a]; k < sup.start[a + 1]; ++k) {
        const int32_t s = shared_of(sorted[k].event), u = sorted[k].target;
        if (s >= 0 && (done[u] != 0) == (pass == 0)) steps.push_back(step{s, u});
      }
  }

  void fill_table(std::vector<int32_t>& count) {
    done.assign(un(), 0);
    std::vector<uint64_t> candidates(words), open_states(words, ~uint64_t{0});
    std::vector<int32_t> order = farthest_first();
    for (std::size_t k = 0; k < order.size(); ++k) {
      // The longest phase on large supervisors: said for every row.
      if (k + 1 < order.size()) report_progress("lower bound, %s states compared", k);
      const int32_t a = order[k];
      current = a;
      consistent_row(a, open_states.data(), candidates.data());
      const uint64_t* row = table_row(a);
      if (by_label) make_steps(a);
      for (std::size_t w = 0; w < words; ++w)
        for (uint64_t m = candidates[w] & ~row[w]; m != 0; m &= m - 1) {
          const int32_t b = static_cast<int32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(m)));
          if (held(a, b)) continue;  // met by a walk from an earlier b
          // The successors first, most of them settled already; a walk
          // only when some are open and none fails.
          bool open = false, ok = true;
          if (by_label) {
            const int32_t* next = successor.data() + static_cast<std::size_t>(b) * shared;
            for (const step& st : steps) {
              const int32_t u = st.target, v = next[st.label];
              if (v < 0 || u == v || held(u, v)) continue;
              if (done[u] || done[v] || !consistent(u, v)) {
                ok = false;
                break;
              }
              open = true;
            }
          } else {
            ok = each_common(a, b, [&](int32_t u, int32_t v) {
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
    for (int32_t x = 0; x < n; ++x) {
      const uint64_t* r = table_row(x);
      int32_t c = 0;
      for (std::size_t w = 0; w < words; ++w) c += std::popcount(r[w]);
      count[x] = c;
    }
  }

  // ---- rows in part: cached up to the budget, the others computed when needed
  // 1 compatible, 0 not, -1 when neither state's row is cached; u != v.
  int known(int32_t u, int32_t v) const {
    if (!rows[u].empty()) return test_bit(rows[u].data(), v);
    if (!rows[v].empty()) return test_bit(rows[v].data(), u);
    return -1;
  }

  bool compatible(int32_t u, int32_t v) {
    const int k = known(u, v);
    if (k >= 0) return k == 1;
    return consistent(u, v) && explore(u, v);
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
      ok = each_common(p.a, p.b, [&](int32_t u, int32_t v) {
        if (u == v) return true;
        const int k = known(u, v);
        if (k >= 0) return k == 1;
        const uint64_t key = pair_set::key(u, v);
        if (seen.contains(key)) return true;
        if (!consistent(u, v)) return false;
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
    consistent_row(a, among, out);

    auto filter = [&](auto passes) {
      for (std::size_t w = 0; w < words; ++w)
        for (uint64_t m = out[w]; m != 0; m &= m - 1) {
          const int32_t b = static_cast<int32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(m)));
          if (!passes(b)) out[w] &= ~(uint64_t{1} << (b & 63));
        }
    };
    if (!by_label) {
      filter([&](int32_t b) {
        return each_common(a, b, [&](int32_t u, int32_t v) { return u == v || compatible(u, v); });
      });
      return;
    }
    for (uint64_t k = sup.start[a]; k < sup.start[a + 1]; ++k) {
      const int32_t s = shared_of(sorted[k].event), u = sorted[k].target;
      if (s < 0) continue;
      const int32_t* next = successor.data() + s;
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

  // ---- set-up
  void build(const lower_bound_operand& op) {
    const std::size_t m = un();
    sorted = sup.trans;
    for (std::size_t x = 0; x < m; ++x)
      std::stable_sort(sorted.begin() + static_cast<std::ptrdiff_t>(sup.start[x]),
                       sorted.begin() + static_cast<std::ptrdiff_t>(sup.start[x + 1]),
                       [](const reduction_tran& p, const reduction_tran& q) { return p.event < q.event; });

    // Rule labels.
    int32_t top = -1;
    for (int32_t e : op.d_set) top = std::max(top, e);
    std::vector<int32_t> rule_index(static_cast<std::size_t>(top + 1), -1);
    std::size_t rules = 0;
    for (int32_t e : op.d_set)
      if (e >= 0 && rule_index[static_cast<std::size_t>(e)] < 0)
        rule_index[static_cast<std::size_t>(e)] = static_cast<int32_t>(rules++);
    auto rule_of = [&](int32_t e) {
      return e >= 0 && e <= top ? rule_index[static_cast<std::size_t>(e)] : -1;
    };
    mask_words = (rules + 63) / 64;
    if (!can_allocate(m, 2 * mask_words * sizeof(uint64_t) + 64) ||
        !can_allocate(rules * 2 + 4, words * sizeof(uint64_t)))
      throw std::bad_alloc();
    e_mask.assign(m * mask_words, 0);
    d_mask.assign(m * mask_words, 0);
    flags.resize(m);
    enabling.assign(rules * words, 0);
    disabling.assign(rules * words, 0);
    flag_rows.assign(4 * words, 0);
    e_rule_start.assign(m + 1, 0);
    d_rule_start.assign(m + 1, 0);
    for (std::size_t x = 0; x < m; ++x) {
      const uint64_t bit = uint64_t{1} << (x & 63);
      const std::size_t word = x >> 6;
      flags[x] = static_cast<uint8_t>(2 * (op.plant_marked[x] ? 1 : 0) + (sup.marked[x] ? 1 : 0));
      flag_rows[flags[x] * words + word] |= bit;
      for (uint64_t k = sup.start[x]; k < sup.start[x + 1]; ++k) {
        const int32_t r = rule_of(sorted[k].event);
        if (r < 0 || (k > sup.start[x] && sorted[k - 1].event == sorted[k].event)) continue;
        e_mask[x * mask_words + static_cast<std::size_t>(r) / 64] |= uint64_t{1} << (r & 63);
        enabling[static_cast<std::size_t>(r) * words + word] |= bit;
        e_rule.push_back(r);
      }
      e_rule_start[x + 1] = e_rule.size();
      if (x + 1 < op.d_start.size())
        for (uint64_t k = op.d_start[x]; k < op.d_start[x + 1]; ++k) {
          const int32_t r = rule_of(op.d_set[k]);
          if (r < 0 || (d_mask[x * mask_words + static_cast<std::size_t>(r) / 64] >> (r & 63)) & 1) continue;
          d_mask[x * mask_words + static_cast<std::size_t>(r) / 64] |= uint64_t{1} << (r & 63);
          disabling[static_cast<std::size_t>(r) * words + word] |= bit;
          d_rule.push_back(r);
        }
      d_rule_start[x + 1] = d_rule.size();
    }

    // Shared labels and, when the supervisor is deterministic on them and
    // they are few, their successor columns.
    int32_t top_event = -1;
    for (const reduction_tran& t : sorted) top_event = std::max(top_event, t.event);
    std::vector<int32_t> holders(static_cast<std::size_t>(top_event + 1), 0), last(holders.size(), -1);
    bool single = true;
    for (std::size_t x = 0; x < m; ++x)
      for (uint64_t k = sup.start[x]; k < sup.start[x + 1]; ++k) {
        const int32_t e = sorted[k].event;
        if (e < 0) continue;
        const std::size_t ue = static_cast<std::size_t>(e);
        if (last[ue] == static_cast<int32_t>(x)) {
          single = false;
          continue;
        }
        last[ue] = static_cast<int32_t>(x);
        ++holders[ue];
      }
    shared_index.assign(holders.size(), -1);
    shared = 0;
    for (std::size_t e = 0; e < holders.size(); ++e)
      if (holders[e] >= 2) shared_index[e] = static_cast<int32_t>(shared++);
    // Negative labels never come from a file; a walk of common labels
    // treats them like the others.
    for (const reduction_tran& t : sorted)
      if (t.event < 0) single = false;
    by_label = single && shared <= max_columns && can_allocate(shared * m, sizeof(int32_t));
    if (by_label) {
      successor.assign(shared * m, -1);
      for (std::size_t x = 0; x < m; ++x)
        for (uint64_t k = sup.start[x]; k < sup.start[x + 1]; ++k) {
          const int32_t s = shared_index[static_cast<std::size_t>(sorted[k].event)];
          if (s >= 0) successor[x * shared + static_cast<std::size_t>(s)] = sorted[k].target;
        }
    } else {
      std::vector<int32_t>().swap(shared_index);
    }

    seen.slots.assign(std::size_t{1} << 12, pair_set::empty);
  }

  // Successor columns cost 4 bytes per state and label: up to this many.
  static constexpr std::size_t max_columns = 64;

  // Breadth-first order from state 0 (states it cannot reach after),
  // reversed: the states farthest from 0 first.
  std::vector<int32_t> farthest_first() const {
    std::vector<int32_t> order;
    order.reserve(un());
    std::vector<uint8_t> visited(un(), 0);
    for (int32_t root = 0; root < n; ++root) {
      if (visited[root]) continue;
      visited[root] = 1;
      order.push_back(root);
      for (std::size_t head = order.size() - 1; head < order.size(); ++head) {
        const int32_t x = order[head];
        for (uint64_t k = sup.start[x]; k < sup.start[x + 1]; ++k) {
          const int32_t t = sup.trans[k].target;
          if (!visited[t]) {
            visited[t] = 1;
            order.push_back(t);
          }
        }
      }
    }
    std::reverse(order.begin(), order.end());
    return order;
  }

  void fill_rows(std::vector<int32_t>& count, std::vector<uint64_t>& scratch, std::size_t budget) {
    // The cache: the budget, and never more than half of what memory has.
    const std::size_t row_bytes = words * sizeof(uint64_t);
    rows.resize(un());
    cache_left = std::min(un(), budget / row_bytes);
    while (cache_left > 0 && !can_allocate(cache_left, 2 * row_bytes)) cache_left /= 2;
    const std::vector<int32_t> order = farthest_first();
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

  long run(std::size_t budget) {
    std::vector<int32_t> count(un(), 0);
    std::vector<uint64_t> scratch(words);
    const std::size_t row_bytes = words * sizeof(uint64_t);
    const bool whole = un() <= budget / row_bytes && can_allocate(un(), row_bytes);
    if (whole) {
      // Huge pages: the walks read and write the table all over.
      table.reserve(un() * words);
      advise_huge_pages(table.data(), un() * row_bytes);
      table.assign(un() * words, 0);
      fill_table(count);
    } else {
      fill_rows(count, scratch, budget);
    }
    // Greedy removal of the state compatible with the most others left;
    // a removed state counts -1, below any state left.
    std::vector<uint64_t> left(words, ~uint64_t{0});
    if (n % 64) left[words - 1] = (uint64_t{1} << (n % 64)) - 1;
    long remaining = n;
    greedy_queue queue(count);
    for (uint64_t removed = 0;; ++removed) {
      const int32_t best = queue.best();
      if (best < 0) break;
      report_progress("lower bound, %s states set aside", removed);
      count[best] = -1;
      left[static_cast<std::size_t>(best) >> 6] &= ~(uint64_t{1} << (best & 63));
      --remaining;
      const uint64_t* row = scratch.data();
      if (whole) row = table_row(best);
      else if (!rows[best].empty()) row = rows[best].data();
      else compute_row(best, left.data(), scratch.data());
      for (std::size_t w = 0; w < words; ++w)
        for (uint64_t m = row[w] & left[w]; m != 0; m &= m - 1)
          --count[w * 64 + static_cast<std::size_t>(std::countr_zero(m))];
    }
    return remaining;
  }
};

}  // namespace

long estimate_lower_bound(const lower_bound_operand& operand, std::size_t budget) {
  lower_bound_work work(operand.sup);
  if (work.n == 0) return 0;
  if (budget == automatic_lower_bound_budget) budget = std::max(least_lower_bound_budget, memory_limit() / 4);
  work.build(operand);
  return work.run(budget);
}
