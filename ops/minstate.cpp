// State minimization by partition refinement.
//
// A transition is known by its source, its target and its letter: the pair
// (index in the source's list, label). Each state has at most one transition
// per letter, and two states have the same letters exactly when their lists
// have the same length and the same labels index by index. The equivalence
// of minstate.h is then the coarsest partition that separates marks and
// vocal outputs and in which equivalent states have the same letters with
// equivalent targets: the minimization of a deterministic automaton with a
// partial transition function over these letters.
//
// It is computed the way Valmari and Lehtinen refine blocks of states and
// cords of transitions (cords: transitions of one letter into one block).
// Each cord splits blocks by marking the sources of its transitions; each
// block from number 1 on splits cords by marking the transitions into it.
// A set that splits keeps its number for the larger part and the smaller part
// gets a new number, so every state and transition is scanned O(log n) times.
// Block 0 never splits cords: two states of a block whose targets under one
// letter lie in different blocks are told apart by whichever block is not 0.
#include "ops/minstate.h"

#include <algorithm>
#include <limits>
#include <new>

#include "store/invariants.h"
#include "store/progress.h"

namespace {

constexpr std::size_t digit_space = 65536;  // values of one 16-bit sort digit
// 32-bit words the refinement holds per transition at its peak (about 13:
// the flat copy, the cords' arrays and the sort's two orders), with room.
constexpr std::size_t words_per_transition = 16;

// The part of `status` equivalent states share: marked bit and vocal field.
inline uint16_t class_key(const des_state& s) {
  return static_cast<uint16_t>(s.status & ~scratch_flags);
}

// A partition of 0..size-1 that can only be refined. Set s is
// elems[range[s].first .. range[s].past); at[e] holds e's index in elems and
// its set, side by side, since the two are read together. The marked
// elements of a set are the first range[s].marked of it; `touched` holds the
// sets with marked elements. An element is marked at most once between two
// splits.
struct element_place {
  int32_t index;
  int32_t set;
};
struct set_range {
  int32_t first;
  int32_t past;
  int32_t marked;
};
struct refinable_partition {
  std::vector<int32_t> elems, touched;
  std::vector<element_place> at;
  std::vector<set_range> range;
  int32_t sets = 0;
};

void reserve_partition(refinable_partition& p, int32_t size) {
  const std::size_t n = static_cast<std::size_t>(size);
  p.elems.resize(n);
  p.at.resize(n);
  p.range.assign(n, set_range{0, 0, 0});
  p.touched.reserve(n);
  p.sets = 0;
}

// Sets are the runs of equal keys in elems, which the caller has filled in
// key order.
template <class Key>
void cut_runs(refinable_partition& p, Key key) {
  const int32_t size = static_cast<int32_t>(p.elems.size());
  for (int32_t i = 0; i < size; ++i) {
    int32_t e = p.elems[i];
    if (i == 0 || key(e) != key(p.elems[i - 1])) {
      if (p.sets > 0) p.range[p.sets - 1].past = i;
      p.range[p.sets++].first = i;
    }
    p.at[e] = element_place{i, p.sets - 1};
  }
  if (p.sets > 0) p.range[p.sets - 1].past = size;
}

inline void mark(refinable_partition& p, int32_t e) {
  element_place& place = p.at[e];
  set_range& r = p.range[place.set];
  int32_t i = place.index, j = r.first + r.marked;
  int32_t other = p.elems[j];
  p.elems[i] = other;
  p.at[other].index = i;
  p.elems[j] = e;
  place.index = j;
  if (r.marked++ == 0) p.touched.push_back(place.set);
}

// Every touched set that is not wholly marked splits into its marked and its
// unmarked part; the smaller part becomes a new set.
void split(refinable_partition& p) {
  while (!p.touched.empty()) {
    int32_t s = p.touched.back();
    p.touched.pop_back();
    set_range& r = p.range[s];
    int32_t j = r.first + r.marked;
    if (j == r.past) {
      r.marked = 0;
      continue;
    }
    int32_t z = p.sets++;
    set_range& q = p.range[z];
    if (r.marked <= r.past - j) {
      q = set_range{r.first, j, 0};
      r.first = j;
    } else {
      q = set_range{j, r.past, 0};
      r.past = j;
    }
    r.marked = 0;
    for (int32_t i = q.first; i < q.past; ++i) p.at[p.elems[i]].set = z;
  }
}

// Stable counting sort of `items` by a 16-bit digit.
template <class Digit>
void sort_by_digit(std::vector<int32_t>& items, std::vector<int32_t>& scratch, Digit digit) {
  std::vector<std::size_t> start(digit_space + 1, 0);
  for (int32_t x : items) ++start[digit(x) + 1];
  for (std::size_t d = 0; d < digit_space; ++d) start[d + 1] += start[d];
  scratch.resize(items.size());
  for (int32_t x : items) scratch[start[digit(x)]++] = x;
  items.swap(scratch);
}

}  // namespace

