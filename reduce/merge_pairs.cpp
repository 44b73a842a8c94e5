// Merging by pairs: the scan of X x Y, the successor walk on an explicit stack, the joins of a successful attempt.
//
// check_merge keeps its frames on an explicit stack; a failure anywhere fails
// the whole attempt, so only successful frames ever resume. Pairs that its
// first test passes over (same class, or waiting already) are skipped in one
// tight scan, which is where nearly all its time goes. The partner list of a
// state is looked at when a scan advances, which meets pairs appended
// meanwhile exactly as a scan of the wait list by position would.
#include "reduce/merge_pairs.h"

#include <algorithm>

#include "reduce/wait_list.h"
#include "store/progress.h"

namespace {

// Position in "X" of one side of check_merge: the class members of x in
// member order, then the partners of x in wait-list order.
struct side_iter {
  int32_t member = -1;
  uint32_t pos = 0;  // into the partner list of x
  bool in_wait = false;
};

struct merge_frame {
  int32_t x, y;
  side_iter xi, yi;
  int32_t f, g;
  uint64_t tf, tg;  // position in f's transitions, in g's transitions
};

struct pair_merger {
  const reduction_graph& sup;
  const control_sets& sets;
  class_partition& classes;
  wait_list wait;
  std::vector<merge_frame> stack;
};

void append(pair_merger& m, int32_t a, int32_t b) {
  append_pair(m.wait, a, b, m.classes.class_id[a], m.classes.class_id[b]);
}

// ---- X and Y of check_merge
void side_begin(const pair_merger& m, side_iter& it, int32_t x) {
  it.member = m.classes.head[m.classes.class_id[x]];
  it.in_wait = false;
  it.pos = 0;
}
int32_t side_current(const pair_merger& m, const side_iter& it, int32_t x) {
  return it.in_wait ? m.wait.partners[x][it.pos].state : it.member;
}
// False when the side is exhausted. The partner list is looked at when
// the scan advances, so partners appended meanwhile are met in turn.
bool side_next(const pair_merger& m, side_iter& it, int32_t x) {
  if (!it.in_wait) {
    it.member = m.classes.next_member[it.member];
    if (it.member >= 0) return true;
    it.in_wait = true;
    it.pos = 0;
  } else {
    ++it.pos;
  }
  return it.pos < m.wait.partners[x].size();
}

// The part of seek_pair within one f: from the current g (or the one after
// it, with `advance`) to the first pair not passed over; false when Y is
// exhausted. Nothing is appended meanwhile, so the partner list is read as
// a plain array.
template <class Waiting>
bool scan_y_with(const pair_merger& m, merge_frame& fr, bool advance, Waiting is_waiting) {
  const std::vector<int32_t>& class_id = m.classes.class_id;
  const std::vector<int32_t>& next_member = m.classes.next_member;
  const int32_t f = fr.f, x = fr.x, y = fr.y, cf = class_id[f];
  auto wanted = [&](int32_t g) {
    return (f == x && g == y) || (f == y && g == x) || (cf != class_id[g] && !is_waiting(f, g));
  };
  if (!fr.yi.in_wait) {
    if (cf == class_id[y]) {
      // Every member of y's class is passed over (none can form {x, y}
      // with f, as x and y differ in class).
      if (!advance && wanted(fr.yi.member)) return true;
    } else {
      int32_t g = fr.yi.member;
      if (advance) g = next_member[g];
      for (; g >= 0; g = next_member[g])
        if (wanted(g)) {
          fr.yi.member = fr.g = g;
          return true;
        }
    }
    fr.yi.in_wait = true;
    fr.yi.pos = 0;
    advance = false;
  }
  const std::vector<wait_partner>& py = m.wait.partners[y];
  for (std::size_t k = fr.yi.pos + (advance ? 1 : 0); k < py.size(); ++k) {
    const int32_t g = py[k].state;
    if ((f == x && g == y) || (f == y && g == x) || (cf != py[k].class_id && !is_waiting(f, g))) {
      fr.yi.pos = static_cast<uint32_t>(k);
      fr.g = g;
      return true;
    }
  }
  return false;
}

bool scan_y(const pair_merger& m, merge_frame& fr, bool advance) {
  const wait_list& wait = m.wait;
  if (wait.dense.empty())
    return scan_y_with(m, fr, advance, [&](int32_t f, int32_t g) { return waiting(wait, f, g); });
  // f's row of the bit table, read directly.
  const uint64_t* bits = wait.dense.data();
  const std::size_t row = wait_bit(wait, fr.f, 0);
  return scan_y_with(m, fr, advance, [bits, row](int32_t, int32_t g) {
    const std::size_t k = row + static_cast<std::size_t>(g);
    return ((bits[k >> 6] >> (k & 63)) & 1) != 0;
  });
}

// Moves (f, g) to the next pair of X x Y that the first test of
// check_merge does not pass over: {x, y} itself, or a pair of two classes
// not waiting yet. With `advance` the current pair is left first. False
// when X is exhausted. When f lies in y's class, every member of that
// class is passed over (none can form {x, y} with f, as x and y differ in
// class), so the scan of Y goes to its partners at once.
bool seek_pair(const pair_merger& m, merge_frame& fr, bool advance) {
  for (;;) {
    if (scan_y(m, fr, advance)) return true;
    // Y is exhausted for this f: the next f, with Y from its start.
    if (!side_next(m, fr.xi, fr.x)) return false;
    fr.f = side_current(m, fr.xi, fr.x);
    side_begin(m, fr.yi, fr.y);
    fr.g = fr.yi.member;
    advance = false;
  }
}

void push_frame(pair_merger& m, int32_t x, int32_t y) {
  merge_frame fr;
  fr.x = x;
  fr.y = y;
  side_begin(m, fr.xi, x);
  side_begin(m, fr.yi, y);
  fr.f = fr.xi.member;
  fr.g = fr.yi.member;
  fr.tf = fr.tg = 0;
  m.stack.push_back(fr);
}

// First transition of g at or after `from` with label e; list end when none.
uint64_t find_label(const pair_merger& m, int32_t g, uint64_t from, int32_t e) {
  const reduction_graph& sup = m.sup;
  const uint64_t end = sup.start[g + 1];
  if (m.sets.sorted_events[g]) {
    if (from < end && sup.trans[from].event > e) return end;
    while (from < end && sup.trans[from].event < e) ++from;
    return from < end && sup.trans[from].event == e ? from : end;
  }
  while (from < end && sup.trans[from].event != e) ++from;
  return from;
}
uint64_t first_with_label(const pair_merger& m, int32_t g, int32_t e) {
  const reduction_graph& sup = m.sup;
  uint64_t b = sup.start[g], end = sup.start[g + 1];
  if (m.sets.sorted_events[g]) {
    const reduction_tran* p =
        std::lower_bound(sup.trans.data() + b, sup.trans.data() + end, e,
                         [](const reduction_tran& t, int32_t v) { return t.event < v; });
    b = static_cast<uint64_t>(p - sup.trans.data());
  }
  return find_label(m, g, b, e);
}

// Starts the successor walk of the current (f, g), after the first test:
// unless (f, g) is {x, y}, it must be consistent and joins the wait list.
bool start_pair(pair_merger& m, merge_frame& fr) {
  const bool same_pair = (fr.f == fr.x && fr.g == fr.y) || (fr.f == fr.y && fr.g == fr.x);
  if (!same_pair) {
    if (!control_consistent(m.sets, fr.f, fr.g)) return false;
    append(m, fr.f, fr.g);
  }
  fr.tf = m.sup.start[fr.f];
  fr.tg = first_with_label(m, fr.g, m.sup.trans[fr.tf].event);
  return true;
}

// check_merge on (x0, y0) with outer index i. See the top of the file.
// A frame is always inside the successor walk of its current (f, g).
bool check_merge(pair_merger& m, int32_t x0, int32_t y0, int32_t i) {
  const reduction_graph& sup = m.sup;
  std::vector<merge_frame>& stack = m.stack;
  stack.clear();
  push_frame(m, x0, y0);
  if (!seek_pair(m, stack.back(), false) || !start_pair(m, stack.back())) return false;
  while (!stack.empty()) {
    merge_frame& fr = stack.back();
    bool descend = false;
    const uint64_t f_end = sup.start[fr.f + 1], g_end = sup.start[fr.g + 1];
    while (fr.tf < f_end) {
      const reduction_tran& tf = sup.trans[fr.tf];
      while (fr.tg < g_end) {
        const int32_t fs = tf.target, gs = sup.trans[fr.tg].target;
        fr.tg = find_label(m, fr.g, fr.tg + 1, tf.event);
        const int32_t cf = class_of(m.classes, fs), cg = class_of(m.classes, gs);
        if (cf == cg) continue;
        // A class below i was tried, whole or in parts, against every
        // class there is now and each attempt failed; joining it forces a
        // closure that holds one of those failed ones, so this attempt
        // fails too. Ending it here changes no class: it spares the walk
        // to the pair that fails, which can be the whole class's.
        if (cf < i || cg < i) return false;
        if (waiting(m.wait, fs, gs)) continue;
        if (!control_consistent(m.sets, fs, gs)) return false;
        append(m, fs, gs);
        descend = true;
        break;
      }
      if (descend) break;
      if (++fr.tf < f_end) fr.tg = first_with_label(m, fr.g, sup.trans[fr.tf].event);
    }
    if (descend) {
      // The pair just appended is the new frame's (x, y).
      const wait_entry last = m.wait.pairs.back();
      push_frame(m, last.a, last.b);  // may move the stack: fr is not used after this
      merge_frame& top = stack.back();
      if (!seek_pair(m, top, false) || !start_pair(m, top)) return false;
      continue;
    }
    // (f, g) done: the next pair to look at, else this frame succeeds.
    if (seek_pair(m, fr, true)) {
      if (!start_pair(m, fr)) return false;
      continue;
    }
    stack.pop_back();
  }
  return true;
}

// The wait list merged pair by pair: the class with the smaller
// representative takes the other's members after its own.
void merge_wait_list(pair_merger& m) {
  for (const wait_entry& e : m.wait.pairs) {
    const int32_t ca = m.classes.class_id[e.a], cb = m.classes.class_id[e.b];
    if (ca != cb) join_in_rep_order(m.classes, ca, cb);
  }
}

}  // namespace

void merge_by_pairs(const control_sets& sets, wait_membership membership, class_partition& classes,
                    uint64_t& steps) {
  const int32_t n = sets.sup->states;
  pair_merger m{*sets.sup, sets, classes, {}, {}};
  make_wait_list(n, membership, m.wait);
  for (int32_t i = 0; i < n; ++i) {
    // Each outer state may cost many merge attempts: said every time.
    report_progress("%s supervisor states examined", static_cast<uint64_t>(i));
    if (class_of(classes, i) != i) continue;
    for (int32_t j = i + 1; j < n; ++j) {
      if (class_of(classes, j) != j || !control_consistent(sets, i, j)) continue;
      append(m, i, j);
      if (check_merge(m, i, j, i)) merge_wait_list(m);
      clear_wait_list(m.wait);
    }
  }
  steps += m.wait.appended;
  free_wait_list(m.wait);
}
