// Supervisor reduction: the operands' working copies, merging classes, the result, the lower bound.
//
// Working state, all indexed by supervisor state:
// - classes: class_id[x] names x's class; a class keeps its representative
//   (smallest member), its member list as a chain through next_member (the
//   order in which members joined) and its size. Merging links the two
//   chains and relabels the members of the smaller class, so each state is
//   relabelled O(log n) times in all.
// - the wait list: the pairs assumed mergeable during one attempt, in order
//   of assumption. Membership of an unordered pair is a bit per ordered pair
//   while n * n bits are few, else a hash set that grows with the list. Per
//   state, the partners it has in the list, in list order, so that "every
//   state paired with x, scanned from the start" is a walk along one array;
//   its end is looked at when the scan advances, which meets pairs appended
//   meanwhile exactly as a scan of the list by position would.
// - check_merge keeps its frames on an explicit stack; a failure anywhere
//   fails the whole attempt, so only successful frames ever resume. Pairs
//   that its first test passes over (same class, or waiting already) are
//   skipped in one tight scan, which is where nearly all its time goes.
// The lower bound has a module of its own (reduce/lower_bound.h): it needs
// the supervisor, T and D only.
// The order of every test is that of the plain algorithm (scans from the
// start, recursion in transition order), so the classes are the same.
#include "reduce/supreduce.h"
#include "store/io_desff.h"
#include "reduce/lower_bound.h"
#include "reduce/pair_set.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>

#include "ops/condat.h"
#include "ops/products.h"
#include "store/progress.h"

namespace {

// ------------------------------------------------------------ operands

// Per-state lists collected as (state, event, target) in stored order are put
// in CSR form, grouped by state in ascending order with the file order kept
// inside a state; states without transitions get their pseudo-transition.
void build_graph(int32_t n, bool is_plant, const std::vector<int32_t>& owner,
                 const std::vector<reduction_tran>& items, reduction_graph& g) {
  const std::size_t un = static_cast<std::size_t>(n);
  std::vector<uint64_t> count(un + 1, 0);
  for (int32_t s : owner) ++count[static_cast<std::size_t>(s)];
  std::size_t pseudo = 0;
  for (std::size_t s = 0; s < un; ++s)
    if (count[s] == 0) ++pseudo;
  if (!can_allocate(items.size() + pseudo, sizeof(reduction_tran))) throw std::bad_alloc();
  g.start.assign(un + 1, 0);
  for (std::size_t s = 0; s < un; ++s) g.start[s + 1] = g.start[s] + std::max<uint64_t>(count[s], 1);
  g.trans.resize(g.start[un]);
  std::vector<uint64_t>& fill = count;  // reused as the fill position of each state
  for (std::size_t s = 0; s < un; ++s) fill[s] = g.start[s];
  for (std::size_t k = 0; k < items.size(); ++k) g.trans[fill[static_cast<std::size_t>(owner[k])]++] = items[k];
  const int32_t base = is_plant ? plant_pseudo_base : supervisor_pseudo_base;
  for (std::size_t s = 0; s < un; ++s)
    if (fill[s] == g.start[s])
      g.trans[fill[s]] = reduction_tran{base + static_cast<int32_t>(s), static_cast<int32_t>(s)};
  g.states = n;
}

// ------------------------------------------------------------ working state

// Initial size: a few thousand pairs cover most attempts without a resize.
constexpr std::size_t initial_pair_slots = std::size_t{1} << 12;

// Up to this many bits (128 MB) the membership of the wait list is a bit per
// ordered pair: a merge attempt tests hundreds of millions of pairs on
// supervisors of a few thousand states, and the bits of one state's row sit
// together where a hash probe would miss the cache each time. Above it the
// hash set, whose size follows the wait list and not n * n.
constexpr uint64_t dense_wait_bits = uint64_t{1} << 30;

struct wait_entry {
  int32_t a, b;
};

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
  uint64_t tf, tg;     // position in f's transitions, in g's transitions
};

struct reducer {
  const reduction_graph& sup;
  reduce_mode mode;
  int32_t n;
  std::vector<uint8_t> plant_marked;  // T
  std::vector<uint8_t> sorted_events; // 1 when the state's list is ascending by label
  // E and D as sorted sets with a 64-bit signature each (bit e mod 64), so
  // most disjoint pairs are told apart without a walk.
  std::vector<uint64_t> e_sig, d_sig;
  std::vector<uint64_t> e_start, d_start;
  std::vector<int32_t> e_set, d_set;

  std::vector<int32_t> class_id, rep, head, tail, size, next_member;