int32_t state_classes(const state_array& states, std::vector<int32_t>& class_of) {
  assert(targets_in_range(states));
  const std::size_t n = states.size();
  class_of.clear();
  if (n == 0) return 0;
  if (n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) throw std::bad_alloc();
  std::size_t total = 0;
  for (const des_state& s : states) total += s.trans.size();
  if (total > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) ||
      !can_allocate(total, words_per_transition * sizeof(int32_t)))
    throw std::bad_alloc();
  const int32_t states_n = static_cast<int32_t>(n);
  const int32_t trans_n = static_cast<int32_t>(total);

  // Transitions flattened in state order: source, target, index in the list.
  std::vector<int32_t> source(total), target(total);
  std::vector<uint32_t> index(total);
  std::vector<uint16_t> label(total);
  std::size_t longest = 0;
  {
    std::size_t t = 0;
    for (int32_t s = 0; s < states_n; ++s) {
      const std::vector<des_tran>& trans = states[s].trans;
      longest = std::max(longest, trans.size());
      for (std::size_t k = 0; k < trans.size(); ++k, ++t) {
        source[t] = s;
        target[t] = trans[k].target;
        index[t] = static_cast<uint32_t>(k);
        label[t] = trans[k].event;
      }
    }
  }

  // Blocks start as the classes of equal marked bit and vocal field.
  refinable_partition blocks;
  reserve_partition(blocks, states_n);
  {
    std::vector<int32_t> order(n), scratch;
    for (int32_t s = 0; s < states_n; ++s) order[s] = s;
    sort_by_digit(order, scratch, [&](int32_t s) { return class_key(states[s]); });
    blocks.elems.swap(order);
    cut_runs(blocks, [&](int32_t s) { return class_key(states[s]); });
  }

  // Cords start as the letters: transitions sorted by (index, label).
  refinable_partition cords;
  reserve_partition(cords, trans_n);
  {
    std::vector<int32_t> order(total), scratch;
    for (int32_t t = 0; t < trans_n; ++t) order[t] = t;
    sort_by_digit(order, scratch, [&](int32_t t) { return label[t]; });
    sort_by_digit(order, scratch, [&](int32_t t) { return index[t] & 0xffff; });
    if (longest > digit_space)
      sort_by_digit(order, scratch, [&](int32_t t) { return index[t] >> 16; });
    cords.elems.swap(order);
    cut_runs(cords, [&](int32_t t) { return (static_cast<uint64_t>(index[t]) << 16) | label[t]; });
  }
  std::vector<uint32_t>().swap(index);
  std::vector<uint16_t>().swap(label);

  // The transitions into state s are incoming[in_first[s] .. in_first[s + 1]).
  std::vector<int32_t> in_first(n + 1, 0), incoming(total);
  for (int32_t t = 0; t < trans_n; ++t) ++in_first[target[t] + 1];
  for (std::size_t s = 0; s < n; ++s) in_first[s + 1] += in_first[s];
  {
    std::vector<int32_t> fill(in_first.begin(), in_first.end() - 1);
    for (int32_t t = 0; t < trans_n; ++t) incoming[fill[target[t]]++] = t;
  }
  std::vector<int32_t>().swap(target);

  int32_t next_block = 1;
  for (int32_t c = 0; c < cords.sets; ++c) {
    for (int32_t i = cords.range[c].first; i < cords.range[c].past; ++i)
      mark(blocks, source[cords.elems[i]]);
    split(blocks);
    for (; next_block < blocks.sets; ++next_block) {
      if (progress_due(static_cast<uint64_t>(next_block)))
        report_progress("minimizing, %s classes found", static_cast<uint64_t>(next_block));
      for (int32_t i = blocks.range[next_block].first; i < blocks.range[next_block].past; ++i) {
        int32_t s = blocks.elems[i];
        for (int32_t j = in_first[s]; j < in_first[s + 1]; ++j) mark(cords, incoming[j]);
      }
      split(cords);
    }
  }

  // Number the blocks by their lowest states.
  std::vector<int32_t> block_class(static_cast<std::size_t>(blocks.sets), -1);
  class_of.resize(n);
  int32_t classes = 0;
  for (int32_t s = 0; s < states_n; ++s) {
    int32_t& c = block_class[blocks.at[s].set];
    if (c < 0) c = classes++;
    class_of[s] = c;
  }
  return classes;
}

void minimize_states(state_array& states) {
  const std::size_t n = states.size();
  if (n == 0) return;
  for (const des_state& s : states)
    for (const des_tran& t : s.trans)
      if (t.target < 0 || static_cast<std::size_t>(t.target) >= n) return;
  {
    std::vector<int32_t> class_of;
    int32_t classes = state_classes(states, class_of);
    if (static_cast<std::size_t>(classes) == n) return;
    if (!can_allocate(static_cast<std::size_t>(classes), sizeof(des_state))) throw std::bad_alloc();
    // Equivalent states have the same labels index by index with equivalent
    // targets, so the lowest member's transitions stand for the class.
    state_array quotient(static_cast<std::size_t>(classes));
    int32_t next = 0;
    for (std::size_t s = 0; s < n; ++s) {
      if (class_of[s] != next) continue;
      des_state& to = quotient[next++];
      to.status = static_cast<uint16_t>(states[s].status & ~scratch_flags);
      to.trans.reserve(states[s].trans.size());
      for (const des_tran& t : states[s].trans) to.trans.push_back(des_tran{class_of[t.target], t.event});
      std::sort(to.trans.begin(), to.trans.end(), tran_less);
      to.trans.erase(std::unique(to.trans.begin(), to.trans.end()), to.trans.end());
    }
    states.swap(quotient);
  }
}
