// The complete isomorphism search: refinement of both automata together,
// then backtracking over the classes left with more than one pair.
//
// The states of both arrays are the vertices of one graph: first state x is
// vertex x, second state y is vertex n + y. A partition of the vertices is
// kept as cells; each cell holds as many first states as second states, the
// first ones in a range of `elems[0]`, the second ones in a range of
// `elems[1]`. A renumbering exists within the current partition only while
// every cell stays balanced, so a refinement that would split a cell into
// pieces of unequal sides ends the branch. Refinement makes the partition
// equitable both ways: two vertices of one cell have, for every label, the
// same number of transitions into every cell and the same number from every
// cell. (Outgoing counts alone never tell apart two dead ends with different
// predecessors, and a wrong choice between them would only fail deep down.)
// A splitter cell is processed once with all its incoming and outgoing
// transitions, and of the pieces a split makes all but the
// largest become splitters (counts into the largest follow from those into
// the others), which keeps the refinement near m log n.
//
// New cells always take the tail of their parent's ranges, so the cells form
// a stack and backtracking undoes a choice by popping the cells made since,
// giving each range back to its parent.
#include "ops/isomorphism_search.h"

#include <algorithm>

#include "ops/isomorph.h"
#include "store/invariants.h"

namespace {

struct cell {
  uint32_t start[2];
  uint32_t end[2];
  int32_t parent;
};

// A transition seen from a splitter: the state at its other end, and its
// label, with outgoing_mark added when the splitter is its source.
struct neighbour {
  uint32_t key;
  int32_t vertex;
};
constexpr uint32_t outgoing_mark = 1u << 16;

struct refiner {
  uint32_t n = 0;
  std::vector<int32_t> elems[2];
  std::vector<uint32_t> pos;      // per vertex: its place in its side's array
  std::vector<int32_t> cell_of;   // per vertex
  std::vector<cell> cells;
  std::vector<int32_t> queue;     // splitters to process
  std::vector<uint8_t> queued;    // per cell
  const state_array* arrays[2];
  // Incoming transitions: vertex w's are rev[rev_start[w] .. rev_start[w + 1]).
  std::vector<uint64_t> rev_start;
  std::vector<des_tran> rev;      // label and source vertex (in `target`)
  // Scratch of one splitter.
  std::vector<uint32_t> count;    // per vertex, 0 outside a label group
  std::vector<neighbour> around;  // the splitter's transitions, both ways
  std::vector<int32_t> touched;
};

uint32_t cell_size(const refiner& r, int32_t c) { return r.cells[c].end[0] - r.cells[c].start[0]; }

void enqueue(refiner& r, int32_t c) {
  if (static_cast<std::size_t>(c) >= r.queued.size()) r.queued.resize(r.cells.size(), 0);
  if (r.queued[c]) return;
  r.queued[c] = 1;
  r.queue.push_back(c);
}

void clear_queue(refiner& r) {
  for (int32_t c : r.queue) r.queued[c] = 0;
  r.queue.clear();
}

// Makes a new cell of the tails of `parent`'s ranges from `from0` and
// `from1` on.
int32_t split_off(refiner& r, int32_t parent, uint32_t from0, uint32_t from1) {
  const int32_t id = static_cast<int32_t>(r.cells.size());
  cell c{{from0, from1}, {r.cells[parent].end[0], r.cells[parent].end[1]}, parent};
  r.cells[parent].end[0] = from0;
  r.cells[parent].end[1] = from1;
  r.cells.push_back(c);
  for (int side = 0; side < 2; ++side)
    for (uint32_t p = c.start[side]; p < c.end[side]; ++p) r.cell_of[r.elems[side][p]] = id;
  return id;
}

void undo_to(refiner& r, std::size_t mark) {
  while (r.cells.size() > mark) {
    const cell c = r.cells.back();
    const int32_t id = static_cast<int32_t>(r.cells.size() - 1);
    for (int side = 0; side < 2; ++side) {
      r.cells[c.parent].end[side] = c.end[side];
      for (uint32_t p = c.start[side]; p < c.end[side]; ++p) r.cell_of[r.elems[side][p]] = c.parent;
    }
    if (static_cast<std::size_t>(id) < r.queued.size()) r.queued[id] = 0;
    r.cells.pop_back();
  }
}

// Puts the vertices `part` (all in one side's range of one cell, ending at
// `end`) at the end of that range, in the order given.
void move_to_tail(refiner& r, int side, const int32_t* part, uint32_t size, uint32_t end) {
  std::vector<int32_t>& e = r.elems[side];
  uint32_t tail = end;
  for (uint32_t i = 0; i < size; ++i) {
    const int32_t u = part[i];
    --tail;
    const int32_t other = e[tail];
    const uint32_t from = r.pos[u];
    e[from] = other;
    r.pos[other] = from;
    e[tail] = u;
    r.pos[u] = tail;
  }
  for (uint32_t i = 0; i < size; ++i) {
    e[end - size + i] = part[i];
    r.pos[part[i]] = end - size + i;
  }
}

// Splits cell `c` by the counts of its touched vertices t0 (first side) and
// t1 (second side), each sorted by count; untouched vertices count 0.
// False when the sides disagree.
bool split_by_counts(refiner& r, int32_t c, const int32_t* t0, const int32_t* t1, uint32_t touched) {
  const uint32_t size = cell_size(r, c);
  for (uint32_t i = 0; i < touched; ++i)
    if (r.count[t0[i]] != r.count[t1[i]]) return false;
  if (touched == size && r.count[t0[0]] == r.count[t0[touched - 1]]) return true;
  const uint32_t end0 = r.cells[c].end[0], end1 = r.cells[c].end[1];
  move_to_tail(r, 0, t0, touched, end0);
  move_to_tail(r, 1, t1, touched, end1);
  // Group starts, within the touched part, of every count after the first.
  std::vector<uint32_t> starts;
  for (uint32_t i = 1; i < touched; ++i)
    if (r.count[t0[i]] != r.count[t0[i - 1]]) starts.push_back(i);
  if (touched < size) starts.insert(starts.begin(), 0);
  const bool was_queued = static_cast<std::size_t>(c) < r.queued.size() && r.queued[c];
  // The largest piece stays out of the queue, unless c was waiting anyway.
  std::vector<int32_t> pieces{c};
  for (std::size_t k = starts.size(); k-- > 0;)
    pieces.push_back(split_off(r, c, end0 - touched + starts[k], end1 - touched + starts[k]));
  int32_t largest = c;
  for (int32_t p : pieces)
    if (cell_size(r, p) > cell_size(r, largest)) largest = p;
  for (int32_t p : pieces)
    if (was_queued || p != largest) enqueue(r, p);
  return true;
}

// Refines until no splitter is left. False (queue cleared) when a cell
// would lose its balance.
bool refine(refiner& r) {
  while (!r.queue.empty()) {
    const int32_t s = r.queue.back();
    r.queue.pop_back();
    r.queued[s] = 0;
    r.around.clear();
    for (int side = 0; side < 2; ++side) {
      const int32_t offset = side == 0 ? 0 : static_cast<int32_t>(r.n);
      for (uint32_t p = r.cells[s].start[side]; p < r.cells[s].end[side]; ++p) {
        const int32_t w = r.elems[side][p];
        for (uint64_t k = r.rev_start[w]; k < r.rev_start[w + 1]; ++k)
          r.around.push_back(neighbour{r.rev[k].event, r.rev[k].target});
        for (const des_tran& t : (*r.arrays[side])[w - offset].trans)
          r.around.push_back(neighbour{t.event + outgoing_mark, t.target + offset});
      }
    }
    std::sort(r.around.begin(), r.around.end(),
              [](const neighbour& a, const neighbour& b) { return a.key < b.key; });
    for (std::size_t g = 0; g < r.around.size();) {
      std::size_t h = g;
      r.touched.clear();
      for (; h < r.around.size() && r.around[h].key == r.around[g].key; ++h)
        if (r.count[r.around[h].vertex]++ == 0) r.touched.push_back(r.around[h].vertex);
      g = h;
      // By cell, first side before second, by count.
      std::sort(r.touched.begin(), r.touched.end(), [&](int32_t a, int32_t b) {
        if (r.cell_of[a] != r.cell_of[b]) return r.cell_of[a] < r.cell_of[b];
        const bool sa = static_cast<uint32_t>(a) >= r.n, sb = static_cast<uint32_t>(b) >= r.n;
        if (sa != sb) return sb;
        return r.count[a] < r.count[b];
      });
      bool balanced = true;
      for (std::size_t i = 0; i < r.touched.size() && balanced;) {
        const int32_t c = r.cell_of[r.touched[i]];
        std::size_t j = i, k = i;
        while (k < r.touched.size() && r.cell_of[r.touched[k]] == c) ++k;
        while (j < k && static_cast<uint32_t>(r.touched[j]) < r.n) ++j;
        // [i, j) first side, [j, k) second side.
        balanced = j - i == k - j &&
                   split_by_counts(r, c, &r.touched[i], &r.touched[j], static_cast<uint32_t>(j - i));
        i = k;
      }
      for (int32_t u : r.touched) r.count[u] = 0;
      if (!balanced) {
        clear_queue(r);
        return false;
      }
    }
  }
  return true;
}

// Makes {v, w} a cell of its own and refines.
bool individualize(refiner& r, int32_t v, int32_t w) {
  const int32_t c = r.cell_of[v];
  move_to_tail(r, 0, &v, 1, r.cells[c].end[0]);
  move_to_tail(r, 1, &w, 1, r.cells[c].end[1]);
  enqueue(r, split_off(r, c, r.cells[c].end[0] - 1, r.cells[c].end[1] - 1));
  return refine(r);
}

// The class of a state before refinement: state 0 apart, then mark, vocal
// output and number of transitions.
uint64_t start_class(const des_state& s, bool initial) {
  return (static_cast<uint64_t>(initial ? 0 : 1) << 63) | (static_cast<uint64_t>(s.status & ~6u) << 32) |
         static_cast<uint64_t>(s.trans.size());
}

// The first partition; false when its classes are unbalanced or a
// transition leaves its array.
bool start_partition(refiner& r, const state_array& first, const state_array& second) {
  const uint32_t n = r.n;
  r.arrays[0] = &first;
  r.arrays[1] = &second;
  const state_array* const* arrays = r.arrays;
  r.pos.assign(2 * static_cast<std::size_t>(n), 0);
  r.cell_of.assign(2 * static_cast<std::size_t>(n), 0);
  r.count.assign(2 * static_cast<std::size_t>(n), 0);
  r.rev_start.assign(2 * static_cast<std::size_t>(n) + 1, 0);
  std::vector<uint64_t> key(2 * static_cast<std::size_t>(n));
  for (int side = 0; side < 2; ++side) {
    const state_array& a = *arrays[side];
    for (uint32_t x = 0; x < n; ++x) {
      key[side * n + x] = start_class(a[x], x == 0);
      for (const des_tran& t : a[x].trans) {
        if (t.target < 0 || static_cast<uint32_t>(t.target) >= n) return false;
        ++r.rev_start[side * n + static_cast<uint32_t>(t.target) + 1];
      }
    }
  }
  for (std::size_t w = 0; w < 2 * static_cast<std::size_t>(n); ++w) r.rev_start[w + 1] += r.rev_start[w];
  r.rev.resize(r.rev_start.back());
  std::vector<uint64_t> fill(r.rev_start.begin(), r.rev_start.end() - 1);
  for (int side = 0; side < 2; ++side)
    for (uint32_t x = 0; x < n; ++x)
      for (const des_tran& t : (*arrays[side])[x].trans)
        r.rev[fill[side * n + static_cast<uint32_t>(t.target)]++] =
            des_tran{static_cast<int32_t>(side * n + x), t.event};
  for (int side = 0; side < 2; ++side) {
    std::vector<int32_t>& e = r.elems[side];
    e.resize(n);
    for (uint32_t x = 0; x < n; ++x) e[x] = static_cast<int32_t>(side * n + x);
    std::sort(e.begin(), e.end(), [&](int32_t a, int32_t b) { return key[a] < key[b]; });
    for (uint32_t p = 0; p < n; ++p) r.pos[e[p]] = p;
  }
  for (uint32_t p = 0; p < n; ++p)
    if (key[r.elems[0][p]] != key[r.elems[1][p]]) return false;
  for (uint32_t p = 0; p < n;) {
    uint32_t q = p + 1;
    while (q < n && key[r.elems[0][q]] == key[r.elems[0][p]]) ++q;
    const int32_t id = static_cast<int32_t>(r.cells.size());
    r.cells.push_back(cell{{p, p}, {q, q}, -1});
    for (uint32_t k = p; k < q; ++k) r.cell_of[r.elems[0][k]] = r.cell_of[r.elems[1][k]] = id;
    enqueue(r, id);
    p = q;
  }
  return true;
}

// One choice of the search: first state v of the cell at `place` paired in
// turn with the second states of that cell.
struct choice {
  uint32_t place;
  int32_t cell;
  int32_t v;
  int32_t first_try;
  std::vector<int32_t> others;  // the remaining partners, once the first failed
  bool listed = false;
  std::size_t next = 0;
  std::size_t mark;
};

}  // namespace