  std::vector<wait_entry> wait;
  // partners[s]: the states paired with s in the wait list, in list order,
  // each with its class id (classes do not change during an attempt), so
  // that a scan of Y reads one array instead of jumping into class_id.
  struct partner {
    int32_t state;
    int32_t class_id;
  };
  std::vector<std::vector<partner>> partners;
  pair_set in_wait;             // when dense_wait is empty
  std::vector<uint64_t> dense_wait;  // bit a * n + b for both orders of a pair

  std::vector<merge_frame> stack;

  wait_membership membership;
  uint64_t steps = 0;  // pairs assumed or classes joined, all attempts

  reducer(const reduction_graph& s, reduce_mode m, wait_membership w)
      : sup(s), mode(m), n(s.states), membership(w) {}

  int32_t class_of(int32_t x) const { return rep[class_id[x]]; }

  static bool meets(const int32_t* a, const int32_t* a_end, const int32_t* b, const int32_t* b_end) {
    while (a != a_end && b != b_end) {
      if (*a < *b) ++a;
      else if (*b < *a) ++b;
      else return true;
    }
    return false;
  }
  bool enables_disabled(int32_t x, int32_t y) const {
    if ((e_sig[x] & d_sig[y]) == 0) return false;
    return meets(e_set.data() + e_start[x], e_set.data() + e_start[x + 1], d_set.data() + d_start[y],
                 d_set.data() + d_start[y + 1]);
  }
  bool control_consistent(int32_t x, int32_t y) const {
    if (mode == reduce_mode::supreduce && plant_marked[x] == plant_marked[y] &&
        sup.marked[x] != sup.marked[y])
      return false;
    return !enables_disabled(x, y) && !enables_disabled(y, x);
  }

  // ---- wait list
  std::size_t bit_index(int32_t a, int32_t b) const {
    return static_cast<std::size_t>(a) * static_cast<std::size_t>(n) + static_cast<std::size_t>(b);
  }
  bool waiting(int32_t a, int32_t b) const {
    if (dense_wait.empty()) return in_wait.contains(pair_set::key(a, b));
    std::size_t k = bit_index(a, b);
    return (dense_wait[k >> 6] >> (k & 63)) & 1;
  }
  void flip_dense(int32_t a, int32_t b) {
    std::size_t k = bit_index(a, b), r = bit_index(b, a);
    dense_wait[k >> 6] ^= uint64_t{1} << (k & 63);
    dense_wait[r >> 6] ^= uint64_t{1} << (r & 63);
  }
  void append(int32_t a, int32_t b) {
    ++steps;
    wait.push_back(wait_entry{a, b});
    if (dense_wait.empty()) in_wait.insert(pair_set::key(a, b));
    else flip_dense(a, b);
    partners[a].push_back(partner{b, class_id[b]});
    partners[b].push_back(partner{a, class_id[a]});
  }
  void clear_wait() {
    for (const wait_entry& e : wait) {
      partners[e.a].clear();
      partners[e.b].clear();
      if (!dense_wait.empty()) flip_dense(e.a, e.b);
    }
    if (dense_wait.empty()) in_wait.clear(wait);
    wait.clear();
  }

  // ---- X and Y of check_merge
  void side_begin(side_iter& it, int32_t x) const {
    it.member = head[class_id[x]];
    it.in_wait = false;
    it.pos = 0;
  }
  int32_t side_current(const side_iter& it, int32_t x) const {
    return it.in_wait ? partners[x][it.pos].state : it.member;
  }
  // False when the side is exhausted. The partner list is looked at when
  // the scan advances, so partners appended meanwhile are met in turn.
  bool side_next(side_iter& it, int32_t x) const {
    if (!it.in_wait) {
      it.member = next_member[it.member];
      if (it.member >= 0) return true;
      it.in_wait = true;
      it.pos = 0;
    } else {
      ++it.pos;
    }
    return it.pos < partners[x].size();
  }

  // Moves (f, g) to the next pair of X x Y that the first test of
  // check_merge does not pass over: {x, y} itself, or a pair of two classes
  // not waiting yet. With `advance` the current pair is left first. False
  // when X is exhausted. When f lies in y's class, every member of that
  // class is passed over (none can form {x, y} with f, as x and y differ in
  // class), so the scan of Y goes to its partners at once.
  bool seek_pair(merge_frame& fr, bool advance) const {
    for (;;) {
      if (scan_y(fr, advance)) return true;
      // Y is exhausted for this f: the next f, with Y from its start.
      if (!side_next(fr.xi, fr.x)) return false;
      fr.f = side_current(fr.xi, fr.x);
      side_begin(fr.yi, fr.y);
      fr.g = fr.yi.member;
      advance = false;
    }
  }

  // The part of seek_pair within one f: from the current g (or the one after
  // it, with `advance`) to the first pair not passed over; false when Y is
  // exhausted. Nothing is appended meanwhile, so the partner list is read as
  // a plain array.
  bool scan_y(merge_frame& fr, bool advance) const {
    if (dense_wait.empty())
      return scan_y_with(fr, advance, [&](int32_t f, int32_t g) { return waiting(f, g); });
    // f's row of the bit table, read directly.
    const uint64_t* bits = dense_wait.data();
    const std::size_t row = bit_index(fr.f, 0);
    return scan_y_with(fr, advance, [bits, row](int32_t, int32_t g) {
      const std::size_t k = row + static_cast<std::size_t>(g);
      return ((bits[k >> 6] >> (k & 63)) & 1) != 0;
    });
  }

  template <class Waiting>
  bool scan_y_with(merge_frame& fr, bool advance, Waiting is_waiting) const {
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
    const std::vector<partner>& py = partners[y];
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

  void push_frame(int32_t x, int32_t y) {
    merge_frame fr;
    fr.x = x;
    fr.y = y;
    side_begin(fr.xi, x);
    side_begin(fr.yi, y);
    fr.f = fr.xi.member;
    fr.g = fr.yi.member;
    fr.tf = fr.tg = 0;
    stack.push_back(fr);
  }

  // Starts the successor walk of the current (f, g), after the first test:
  // unless (f, g) is {x, y}, it must be consistent and joins the wait list.
  bool start_pair(merge_frame& fr) {
    const bool same_pair = (fr.f == fr.x && fr.g == fr.y) || (fr.f == fr.y && fr.g == fr.x);
    if (!same_pair) {
      if (!control_consistent(fr.f, fr.g)) return false;
      append(fr.f, fr.g);
    }
    fr.tf = sup.start[fr.f];
    fr.tg = first_with_label(fr.g, sup.trans[fr.tf].event);
    return true;
  }

  // First transition of g at or after `from` with label e; list end when none.
  uint64_t find_label(int32_t g, uint64_t from, int32_t e) const {
    const uint64_t end = sup.start[g + 1];
    if (sorted_events[g]) {
      if (from < end && sup.trans[from].event > e) return end;
      while (from < end && sup.trans[from].event < e) ++from;
      return from < end && sup.trans[from].event == e ? from : end;
    }
    while (from < end && sup.trans[from].event != e) ++from;
    return from;
  }
  uint64_t first_with_label(int32_t g, int32_t e) const {
    uint64_t b = sup.start[g], end = sup.start[g + 1];
    if (sorted_events[g]) {
      const reduction_tran* p = std::lower_bound(
          sup.trans.data() + b, sup.trans.data() + end, e,
          [](const reduction_tran& t, int32_t v) { return t.event < v; });
      b = static_cast<uint64_t>(p - sup.trans.data());
    }
    return find_label(g, b, e);
  }

  // check_merge on (x0, y0) with outer index i. See the top of the file.
  // A frame is always inside the successor walk of its current (f, g).
  bool check_merge(int32_t x0, int32_t y0, int32_t i) {
    stack.clear();
    push_frame(x0, y0);
    if (!seek_pair(stack.back(), false) || !start_pair(stack.back())) return false;
    while (!stack.empty()) {
      merge_frame& fr = stack.back();
      bool descend = false;
      const uint64_t f_end = sup.start[fr.f + 1], g_end = sup.start[fr.g + 1];
      while (fr.tf < f_end) {
        const reduction_tran& tf = sup.trans[fr.tf];
        while (fr.tg < g_end) {
          const int32_t fs = tf.target, gs = sup.trans[fr.tg].target;
          fr.tg = find_label(fr.g, fr.tg + 1, tf.event);
          const int32_t cf = class_of(fs), cg = class_of(gs);
          if (cf == cg) continue;
          // A class below i was tried, whole or in parts, against every
          // class there is now and each attempt failed; joining it forces a
          // closure that holds one of those failed ones, so this attempt
          // fails too. Ending it here changes no class: it spares the walk
          // to the pair that fails, which can be the whole class's.
          if (cf < i || cg < i) return false;
          if (waiting(fs, gs)) continue;
          if (!control_consistent(fs, gs)) return false;
          append(fs, gs);
          descend = true;
          break;
        }
        if (descend) break;
        if (++fr.tf < f_end) fr.tg = first_with_label(fr.g, sup.trans[fr.tf].event);
      }
      if (descend) {
        // The pair just appended is the new frame's (x, y).
        push_frame(wait.back().a, wait.back().b);  // may move the stack: fr is not used after this
        merge_frame& top = stack.back();
        if (!seek_pair(top, false) || !start_pair(top)) return false;
        continue;
      }
      // (f, g) done: the next pair to look at, else this frame succeeds.
      if (seek_pair(fr, true)) {
        if (!start_pair(fr)) return false;
        continue;
      }
      stack.pop_back();
    }
    return true;
  }

  // The wait list merged pair by pair: the class with the smaller
  // representative takes the other's members after its own.
  void merge_wait_list() {
    for (const wait_entry& e : wait) {
      int32_t ca = class_id[e.a], cb = class_id[e.b];
      if (ca == cb) continue;
      int32_t first = rep[ca] < rep[cb] ? ca : cb;
      int32_t second = first == ca ? cb : ca;
      int32_t keep = size[first] >= size[second] ? first : second;
      int32_t gone = keep == first ? second : first;
      int32_t m = head[gone];
      for (int32_t k = 0; k < size[gone]; ++k, m = next_member[m]) class_id[m] = keep;
      next_member[tail[first]] = head[second];
      head[keep] = head[first];
      tail[keep] = tail[second];
      rep[keep] = rep[first];
      size[keep] += size[gone];
    }
  }

  void reset_classes() {
    for (int32_t x = 0; x < n; ++x) {
      class_id[x] = rep[x] = head[x] = tail[x] = x;
      size[x] = 1;
      next_member[x] = -1;
    }
  }

  void merge_all() {
    allocate_wait();
    for (int32_t i = 0; i < n; ++i) {
      // Each outer state may cost many merge attempts: said every time.
      report_progress("%s supervisor states examined", static_cast<uint64_t>(i));
      if (class_of(i) != i) continue;
      for (int32_t j = i + 1; j < n; ++j) {
        if (class_of(j) != j || !control_consistent(i, j)) continue;
        append(i, j);
        if (check_merge(i, j, i)) merge_wait_list();
        clear_wait();
      }
    }
    std::vector<uint64_t>().swap(dense_wait);
    std::vector<std::vector<partner>>().swap(partners);
  }

  // ---- merging by congruence closure
  //
  // What an attempt of merge_all does, said of classes: on success the
  // classes after it are the coarsest ones that join i and j and are closed
  // under common labels (two states of one class lead, under a label both
  // have, to states of one class), since every pair the wait list takes is
  // forced so and every pair it takes has its successors walked, class
  // members included. It fails when that closure must join a class below i,
  // or when two states it joins from different classes are not control
  // consistent. So the attempt is decided on classes: a union-find over the
  // classes of the attempt, each carrying the labels its members enable and
  // disable, their (T, M) flags and, per label, one successor; a union
  // checks the two sides and queues the successors of their common labels.
  // The work is that of the classes touched, not of the pairs of their
  // members, which the wait list would hold one by one (n * n of them when
  // most states merge, as they do in Localize).
  static constexpr std::size_t label_words = 16;  // labels 0..1023
  struct label_bits {
    uint64_t w[label_words] = {};
    void set(int32_t e) {
      if (e >= 0 && e < static_cast<int32_t>(label_words * 64)) w[e >> 6] |= uint64_t{1} << (e & 63);
    }
    void add(const label_bits& o) {
      for (std::size_t k = 0; k < label_words; ++k) w[k] |= o.w[k];
    }
    bool meets(const label_bits& o) const {
      uint64_t any = 0;
      for (std::size_t k = 0; k < label_words; ++k) any |= w[k] & o.w[k];
      return any != 0;
    }
  };
  struct class_facts {
    label_bits enabled, disabled;
    uint8_t flags = 0;  // bit 2T + M for each (T, M) of a member
    std::vector<reduction_tran> next;  // per label one successor, by label
  };
  std::vector<class_facts> facts;  // by class id, permanent classes

  // The attempt's own classes: roots of permanent class ids, touched ones
  // stamped; a root's facts live in `trial` while it has absorbed another.
  std::vector<uint32_t> t_stamp;
  std::vector<int32_t> t_parent, t_trial;
  uint32_t stamp = 0;
  std::vector<class_facts> trial;
  std::size_t trial_used = 0;
  std::vector<std::pair<int32_t, int32_t>> t_queue, t_unions;

  bool deterministic() const {
    for (int32_t x = 0; x < n; ++x)
      if (e_start[x + 1] - e_start[x] != sup.start[x + 1] - sup.start[x]) return false;
    return true;
  }

  void make_facts() {
    facts.assign(static_cast<std::size_t>(n), class_facts());
    for (int32_t x = 0; x < n; ++x) {
      class_facts& f = facts[x];
      for (uint64_t k = e_start[x]; k < e_start[x + 1]; ++k) f.enabled.set(e_set[k]);
      for (uint64_t k = d_start[x]; k < d_start[x + 1]; ++k) f.disabled.set(d_set[k]);
      f.flags = static_cast<uint8_t>(1u << (plant_marked[x] * 2 + sup.marked[x]));
      for (uint64_t k = sup.start[x]; k < sup.start[x + 1]; ++k) f.next.push_back(sup.trans[k]);
      std::sort(f.next.begin(), f.next.end(),
                [](const reduction_tran& a, const reduction_tran& b) { return a.event < b.event; });
    }
    t_stamp.assign(static_cast<std::size_t>(n), 0);
    t_parent.assign(static_cast<std::size_t>(n), 0);
    t_trial.assign(static_cast<std::size_t>(n), -1);
  }

  int32_t t_root(int32_t c) {
    if (t_stamp[c] != stamp) {
      t_stamp[c] = stamp;
      t_parent[c] = c;
      t_trial[c] = -1;
    }
    while (t_parent[c] != c) c = t_parent[c];
    return c;
  }
  const class_facts& t_facts(int32_t root) const {
    return t_trial[root] < 0 ? facts[root] : trial[static_cast<std::size_t>(t_trial[root])];
  }

  bool facts_consistent(const class_facts& a, const class_facts& b) const {
    if (a.enabled.meets(b.disabled) || b.enabled.meets(a.disabled)) return false;
    if (mode != reduce_mode::supreduce) return true;
    // Equal T with different M, one flag from each side.
    const unsigned x = a.flags, y = b.flags;
    return !(((x & 1) && (y & 2)) || ((x & 2) && (y & 1)) || ((x & 4) && (y & 8)) ||
             ((x & 8) && (y & 4)));
  }

  // Joins the two roots (class ids whose representatives are the class
  // numbers): the one with the smaller representative stays the root.
  void t_join(int32_t a, int32_t b) {
    if (rep[b] < rep[a]) std::swap(a, b);
    // Room first: growing `trial` would move the facts read below.
    if (trial_used == trial.size()) trial.emplace_back();
    const class_facts& fa = t_facts(a);
    const class_facts& fb = t_facts(b);
    class_facts& joined = trial[trial_used];
    joined.enabled = fa.enabled;
    joined.enabled.add(fb.enabled);
    joined.disabled = fa.disabled;
    joined.disabled.add(fb.disabled);
    joined.flags = static_cast<uint8_t>(fa.flags | fb.flags);
    joined.next.clear();
    std::size_t p = 0, q = 0;
    while (p < fa.next.size() || q < fb.next.size()) {
      if (q == fb.next.size() || (p < fa.next.size() && fa.next[p].event < fb.next[q].event)) {
        joined.next.push_back(fa.next[p++]);
      } else if (p == fa.next.size() || fb.next[q].event < fa.next[p].event) {
        joined.next.push_back(fb.next[q++]);
      } else {
        t_queue.emplace_back(fa.next[p].target, fb.next[q].target);
        joined.next.push_back(fa.next[p++]);
        ++q;
      }
    }
    t_trial[a] = static_cast<int32_t>(trial_used++);
    t_parent[b] = a;
    t_unions.emplace_back(a, b);
    ++steps;
  }

  bool closure_holds(int32_t i, int32_t j) {
    if (++stamp == 0) {
      std::fill(t_stamp.begin(), t_stamp.end(), 0);
      stamp = 1;
    }
    trial_used = 0;
    t_queue.clear();
    t_unions.clear();
    t_queue.emplace_back(i, j);
    for (std::size_t k = 0; k < t_queue.size(); ++k) {
      const int32_t a = t_root(class_id[t_queue[k].first]), b = t_root(class_id[t_queue[k].second]);
      if (a == b) continue;
      if (rep[a] < i || rep[b] < i) return false;  // fails anyway: see check_merge
      if (!facts_consistent(t_facts(a), t_facts(b))) return false;
      t_join(a, b);
    }
    return true;
  }

  // The joins of a successful attempt made permanent: members relabelled
  // from the smaller class, facts carried by the class that stays.
  void merge_unions() {
    for (const auto& [root, other] : t_unions) {
      const int32_t ca = class_id[rep[root]], cb = class_id[rep[other]];
      const int32_t keep = size[ca] >= size[cb] ? ca : cb;
      const int32_t gone = keep == ca ? cb : ca;
      int32_t m = head[gone];
      for (int32_t k = 0; k < size[gone]; ++k, m = next_member[m]) class_id[m] = keep;
      next_member[tail[keep]] = head[gone];
      tail[keep] = tail[gone];
      rep[keep] = std::min(rep[ca], rep[cb]);
      size[keep] += size[gone];
      class_facts& fk = facts[keep];
      class_facts& fg = facts[gone];
      fk.enabled.add(fg.enabled);
      fk.disabled.add(fg.disabled);
      fk.flags = static_cast<uint8_t>(fk.flags | fg.flags);
      std::vector<reduction_tran> next;
      std::merge(fk.next.begin(), fk.next.end(), fg.next.begin(), fg.next.end(), std::back_inserter(next),
                 [](const reduction_tran& a, const reduction_tran& b) { return a.event < b.event; });
      next.erase(std::unique(next.begin(), next.end(),
                             [](const reduction_tran& a, const reduction_tran& b) { return a.event == b.event; }),
                 next.end());
      fk.next = std::move(next);
      std::vector<reduction_tran>().swap(fg.next);
    }
  }

  void merge_all_by_closure() {
    make_facts();
    for (int32_t i = 0; i < n; ++i) {
      report_progress("%s supervisor states examined", static_cast<uint64_t>(i));
      if (class_of(i) != i) continue;
      for (int32_t j = i + 1; j < n; ++j) {
        if (class_of(j) != j || !control_consistent(i, j)) continue;
        if (closure_holds(i, j)) merge_unions();
      }
    }
    std::vector<class_facts>().swap(facts);
    std::vector<class_facts>().swap(trial);
  }

  // ---- set-up
  void build_sets(const disabled_table& disabled) {
    const std::size_t un = static_cast<std::size_t>(n);
    sorted_events.assign(un, 1);
    e_sig.assign(un, 0);
    d_sig.assign(un, 0);
    e_start.assign(un + 1, 0);
    d_start.assign(un + 1, 0);
    e_set.reserve(sup.trans.size());
    for (std::size_t x = 0; x < un; ++x) {
      std::size_t from = e_set.size();
      for (uint64_t k = sup.start[x]; k < sup.start[x + 1]; ++k) {
        e_set.push_back(sup.trans[k].event);
        if (k > sup.start[x] && sup.trans[k].event < sup.trans[k - 1].event) sorted_events[x] = 0;
      }
      std::sort(e_set.begin() + static_cast<std::ptrdiff_t>(from), e_set.end());
      e_set.erase(std::unique(e_set.begin() + static_cast<std::ptrdiff_t>(from), e_set.end()), e_set.end());
      for (std::size_t k = from; k < e_set.size(); ++k) e_sig[x] |= uint64_t{1} << (e_set[k] & 63);
      e_start[x + 1] = e_set.size();

      from = d_set.size();
      if (x + 1 < disabled.start.size())
        for (uint64_t k = disabled.start[x]; k < disabled.start[x + 1]; ++k) d_set.push_back(disabled.events[k]);
      std::sort(d_set.begin() + static_cast<std::ptrdiff_t>(from), d_set.end());
      d_set.erase(std::unique(d_set.begin() + static_cast<std::ptrdiff_t>(from), d_set.end()), d_set.end());
      for (std::size_t k = from; k < d_set.size(); ++k) d_sig[x] |= uint64_t{1} << (d_set[k] & 63);
      d_start[x + 1] = d_set.size();
    }
  }

  void allocate() {
    const std::size_t un = static_cast<std::size_t>(n);
    if (!can_allocate(un, 64)) throw std::bad_alloc();
    class_id.resize(un);
    rep.resize(un);
    head.resize(un);
    tail.resize(un);
    size.resize(un);
    next_member.resize(un);
    plant_marked.assign(un, 0);
    reset_classes();
  }

  // The wait list's membership, for merging by pairs only.
  void allocate_wait() {
    const std::size_t un = static_cast<std::size_t>(n);
    partners.assign(un, {});
    const uint64_t bits = static_cast<uint64_t>(un) * un;
    const bool fits = can_allocate(bits / 64 + 1, sizeof(uint64_t));
    const bool dense = membership == wait_membership::dense ||
                       (membership == wait_membership::automatic && bits <= dense_wait_bits && fits);
    if (dense) {
      if (!fits) throw std::bad_alloc();
      dense_wait.assign(bits / 64 + 1, 0);
    } else {
      in_wait.slots.assign(initial_pair_slots, pair_set::empty);
    }
  }
};

// Maps each supervisor state to a plant state along a depth-first spanning
// tree from state 0; false when a state is off the tree or the plant cannot
// follow the tree's label.
bool map_to_plant(const reduction_graph& sup, const reduction_graph& plant, std::vector<int32_t>& image) {
  const int32_t n = sup.states;
  std::vector<int32_t> parent(static_cast<std::size_t>(n), -1);
  // Depth-first: a state is visited the moment it gets its parent, and its
  // own transitions resume after that state's subtree is done.
  std::vector<std::pair<int32_t, uint64_t>> dfs;
  dfs.push_back({0, sup.start[0]});
  while (!dfs.empty()) {
    auto& [s, k] = dfs.back();
    if (k == sup.start[s + 1]) {
      dfs.pop_back();
      continue;
    }
    int32_t t = sup.trans[k++].target;
    if (t != 0 && parent[t] < 0) {
      parent[t] = s;
      dfs.push_back({t, sup.start[t]});
    }
  }
  image.assign(static_cast<std::size_t>(n), -1);
  image[0] = 0;
  std::vector<int32_t> chain;
  for (int32_t x = 1; x < n; ++x) {
    if (image[x] >= 0) continue;
    chain.clear();
    for (int32_t y = x; image[y] < 0; y = parent[y]) {
      if (parent[y] < 0) return false;
      chain.push_back(y);
    }
    for (std::size_t c = chain.size(); c-- > 0;) {
      int32_t y = chain[c], p = parent[y];
      int32_t label = -1;
      for (uint64_t k = sup.start[p]; k < sup.start[p + 1]; ++k)
        if (sup.trans[k].target == y) {
          label = sup.trans[k].event;
          break;
        }
      int32_t from = image[p], to = -1;
      for (uint64_t k = plant.start[from]; k < plant.start[from + 1]; ++k)
        if (plant.trans[k].event == label) {
          to = plant.trans[k].target;
          break;
        }
      if (to < 0) return false;
      image[y] = to;
    }
  }
  return true;
}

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

struct triple {
  int32_t source;
  int32_t event;
  int32_t target;
};

// Steps of the result: triples of every transition, sorted by source,
// repeats within a source dropped, classes renumbered, sorted by label
// within each source.
void build_result(const reducer& r, reduction& out) {
  const reduction_graph& sup = r.sup;
  const int32_t n = r.n;
  std::vector<triple> t;
  if (!can_allocate(sup.trans.size(), sizeof(triple))) throw std::bad_alloc();
  t.reserve(sup.trans.size());
  for (int32_t j = 0; j < n; ++j)
    for (uint64_t k = sup.start[j]; k < sup.start[j + 1]; ++k)
      t.push_back(triple{r.class_of(j), sup.trans[k].event, r.class_of(sup.trans[k].target)});
  selection_sort(t.data(), t.size(), [](const triple& a) { return a.source; });

  // Repeats: within each source, keep the first of equal triples.
  std::size_t kept = 0;
  std::vector<uint32_t> order;
  for (std::size_t b = 0; b < t.size();) {
    std::size_t e = b;
    while (e < t.size() && t[e].source == t[b].source) ++e;
    order.resize(e - b);
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<uint32_t>(b + k);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
      return t[x].event != t[y].event ? t[x].event < t[y].event : t[x].target < t[y].target;
    });
    std::vector<uint8_t> drop(e - b, 0);
    for (std::size_t k = 1; k < order.size(); ++k)
      if (t[order[k]].event == t[order[k - 1]].event && t[order[k]].target == t[order[k - 1]].target)
        drop[order[k] - b] = 1;
    for (std::size_t k = b; k < e; ++k)
      if (!drop[k - b]) t[kept++] = t[k];
    b = e;
  }
  t.resize(kept);

  // Renumbering: classes in ascending order of their representatives, which
  // keeps the class of state 0 at 0.
  std::vector<int32_t> number(static_cast<std::size_t>(n), -1);
  int32_t classes = 0;
  for (int32_t x = 0; x < n; ++x)
    if (r.class_of(x) == x) number[x] = classes++;
  for (triple& tr : t) {
    tr.source = number[tr.source];
    tr.target = number[tr.target];
  }
  for (std::size_t b = 0; b < t.size();) {
    std::size_t e = b;
    while (e < t.size() && t[e].source == t[b].source) ++e;
    selection_sort(t.data() + b, e - b, [](const triple& a) { return a.event; });
    b = e;
  }

  const int32_t result_states = t.empty() ? 0 : t.back().source + 1;
  out.result_states = result_states;
  out.ratio = static_cast<double>(n) / static_cast<double>(result_states);
  state_array result(static_cast<std::size_t>(result_states));
  for (int32_t x = 0; x < n; ++x)
    if (sup.marked[x]) result[number[r.class_of(x)]].status = marked_flag;
  for (const triple& tr : t)
    if (tr.event < first_pseudo_event)
      result[tr.source].trans.push_back(des_tran{tr.target, static_cast<uint16_t>(tr.event)});
  out.result = std::move(result);
}