bool find_isomorphism(const state_array& first, const state_array& second,
                      std::vector<int32_t>& correspondence) {
  assert(targets_in_range(first) && targets_in_range(second));
  correspondence.clear();
  if (first.size() != second.size()) return false;
  if (first.empty()) return true;
  refiner r;
  r.n = static_cast<uint32_t>(first.size());
  if (!start_partition(r, first, second) || !refine(r)) return false;
  std::vector<choice> stack;
  uint32_t place = 0;
  for (;;) {
    while (place < r.n && cell_size(r, r.cell_of[r.elems[0][place]]) == 1) ++place;
    bool descended = false;
    if (place == r.n) {
      std::vector<int32_t> corr(r.n);
      for (uint32_t x = 0; x < r.n; ++x)
        corr[x] = r.elems[1][r.cells[r.cell_of[x]].start[1]] - static_cast<int32_t>(r.n);
      // An equitable partition into pairs is an isomorphism; checked anyway.
      if (is_state_isomorphism(first, second, corr)) {
        correspondence.swap(corr);
        return true;
      }
    } else {
      const int32_t c = r.cell_of[r.elems[0][place]];
      choice next{place, c, r.elems[0][place], r.elems[1][r.cells[c].start[1]], {}, false, 0, r.cells.size()};
      stack.push_back(next);
      descended = individualize(r, next.v, next.first_try);
    }
    while (!descended) {
      if (stack.empty()) return false;
      choice& top = stack.back();
      undo_to(r, top.mark);
      if (!top.listed) {
        for (uint32_t p = r.cells[top.cell].start[1]; p < r.cells[top.cell].end[1]; ++p)
          if (r.elems[1][p] != top.first_try) top.others.push_back(r.elems[1][p]);
        std::sort(top.others.begin(), top.others.end());
        top.listed = true;
      }
      if (top.next == top.others.size()) {
        stack.pop_back();
        continue;
      }
      place = top.place;
      descended = individualize(r, top.v, top.others[top.next++]);
    }
  }
}