int reduce(const reduction_graph& plant, const reduction_graph& sup, const disabled_table& disabled,
           reduce_mode mode, wait_membership membership, merge_method method, std::size_t budget,
           reduction& out) {
  if (plant.states == 0 || sup.states == 0) return reduce_empty;
  if (sup.trans.size() == 1) return reduce_single;
  reducer r(sup, mode, membership);
  r.allocate();
  std::vector<int32_t> image;
  if (!map_to_plant(sup, plant, image)) return reduce_unreachable;
  for (int32_t x = 0; x < r.n; ++x) r.plant_marked[x] = plant.marked[image[x]];
  std::vector<int32_t>().swap(image);
  r.build_sets(disabled);
  if (method == merge_method::automatic && r.deterministic())
    r.merge_all_by_closure();
  else
    r.merge_all();
  build_result(r, out);
  out.steps = r.steps;
  if (mode == reduce_mode::supreduce) {
    out.slb = estimate_lower_bound(lower_bound_operand{sup, r.plant_marked, r.d_start, r.d_set}, budget);
  } else {
    out.slb = 0;
  }
  return reduce_done;
}

// ------------------------------------------------------------ legacy writer helpers

}  // namespace

bool make_reduction_graph(const state_array& states, bool is_plant, reduction_graph& graph) {
  graph = reduction_graph();
  const int32_t n = static_cast<int32_t>(states.size());
  std::vector<int32_t> owner;
  std::vector<reduction_tran> items;
  graph.marked.resize(states.size());
  for (int32_t s = 0; s < n; ++s) {
    graph.marked[s] = is_marked(states[s]) ? 1 : 0;
    for (const des_tran& t : states[s].trans) {
      if (t.target < 0 || t.target >= n) {
        graph = reduction_graph();
        return false;
      }
      owner.push_back(s);
      items.push_back(reduction_tran{t.event, t.target});
    }
  }
  build_graph(n, is_plant, owner, items, graph);
  return true;
}

void make_disabled_table(const state_array& control, int32_t states, disabled_table& table) {
  table = disabled_table();
  table.start.assign(static_cast<std::size_t>(states) + 1, 0);
  for (int32_t x = 0; x < states; ++x) {
    if (static_cast<std::size_t>(x) < control.size())
      for (const des_tran& t : control[x].trans) table.events.push_back(t.event);
    table.start[x + 1] = table.events.size();
  }
}

state_array result_automaton(reduction& out) {
  state_array states = std::move(out.result);
  out.result = state_array();
  for (des_state& s : states) std::sort(s.trans.begin(), s.trans.end(), tran_less);
  return states;
}

int reduce_supervisor(const reduction_graph& plant, const reduction_graph& supervisor,
                      const disabled_table& disabled, reduce_mode mode, reduction& out,
                      wait_membership membership, merge_method method, std::size_t lower_bound_budget) {
  out = reduction();
  int code = reduce(plant, supervisor, disabled, mode, membership, method, lower_bound_budget, out);
  if (code != reduce_done) out = reduction();
  return code;
}

int make_reduction_operands(state_array& plant, state_array& supervisor, reduction_graph& plant_graph,
                            reduction_graph& supervisor_graph) {
  if (!make_reduction_graph(plant, true, plant_graph)) return reduce_bad_operand;
  if (!make_reduction_graph(supervisor, false, supervisor_graph))
    return reduce_bad_operand + supervisor_code_offset;
  free_states(plant);
  if (plant_graph.states == 0 || supervisor_graph.states == 0) return reduce_empty;
  if (supervisor_graph.trans.size() == 1) return reduce_single;
  free_states(supervisor);
  return reduce_done;
}

int supreduce(state_array& plant, state_array& supervisor, reduction& out) {
  out = reduction();
  // The control data walk the product of both: a target outside its
  // automaton is refused before that walk could read past the array.
  if (!operand_is_sound(plant)) return reduce_bad_operand;
  if (!operand_is_sound(supervisor)) return reduce_bad_operand + supervisor_code_offset;
  tds control;
  reduction_control_data(plant, supervisor, nullptr, control);
  reduction_graph plant_graph, supervisor_graph;
  int code = make_reduction_operands(plant, supervisor, plant_graph, supervisor_graph);
  if (code == reduce_single) {
    // A supervisor this small is its own reduction.
    out.ratio = 1;
    out.slb = static_cast<long>(supervisor.size());
    out.result_states = static_cast<int32_t>(supervisor.size());
    out.result = std::move(supervisor);
    free_states(supervisor);
  }
  if (code != reduce_done) return code;
  disabled_table disabled;
  make_disabled_table(control.states, supervisor_graph.states, disabled);
  free_states(control.states);
  return reduce_supervisor(plant_graph, supervisor_graph, disabled, reduce_mode::supreduce, out);
}

void reduction_control_data(const state_array& plant, const state_array& supervisor,
                            const event_list* only, tds& control) {
  control = tds();
  control.initial = -1;
  flat_product product;
  meet_product_flat(plant, supervisor, product);
  control.states.resize(supervisor.size());
  const int32_t m = flat_state_count(product);
  for (int32_t j = 0; j < m; ++j) {
    const des_state& x1 = plant[static_cast<std::size_t>(first_component(product.maps, j))];
    des_state& record = control.states[static_cast<std::size_t>(second_component(product.maps, j))];
    collect_disabled(x1.trans, product.trans.data() + product.start[j],
                     static_cast<std::size_t>(product.start[j + 1] - product.start[j]), record);
  }
  // A record is a set of labels, so cutting it to the list at the end
  // leaves what inserting only listed labels would have.
  if (only)
    for (des_state& record : control.states)
      std::erase_if(record.trans, [&](const des_tran& t) { return !has_event(*only, t.event); });
}
