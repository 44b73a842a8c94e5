// Core conformance: the model, files, templates, cuts and products against naive references.
//
// Each reference below follows the documented algorithm step by step, with
// no care for speed: the 1-based binary search of the sorted insertion, the
// dead-array depth-first search of coreachability, the keep-map compaction,
// the breadth-first recode, the direct-addressed product and a byte writer
// of the file layout. A few hundred random small automata (deterministic or
// not, with tick, marked and vocal states, forcible lists, time bounds,
// origins and timers) go through the real code and the reference; the files
// they give must be byte-identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "ops/products.h"
#include "ops/reach.h"
#include "store/io_desff.h"
#include "store/model.h"
#include "store/templates.h"
#include "tests/test_util.h"
#include "tests/test_random.h"

namespace {

using bytes = std::vector<unsigned char>;
using rng_t = test_random;

// ------------------------------------------------------------ references

// Sorted insertion: count 0 and 1 by hand, then binary search with 1-based
// bounds; the position is the last mid, less one when the new element is
// smaller than element mid - 1.
template <class T, class Cmp>
bool ref_insert(std::vector<T>& list, const T& item, Cmp cmp) {
  // Needs a cmp that is negative when its first argument comes first. An equal element met on the
  // way ends the call with false and leaves the list untouched. On an unsorted list the outcome
  // depends on which elements are probed, which is why the steps must not be replaced by a library
  // search.
  const int count = static_cast<int>(list.size());
  int pos = 0;
  if (count == 1) {
    int c = cmp(list[0], item);
    if (c == 0) return false;
    pos = c < 0 ? 1 : 0;
  } else if (count >= 2) {
    int lo = 1, hi = count, mid = 0, c = 0;
    while (lo <= hi) {
      mid = (lo + hi) / 2;
      c = cmp(list[mid - 1], item);
      if (c == 0) return false;
      if (c < 0) lo = mid + 1;
      else hi = mid - 1;
    }
    // Inserting 5 into {2, 4, 6}: mid 2 holds 4, so lo becomes 3; mid 3 holds 6, so hi becomes 2
    // and the loop ends. The last comparison was positive, so the position is 3 - 1 = 2, between 4
    // and 6. Inserting 7 ends at mid 3 with a negative comparison and position 3, the end.
    pos = c > 0 ? mid - 1 : mid;
  }
  list.insert(list.begin() + pos, item);
  return true;
}

// Compares instead of subtracting, so that values far apart cannot overflow.
template <class T>
int three_way(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Label first, then target: the transitions of one label stand together with the smallest target
// first, and only a pair equal in both counts as a duplicate.
int tran_cmp(const des_tran& a, const des_tran& b) {
  return a.event != b.event ? three_way<unsigned>(a.event, b.event) : three_way(a.target, b.target);
}
int label_cmp(const uint16_t& a, const uint16_t& b) { return three_way<unsigned>(a, b); }
// Looks at the label alone, so a second bound for the same label is refused by ref_insert whatever
// its times are.
int bound_cmp(const time_bound& a, const time_bound& b) { return three_way<unsigned>(a.event, b.event); }

// Grows the array to hold the source state but not the target, so a caller whose last states have
// no transitions must set the final size itself, as ref_meet does.
bool ref_add_state_tran(state_array& states, int32_t state, uint16_t event, int32_t target) {
  if (static_cast<std::size_t>(state) >= states.size()) states.resize(state + 1);
  return ref_insert(states[state].trans, des_tran{target, event}, tran_cmp);
}

// A plain scan, so unlike a binary search the answer does not depend on the order of the list.
bool ref_has(const event_list& list, uint16_t e) {
  for (uint16_t x : list)
    if (x == e) return true;
  return false;
}

// Collects through ref_insert, so the result is sorted and holds each label once.
event_list ref_used(const state_array& states) {
  event_list used;
  for (const des_state& s : states)
    for (const des_tran& t : s.trans) ref_insert(used, t.event, label_cmp);
  return used;
}

// The caller must have cleared the old reached flags and set the one of the start state, or a loop
// back to the start would queue it twice. A state is flagged when it is queued, not when it is
// taken out, so it enters the queue at most once. Targets are used as indices and must be in
// range.
void ref_mark_reached(state_array& states, int32_t start) {
  std::vector<int32_t> queue{start};
  for (std::size_t head = 0; head < queue.size(); ++head)
    for (const des_tran& t : states[queue[head]].trans)
      if (!(states[t.target].status & reached_flag)) {
        states[t.target].status |= reached_flag;
        queue.push_back(t.target);
      }
}

void ref_mark_coreachable(state_array& states) {
  const std::size_t n = states.size();
  for (des_state& s : states) s.status &= ~coreachable_flag;
  // Holds for the whole call. A state becomes dead when a search that passed through it ran out
  // without finding a settled state, and later searches need not enter it again.
  std::vector<char> dead(n, 0);
  auto settled = [&](int32_t k) {
    return is_marked(states[k]) || (states[k].status & coreachable_flag);
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (settled(static_cast<int32_t>(i))) {
      states[i].status |= coreachable_flag;
      continue;
    }
    if (dead[i]) continue;
    // Starts fresh for each search. A successful search stops early, so the states it visited off
    // the path have no verdict yet; carrying their marks over would hide ways that a later search
    // needs.
    std::vector<char> visited(n, 0);
    visited[i] = 1;
    std::vector<std::pair<int32_t, std::size_t>> stack;
    int32_t cur = static_cast<int32_t>(i);
    std::size_t next = 0;
    bool success = false;
    for (;;) {
      if (next < states[cur].trans.size()) {
        int32_t t = states[cur].trans[next].target;
        if (visited[t] || dead[t]) {
          ++next;
          continue;
        }
        if (settled(t)) {
          success = true;
          break;
        }
        visited[t] = 1;
        // Saves the index of the transition being followed, so that after backtracking the search
        // goes on with the one after it.
        stack.push_back({cur, next});
        cur = t;
        next = 0;
        continue;
      }
      // With an empty stack the search is back at state i and its list is used up: nothing settled
      // can be reached.
      if (stack.empty()) break;
      cur = stack.back().first;
      next = stack.back().second + 1;
      stack.pop_back();
    }
    if (success) {
      // The stack holds the states before cur on the path, not cur itself. If cur is not i, its
      // number is above i, since all lower states are already flagged or dead, and it gets its
      // flag in its own turn. For 0 -> 1 -> 2 with 2 marked, the search from 0 stops at 1 and
      // flags 0; the turn of 1 then flags 1.
      for (auto& e : stack) states[e.first].status |= coreachable_flag;
      states[i].status |= coreachable_flag;
    } else {
      // The search was exhaustive, so the verdict holds for all the states it visited and not just
      // for i.
      for (std::size_t k = 0; k < n; ++k)
        if (visited[k]) dead[k] = 1;
    }
  }
}

// The new number of a state in a cut; it has a meaning only where retain is set.
struct keep_entry {
  bool retain = false;
  int32_t number = 0;
};

// Works in place. This relies on the numbers being handed out in ascending order, so that a new
// number is never above the old one: the slot written to has been dealt with already. Keeping
// states 0 and 2 of three moves 2 into slot 1, and the resize drops slot 2.
void ref_compact(state_array& states, const std::vector<keep_entry>& keep, int32_t retained) {
  for (std::size_t j = 0; j < states.size(); ++j) {
    if (!keep[j].retain) {
      states[j].trans.clear();
      continue;
    }
    std::vector<des_tran> kept;
    // Transitions into dropped states go. Because new numbers rise with the old ones, the
    // remaining list stays sorted without another sort.
    for (const des_tran& t : states[j].trans)
      if (keep[t.target].retain) kept.push_back(des_tran{keep[t.target].number, t.event});
    states[j].trans = kept;
    if (static_cast<std::size_t>(keep[j].number) != j) {
      // Copies the whole state, so status, origin and timers move with the transitions.
      states[keep[j].number] = states[j];
      states[j].trans.clear();
    }
  }
  states.resize(retained);
}

// Cuts to the states with `flags`; gives false when every state is kept.
bool ref_cut(state_array& states, uint16_t flags) {
  std::vector<keep_entry> keep(states.size());
  int32_t retained = 0;
  for (std::size_t j = 0; j < states.size(); ++j)
    if ((states[j].status & flags) == flags) keep[j] = keep_entry{true, retained++};
  // Tells the callers that nothing was cut, and they then skip the pruning of their label lists.
  if (static_cast<std::size_t>(retained) == states.size()) return false;
  ref_compact(states, keep, retained);
  return true;
}

template <class Prune>
void ref_reach(state_array& states, Prune prune) {
  if (states.empty()) return;
  // Flags from an earlier run would make states look reached that no longer are.
  for (des_state& s : states) s.status &= ~reached_flag;
  states[0].status |= reached_flag;
  ref_mark_reached(states, 0);
  // Pruning hangs on the cut: if all states are reached, a forcible label or time bound that no
  // transition uses stays in its list. The real code must show the same, as the files are compared
  // whole.
  if (ref_cut(states, reached_flag)) prune(ref_used(states));
}

template <class Prune>
void ref_trim(state_array& states, Prune prune) {
  if (states.empty()) return;
  for (des_state& s : states) s.status &= ~reached_flag;
  states[0].status |= reached_flag;
  ref_mark_reached(states, 0);
  ref_mark_coreachable(states);
  const uint16_t both = reached_flag | coreachable_flag;
  // Takes the reached flag from states that lack either one, so that a single flag selects the
  // survivors. If state 0 is not coreachable, no reached state is, because a way from it to a
  // marked state would also be a way from 0; the result is then empty.
  for (std::size_t k = states.size(); k-- > 0;)
    if ((states[k].status & both) != both) states[k].status &= ~reached_flag;
  if (ref_cut(states, reached_flag)) prune(ref_used(states));
}

// Keeps the order of the list as it stands, sorted or not.
void ref_prune_forcible(event_list& list, const event_list& used) {
  event_list kept;
  for (uint16_t e : list)
    if (ref_has(used, e)) kept.push_back(e);
  list = kept;
}
void ref_prune_bounds(time_bound_list& list, const event_list& used) {
  time_bound_list kept;
  for (const time_bound& b : list)
    if (ref_has(used, b.event)) kept.push_back(b);
  list = kept;
}

void ref_bfs_recode(state_array& states) {
  const std::size_t n = states.size();
  if (n == 0) return;
  std::vector<int32_t> map(n, 0);
  for (des_state& s : states) s.status &= ~reached_flag;
  states[0].status |= reached_flag;
  std::vector<int32_t> queue{0};
  // State 0 keeps number 0, so the first state discovered gets 1.
  int32_t next = 1;
  for (std::size_t head = 0; head < queue.size(); ++head)
    for (const des_tran& t : states[queue[head]].trans)
      if (!(states[t.target].status & reached_flag)) {
        states[t.target].status |= reached_flag;
        map[t.target] = next++;
        queue.push_back(t.target);
      }
  state_array recoded(next);
  for (std::size_t k = 0; k < n; ++k) {
    if (!(states[k].status & reached_flag)) continue;
    // The new state starts out empty and takes over the status, without the scratch flags, and the
    // transitions. Origin and timers are not carried over, so a recoded file has no blocks for
    // them.
    des_state& to = recoded[map[k]];
    to.status = states[k].status & ~(reached_flag | coreachable_flag);
    // The list keeps its old order and is not sorted by the new numbers. If 0 goes to 5 on label 1
    // and to 3 on label 2, state 5 becomes 1 and state 3 becomes 2; a state with label 1 to both 3
    // and 5 then lists target 2 before target 1.
    for (const des_tran& t : states[k].trans)
      if (states[t.target].status & reached_flag) to.trans.push_back(des_tran{map[t.target], t.event});
  }
  states = recoded;
}

state_array ref_meet(const state_array& a, const state_array& b) {
  state_array product;
  if (a.empty() || b.empty()) return product;
  // A pair is coded as n1 times the state of b plus the state of a. With n1 = 3, the pair of state
  // 2 in a and state 1 in b has code 5, and 5 % 3 = 2 and 5 / 3 = 1 give it back. The pair of
  // initial states has code 0 and becomes state 0.
  const int64_t n1 = static_cast<int64_t>(a.size());
  std::vector<int32_t> pair_to_state(a.size() * b.size(), -1);
  std::vector<int64_t> state_to_pair(a.size() * b.size(), -1);
  pair_to_state[0] = 0;
  state_to_pair[0] = 0;
  int32_t last = 0;
  product.resize(1);
  // The bound grows inside the loop: each new pair raises last and is worked off in its turn, so
  // states are numbered in the order they are found.
  for (int32_t j = 0; j <= last; ++j) {
    const int64_t code = state_to_pair[j];
    const std::vector<des_tran>& l1 = a[code % n1].trans;
    const std::vector<des_tran>& l2 = b[code / n1].trans;
    std::size_t i1 = 0, i2 = 0;
    // Walks both lists together, which needs them sorted by label. After a match both sides step
    // on, so repeated labels pair off in order and not in all combinations: with 1 -> 1 and 1 -> 2
    // on one side and 1 -> 3 on the other, only the pair (1, 3) is reached.
    while (i1 < l1.size() && i2 < l2.size()) {
      if (l1[i1].event == l2[i2].event) {
        const int64_t target_code = n1 * l2[i2].target + l1[i1].target;
        if (pair_to_state[target_code] == -1) {
          pair_to_state[target_code] = ++last;
          state_to_pair[last] = target_code;
        }
        ref_add_state_tran(product, j, l1[i1].event, pair_to_state[target_code]);
        ++i1;
        ++i2;
      } else if (l1[i1].event < l2[i2].event) {
        ++i1;
      } else {
        ++i2;
      }
    }
  }
  // A last state without transitions was never added by ref_add_state_tran, so the size is set
  // here.
  product.resize(last + 1);
  for (int32_t k = 0; k <= last; ++k) {
    const int64_t code = state_to_pair[k];
    // A product state is marked only if both parts are; vocal outputs are not carried into the
    // product.
    if (is_marked(a[code % n1]) && is_marked(b[code / n1])) product[k].status = marked_flag;
  }
  return product;
}

// The loops go in through ref_insert, so lists stay sorted and a loop already there is not
// doubled.
void ref_selfloops(state_array& states, const event_list& labels) {
  for (std::size_t k = 0; k < states.size(); ++k)
    for (uint16_t e : labels) ref_insert(states[k].trans, des_tran{static_cast<int32_t>(k), e}, tran_cmp);
}

// Gives the product of Sync with both operands given their selfloops.
state_array ref_sync_states(state_array& a, state_array& b) {
  if (a.empty() || b.empty()) return {};
  // Both label sets must be taken before any selfloop is added, or the second would be compared
  // with labels the first did not have itself.
  event_list e1 = ref_used(a), e2 = ref_used(b), only1, only2;
  for (uint16_t e : e1)
    if (!ref_has(e2, e)) only1.push_back(e);
  for (uint16_t e : e2)
    if (!ref_has(e1, e)) only2.push_back(e);
  // Each operand loops on the labels only the other one uses. The meet then lets such a label move
  // one operand while the other stays where it is, whereas a shared label must be possible in
  // both.
  ref_selfloops(a, only2);
  ref_selfloops(b, only1);
  return ref_meet(a, b);
}

event_list ref_union(event_list list, const event_list& more) {
  for (uint16_t e : more) ref_insert(list, e, label_cmp);
  return list;
}

// Bounds on one label merge to the window common to both: [1, 5] and [3, 9] give [3, 5]. With [1,
// 2] and [4, 6] the lower bound 4 is above the upper bound 2, so the answer is false and the list
// is left half merged. The forcible mark of the first operand stays. A label only the second list
// knows is taken over as it is.
bool ref_merge_bounds(time_bound_list& into, const time_bound_list& from) {
  for (const time_bound& b : from) {
    bool found = false;
    for (time_bound& x : into)
      if (x.event == b.event) {
        found = true;
        x.lower = std::max(x.lower, b.lower);
        x.upper = std::min(x.upper, b.upper);
        if (x.upper < x.lower) return false;
      }
    if (!found) ref_insert(into, b, bound_cmp);
  }
  return true;
}

// Strikes from each list the labels that only its own operand uses; what is left must agree. If a
// uses 1 and 3, b uses 3 and 5, and the lists are {1, 3} and {3, 5}, both shrink to {3}. A label
// that neither operand uses is not struck, so it must stand in both lists.
bool ref_consistent(const state_array& a, event_list f1, const state_array& b, event_list f2) {
  event_list e1 = ref_used(a), e2 = ref_used(b), r1, r2;
  for (uint16_t e : f1)
    if (!(ref_has(e1, e) && !ref_has(e2, e))) r1.push_back(e);
  for (uint16_t e : f2)
    if (!(ref_has(e2, e) && !ref_has(e1, e))) r2.push_back(e);
  return r1 == r2;
}

// The file layout, written field by field.
struct ref_file {
  bytes b;
  // Shifts put the lowest byte first whatever the byte order of the machine: 0x01020304 is written
  // as 04 03 02 01.
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
  }
  void u16(uint16_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
  }
  // Starts a block with its type and a zero in place of the length, and gives the offset of that
  // length word for close to fill in.
  std::size_t open(int32_t type) {
    u32(static_cast<uint32_t>(type));
    u32(0);
    return b.size() - 4;
  }
  // Ends the block and then sets its length, which counts from the length word itself through the
  // closing word. A forcible block with two labels has 4 bytes of length, 4 of count, 4 of labels
  // and 4 of closing word, so 16.
  void close(std::size_t at) {
    u32(0xFFFFFFFFu);
    uint32_t length = static_cast<uint32_t>(b.size() - at);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(length >> (8 * i));
  }
};

void ref_main(ref_file& f, const state_array& states, int32_t code) {
  const char* head = "QXLRealX DES file version 1.0\x1AZ8^0L;1";
  // strlen leaves out the closing zero, so the text goes into the file without it.
  f.b.assign(head, head + std::strlen(head));
  f.u32(0xFF00AA55u);
  std::size_t at = f.open(0);
  f.u32(static_cast<uint32_t>(states.size()));
  f.u32(static_cast<uint32_t>(code));
  // Only the numbers of marked states are listed. The list carries no count, so the word after it
  // marks its end; the transition list below ends the same way.
  for (std::size_t k = 0; k < states.size(); ++k)
    if (states[k].status & 1) f.u32(static_cast<uint32_t>(k));
  f.u32(0xFFFFFFFFu);
  for (std::size_t k = 0; k < states.size(); ++k) {
    // A state without transitions is left out; a reader knows of it only through the state count.
    if (states[k].trans.empty()) continue;
    f.u32(static_cast<uint32_t>(k));
    f.u16(static_cast<uint16_t>(states[k].trans.size()));
    // Label and target share one word, the label in the top 10 bits and the target in the low 22:
    // label 3 to state 5 gives 3 * 4194304 + 5 = 12582917.
    for (const des_tran& t : states[k].trans)
      f.u32(static_cast<uint32_t>(t.event) << 22 | (static_cast<uint32_t>(t.target) & 0x3FFFFF));
  }
  f.u32(0xFFFFFFFFu);
  // The low three bits of the status are flags, so a value above 7 means there is a vocal output
  // in the bits over them. This list has no end word of its own; the one that closes the block
  // ends it.
  for (std::size_t k = 0; k < states.size(); ++k)
    if (states[k].status > 7) {
      f.u32(static_cast<uint32_t>(k));
      f.u32(states[k].status >> 3);
    }
  f.close(at);
}

void ref_trailer(ref_file& f) {
  for (uint32_t v : {0xFFFFFFFFu, 8u, 0u, 0u}) f.u32(v);
}

bytes ref_tds_bytes(const tds& a, int32_t code) {
  ref_file f;
  ref_main(f, a.states, code);
  const std::size_t n = a.states.size();
  // The optional blocks come in a fixed order, types 1, 3 and 4, and an empty forcible list gives
  // no block at all.
  if (!a.forcible.empty()) {
    std::size_t at = f.open(1);
    f.u32(static_cast<uint32_t>(a.forcible.size()));
    for (uint16_t e : a.forcible) f.u16(e);
    f.close(at);
  }
  // State 0 decides for the whole automaton. Once the block is there, each state has its word in
  // it, with -1 for a state that has no origin.
  if (n > 0 && a.states[0].has_origin) {
    std::size_t at = f.open(3);
    f.u32(static_cast<uint32_t>(n));
    for (const des_state& s : a.states) f.u32(static_cast<uint32_t>(s.has_origin ? s.origin : -1));
    f.close(at);
  }
  if (n > 0 && a.states[0].has_timers) {
    std::size_t at = f.open(4);
    f.u32(static_cast<uint32_t>(n));
    // Unlike origins, timers are listed by state number, and states with none are skipped although
    // they are counted above.
    for (std::size_t k = 0; k < n; ++k) {
      if (a.states[k].timers.empty()) continue;
      f.u32(static_cast<uint32_t>(k));
      f.u16(static_cast<uint16_t>(a.states[k].timers.size()));
      for (const timer_entry& t : a.states[k].timers) {
        f.u16(t.event);
        f.u16(t.timer);
      }
    }
    f.close(at);
  }
  ref_trailer(f);
  return f.b;
}

bytes ref_ads_bytes(const ads& a, int32_t code) {
  ref_file f;
  ref_main(f, a.states, code);
  // Written even when there are no bounds, with a count of 0, in contrast to the forcible block of
  // ref_tds_bytes.
  std::size_t at = f.open(2);
  f.u32(a.bounds.size());
  for (const time_bound& b : a.bounds) {
    f.u16(b.event);
    f.u16(b.lower);
    f.u16(b.upper);
    f.u16(b.forcible);
  }
  f.close(at);
  ref_trailer(f);
  return f.b;
}

// ------------------------------------------------------------ random automata

const uint16_t label_pool[] = {0, 1, 2, 3, 4, 5, 6, 7, 998, 999};

// Gives 0 to below - 1; below must be at least 1, as it is the divisor.
int pick(rng_t& rng, int below) { return static_cast<int>(rng() % static_cast<unsigned>(below)); }

// States 0..n-1 with sorted lists (built by the reference insertion), marked
// and vocal states; `deterministic` allows one target per label and state.
state_array random_states(rng_t& rng, bool deterministic, bool tick, int max_states = 9) {
  // Zero states is a possible draw, so the empty automaton is among the cases. The target is drawn
  // inside the transition loop, which never runs then, so pick is not called with 0.
  const int n = pick(rng, max_states + 1);
  state_array states(n);
  for (int k = 0; k < n; ++k) {
    if (pick(rng, 3) == 0) states[k].status |= marked_flag;
    if (pick(rng, 5) == 0) set_vocal_field(states[k], 10 + pick(rng, 90));
    const int count = pick(rng, 4);
    for (int i = 0; i < count; ++i) {
      uint16_t e = label_pool[pick(rng, 10)];
      // Without tick a drawn 0 turns into 1, so the number of draws stays the same.
      if (!tick && e == 0) e = 1;
      int32_t target = pick(rng, n);
      if (deterministic) {
        // A label the state already has is skipped, which leaves some states with fewer
        // transitions than were drawn.
        int32_t other;
        if (find_target(states[k], e, other)) continue;
      }
      ref_insert(states[k].trans, des_tran{target, e}, tran_cmp);
    }
  }
  return states;
}

// Walks the pool in ascending order, so the list is sorted. It takes no notice of which labels an
// automaton uses, so there is something for the pruning to remove.
event_list random_labels(rng_t& rng) {
  event_list list;
  for (uint16_t e : label_pool)
    if (pick(rng, 3) == 0) list.push_back(e);
  return list;
}

tds random_tds(rng_t& rng, bool deterministic) {
  tds a;
  a.states = random_states(rng, deterministic, true);
  a.forcible = random_labels(rng);
  if (!a.states.empty() && pick(rng, 3) == 0) {
    for (des_state& s : a.states) {
      // State 0 always has an origin here, because the file layout looks at it to decide whether
      // the block is written. Some other states lack one but still get a number in origin, so a
      // writer that ignored has_origin would be found out.
      s.has_origin = pick(rng, 8) != 0 || &s == &a.states[0];
      s.origin = pick(rng, 50);
      s.has_timers = true;
      for (int i = pick(rng, 3); i > 0; --i)
        s.timers.push_back(timer_entry{label_pool[pick(rng, 10)], static_cast<uint16_t>(pick(rng, 1001))});
    }
  }
  return a;
}

ads random_ads(rng_t& rng, bool deterministic) {
  ads a;
  a.states = random_states(rng, deterministic, false);
  for (uint16_t e : label_pool) {
    if (e == 0 || pick(rng, 3) == 0) continue;
    uint16_t lower = static_cast<uint16_t>(pick(rng, 6));
    // Either 1000, which the templates call infinity, or at most 5 above the lower bound; the
    // upper bound is never below the lower one.
    uint16_t upper = pick(rng, 3) == 0 ? 1000 : static_cast<uint16_t>(lower + pick(rng, 6));
    a.bounds.push_back(time_bound{e, lower, upper, static_cast<uint16_t>(pick(rng, 2))});
  }
  return a;
}

// ------------------------------------------------------------ helpers

struct CoreReview : ::testing::Test {
  temp_dir dir;
  // Goes through a real file and gives back its bytes. The name is R each time, so a second call
  // replaces the file of the same extension: a test that wants to read an automaton back must do
  // so before it writes the next one. Code -1 stands for control data and the .DAT extension.
  bytes real_bytes(const tds& a, int32_t code = 0) {
    std::string base = dir.file("R");
    EXPECT_GT(write_tds(a, code, base), 0);
    return read_bytes(base + (code == -1 ? ".DAT" : ".TDS"));
  }
  bytes real_bytes(const ads& a, int32_t code = 0) {
    std::string base = dir.file("R");
    EXPECT_GT(write_ads(a, code, base), 0);
    return read_bytes(base + (code == -1 ? ".DAT" : ".ADS"));
  }
};

// What survives a cut or a recode, as the reference keeps it: drop scratch flags.
tds without_scratch(tds a) {
  for (des_state& s : a.states) s.status &= ~(reached_flag | coreachable_flag);
  return a;
}

// ------------------------------------------------------------ tests

TEST_F(CoreReview, SortedInsertionMatchesTheOneBasedBinarySearch) {
  rng_t rng(11);
  for (int round = 0; round < 300; ++round) {
    std::vector<des_tran> real, ref;
    event_list real_labels, ref_labels;
    state_list real_states, ref_states;
    for (int i = pick(rng, 30); i > 0; --i) {
      // Few labels and targets from -1 to 5 make repeated transitions likely, so the refusal of
      // duplicates is tested as well as the position.
      des_tran t{pick(rng, 7) - 1, label_pool[pick(rng, 10)]};
      ASSERT_EQ(insert_tran(real, t.event, t.target), ref_insert(ref, t, tran_cmp));
      uint16_t e = static_cast<uint16_t>(pick(rng, 1024));
      ASSERT_EQ(insert_event(real_labels, e), ref_insert(ref_labels, e, label_cmp));
      int32_t s = pick(rng, 20) - 5;
      ASSERT_EQ(insert_state(real_states, s), ref_insert(ref_states, s, three_way<int32_t>));
    }
    ASSERT_EQ(real, ref);
    ASSERT_EQ(real_labels, ref_labels);
    // A list out of order (a forcible list as a file stored it) is probed
    // exactly where the documented search probes.
    event_list unsorted = random_labels(rng);
    shuffle_items(unsorted.begin(), unsorted.end(), rng);
    for (uint16_t e : label_pool) {
      event_list a = unsorted, b = unsorted;
      ASSERT_EQ(has_event(unsorted, e), !ref_insert(b, e, label_cmp));
      // The call above may have inserted into b, so it is set back before the second comparison.
      b = unsorted;
      ASSERT_EQ(insert_event(a, e), ref_insert(b, e, label_cmp));
      ASSERT_EQ(a, b);
    }
    ASSERT_EQ(real_states, ref_states);
    // Deletes each transition in turn from a fresh copy of the full list, so the first, the inner
    // and the last positions are all covered.
    for (const des_tran& t : ref) {
      std::vector<des_tran> a = real, b = ref;
      ASSERT_TRUE(delete_tran(a, t.event, t.target));
      b.erase(std::find(b.begin(), b.end(), t));
      ASSERT_EQ(a, b);
    }
  }
}

TEST_F(CoreReview, WritersLayEveryBlockOutByteForByte) {
  rng_t rng(12);
  for (int round = 0; round < 80; ++round) {
    SCOPED_TRACE(round);
    tds t = random_tds(rng, round % 2 == 0);
    ASSERT_EQ(real_bytes(t), ref_tds_bytes(t, 0));
    ads a = random_ads(rng, round % 2 == 0);
    ASSERT_EQ(real_bytes(a), ref_ads_bytes(a, 0));

    // What is read back writes the same file again.
    tds t_back;
    // Both files are read back before either is written again, since real_bytes would replace
    // them. The new files are compared with the bytes of the original automata, so a value lost in
    // reading shows up.
    int32_t code = 0;
    ASSERT_EQ(read_tds(t_back, code, dir.file("R")), 1);
    ads a_back;
    ASSERT_EQ(read_ads(a_back, code, dir.file("R")), 1);
    ASSERT_EQ(real_bytes(a_back), ref_ads_bytes(a, 0));
    ASSERT_EQ(real_bytes(t_back), ref_tds_bytes(t, 0));

    // Control data: disabled events sorted, forced ones after them in the
    // order they were added, their number in the vocal field.
    tds dat;
    dat.initial = -1;
    dat.states.resize(pick(rng, 5));
    for (des_state& s : dat.states) {
      // Event 3 is kept out of the disabled events so that it can serve as the forced one. It goes
      // last: with 1 and 4 disabled the list is 1, 4, 3 and the vocal field is 1. A reader that
      // sorted the list would lose which event was forced.
      for (uint16_t e : random_labels(rng))
        if (e != 3) s.trans.push_back(des_tran{0, e});
      std::size_t forced = s.trans.empty() ? 0 : static_cast<std::size_t>(pick(rng, 2));
      if (forced) s.trans.push_back(des_tran{0, 3});  // out of label order
      set_vocal_field(s, static_cast<unsigned>(forced));
    }
    ASSERT_EQ(real_bytes(dat, -1), ref_tds_bytes(dat, -1));
    tds dat_back;
    // -1 goes with the .DAT name, as in real_bytes; the R.TDS of the steps above still lies beside
    // it.
    code = -1;
    ASSERT_EQ(read_tds(dat_back, code, dir.file("R")), 1);
    EXPECT_EQ(code, -1);
    ASSERT_EQ(real_bytes(dat_back, -1), ref_tds_bytes(dat, -1));
  }
}

TEST_F(CoreReview, ReachTrimAndRecodeGiveTheReferenceFiles) {
  rng_t rng(13);
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    const tds t = random_tds(rng, round % 3 != 0);

    tds real = t, ref = t;
    trim_tds(real.states, real.forcible);
    // The lambda prunes the list of ref itself, and ref_trim calls it only if states were cut.
    ref_trim(ref.states, [&](const event_list& used) { ref_prune_forcible(ref.forcible, used); });
    ASSERT_EQ(real_bytes(real), ref_tds_bytes(without_scratch(ref), 0)) << "trim";

    real = t;
    ref = t;
    reach_tds(real.states, real.forcible);
    ref_reach(ref.states, [&](const event_list& used) { ref_prune_forcible(ref.forcible, used); });
    ASSERT_EQ(real_bytes(real), ref_tds_bytes(without_scratch(ref), 0)) << "reach";

    std::vector<int32_t> map;
    // Goes on from the reached result, on both sides, and not from t. The reference recode clears
    // the scratch flags itself, so the comparison below needs no without_scratch.
    bfs_recode(real.states, map);
    ref_bfs_recode(ref.states);
    ASSERT_EQ(real_bytes(real), ref_tds_bytes(ref, 0)) << "recode";

    const ads a = random_ads(rng, round % 3 != 0);
    ads real_a = a, ref_a = a;
    trim_ads(real_a.states, real_a.bounds);
    ref_trim(ref_a.states, [&](const event_list& used) { ref_prune_bounds(ref_a.bounds, used); });
    ASSERT_EQ(real_bytes(real_a), ref_ads_bytes(ref_a, 0)) << "atrim";
    real_a = a;
    ref_a = a;
    reach_ads(real_a.states, real_a.bounds);
    ref_reach(ref_a.states, [&](const event_list& used) { ref_prune_bounds(ref_a.bounds, used); });
    ASSERT_EQ(real_bytes(real_a), ref_ads_bytes(ref_a, 0)) << "areach";
  }
}

TEST_F(CoreReview, CoreachableFlagsAreExactlyTheDepthFirstReferenceSet) {
  rng_t rng(14);
  for (int round = 0; round < 300; ++round) {
    state_array real = random_states(rng, round % 2 == 0, true, 14);
    state_array ref = real;
    mark_coreachable(real);
    ref_mark_coreachable(ref);
    // Compares this one flag and not the whole status, so other scratch bits may differ.
    for (std::size_t k = 0; k < real.size(); ++k)
      ASSERT_EQ(real[k].status & coreachable_flag, ref[k].status & coreachable_flag) << round << " " << k;
  }
}

TEST_F(CoreReview, ProductsGiveTheReferenceFiles) {
  rng_t rng(15);
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    const bool det = round % 3 != 0;
    tds t1 = random_tds(rng, det), t2 = random_tds(rng, det);
    // Comes before the products because sync_product later adds selfloops to t1 and t2, which
    // would change the labels they use.
    ASSERT_EQ(forcible_consistent(t1, t2), ref_consistent(t1.states, t1.forcible, t2.states, t2.forcible));

    // Meet: the first operand's forcible list cut to the result's labels.
    tds meet;
    product_maps maps;
    meet_tds(t1, t2, meet, maps);
    tds ref_meet_tds;
    ref_meet_tds.states = ref_meet(t1.states, t2.states);
    // The second operand's list plays no part in a meet.
    ref_meet_tds.forcible = t1.forcible;
    ref_prune_forcible(ref_meet_tds.forcible, ref_used(ref_meet_tds.states));
    ASSERT_EQ(real_bytes(without_scratch(meet)), ref_tds_bytes(ref_meet_tds, 0)) << "meet";

    // Sync changes its operands in memory; the reference gets its own copies.
    tds r1 = t1, r2 = t2, sync;
    // r1 and r2 were copied before this call. ref_sync_states gives them the same kind of
    // selfloops, so both sides start from equal operands.
    sync_product(t1, t2, sync, maps);
    tds ref_sync;
    ref_sync.states = ref_sync_states(r1.states, r2.states);
    // An empty product has no forcible labels, even if the operands had some.
    if (!ref_sync.states.empty()) ref_sync.forcible = ref_union(r1.forcible, r2.forcible);
    ASSERT_EQ(real_bytes(without_scratch(sync)), ref_tds_bytes(ref_sync, 0)) << "sync";
    event_list ref_blocked;
    // A label is blocked when an operand offers it but no transition of the product carries it, as
    // when a shared label is never possible in both at once.
    event_list offered = ref_union(ref_used(r1.states), ref_used(r2.states));
    event_list produced = ref_used(ref_sync.states);
    for (uint16_t e : offered)
      if (!ref_has(produced, e)) ref_blocked.push_back(e);
    ASSERT_EQ(blocked_events(t1.states, t2.states, sync.states), ref_blocked);

    ads a1 = random_ads(rng, det), a2 = random_ads(rng, det);
    ads q1 = a1, q2 = a2, comp;
    core_status status = comp_product(a1, a2, comp, maps);
    ads ref_comp;
    ref_comp.states = ref_sync_states(q1.states, q2.states);
    // The merge below starts from the first operand's bounds, so its times and forcible marks are
    // the ones the second list is merged into.
    ref_comp.bounds = q1.bounds;
    // The bounds merge whatever the product: an operand of no states too.
    bool merged = ref_merge_bounds(ref_comp.bounds, q2.bounds);
    ASSERT_EQ(status == core_status::bounds_violated, !merged);
    // When the bounds contradict each other only the status is compared; ref_comp is then half
    // merged and no measure for the result.
    if (merged) {
      ads real_comp = comp;
      for (des_state& s : real_comp.states) s.status &= ~(reached_flag | coreachable_flag);
      ASSERT_EQ(real_bytes(real_comp), ref_ads_bytes(ref_comp, 0)) << "comp";
    }
  }
}

// A procedure's result keeps the initial word of its first operand: the
// callers write the product with the word the product carries.
TEST_F(CoreReview, ProductsKeepTheFirstOperandsInitialWord) {
  tds first, second, result;
  first.initial = -1;
  // One state in each operand makes the product a real one instead of the empty case.
  resize_states(first.states, 1);
  resize_states(second.states, 1);
  product_maps maps;
  meet_tds(first, second, result, maps);
  EXPECT_EQ(result.initial, -1);
  sync_product(first, second, result, maps);
  EXPECT_EQ(result.initial, -1);
  ads a1, a2, comp;
  a1.initial = -1;
  resize_states(a1.states, 1);
  resize_states(a2.states, 1);
  ASSERT_EQ(comp_product(a1, a2, comp, maps), core_status::done);
  EXPECT_EQ(comp.initial, -1);
}

// ------------------------------------------------------------ templates

std::string ref_auto_template(const tds* t, const ads* a, const std::string& name) {
  // Exactly one of t and a is given, and the null one decides the heading, the bounds section and
  // the source of the forcible labels.
  const state_array& states = t ? t->states : a->states;
  std::string s;
  char line[64];
  s += t ? "# VORK ATS auto-generated\n" : "# VORK AAS auto-generated\n";
  s += "\n" + name + "\n\n";
  s += "State size (State set will be (0,1....,size-1)):\n";
  s += "# <-- Enter state size, in range 0 to 2000000, on line below.\n";
  s += std::to_string(states.size()) + "\n\n";
  s += "Marker states:\n# <-- Enter marker states, one per line.\n# To mark all states, enter *.\n"
       "# If no marker states, leave line blank.\n# End marker list with blank line.\n";
  for (std::size_t k = 0; k < states.size(); ++k)
    if (is_marked(states[k])) s += std::to_string(k) + "\n";
  s += "\nVocal states:\n# <-- Enter vocal output states, one per line.\n"
       "# Format: State  Vocal_Output.  Vocal_Output in range 10 to 99.\n# Example: 0 10\n"
       "# If no vocal states, leave line blank.\n# End vocal list with blank line.\n";
  for (std::size_t k = 0; k < states.size(); ++k)
    if (is_vocal(states[k])) {
      // Numbers are padded on the right, so lines end in blanks that belong to the exact text:
      // state 3 with output 12 gives "3", five blanks, "12", two blanks.
      std::snprintf(line, sizeof line, "%-5ld %-4d\n", static_cast<long>(k), static_cast<int>(states[k].status >> 3));
      s += line;
    }
  s += "\nTransitions:\n# <-- Enter transition triple, one per line.\n"
       "# Format: Exit_(Source)_State  Transition_Label  Entrance_(Target)_State.\n"
       "# Transition_Label in range 0 to 999.\n"
       "# Example: 2 0 1 (for transition labeled 0 from state 2 to state 1).\n";
  for (std::size_t k = 0; k < states.size(); ++k)
    for (const des_tran& tr : states[k].trans) {
      std::snprintf(line, sizeof line, "%-5ld %-3d %-5ld\n", static_cast<long>(k), static_cast<int>(tr.event),
                    static_cast<long>(tr.target));
      s += line;
    }
  s += "\n";
  if (a) {
    s += "Event time bounds:\n# <-- Enter time bound triple, one per line.\n"
         "# Format: Event    Lower_Time_Bound   Upper_Time_Bound\n# Event_Label in range 1 to 999.\n"
         "# Lower Time Bound in range 0..1000\n# Upper Time Bound in range 0..1000 [Note: 1000 = Infinity].\n"
         "# Example: 1 0 10 (for event labeled 1 with lower time bound of 0 and upper 10).\n";
    for (const time_bound& b : a->bounds) {
      std::snprintf(line, sizeof line, "%-5d %-5d %-5d\n", b.event, b.lower, b.upper);
      s += line;
    }
    s += "\n";
  }
  s += "Forcible events:\n# <-- Enter forcible events, one per line.\n# To mark all events, enter *.\n";
  // A tds has its own list of forcible labels; an ads keeps them as a mark in its time bounds, so
  // they are collected from there.
  if (t)
    for (uint16_t e : t->forcible) s += std::to_string(e) + "\n";
  else
    for (const time_bound& b : a->bounds)
      if (b.forcible) s += std::to_string(b.event) + "\n";
  return s + "\n";
}

std::string file_text(const std::string& path) {
  bytes b = read_bytes(path);
  return std::string(b.begin(), b.end());
}

TEST_F(CoreReview, AutoTemplatesHaveTheExactTextAndFileBack) {
  rng_t rng(16);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    tds t = random_tds(rng, true);
    // The forcible labels come back only when they are used.
    ref_prune_forcible(t.forcible, ref_used(t.states));
    remove_event(t.forcible, tick_event);  // tick is never forcible
    std::string path = dir.file("T.ATS");
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(write_auto_template(f, "T", t));
    std::fclose(f);
    ASSERT_EQ(file_text(path), ref_auto_template(&t, nullptr, "T"));
    tds back;
    ASSERT_TRUE(parse_template(path, template_mode::collecting, back).empty());
    tds plain = t;
    // The template text has no place for origins or timers, so they are taken out of the expected
    // automaton before the comparison.
    for (des_state& s : plain.states) {
      s.has_origin = s.has_timers = false;
      s.timers.clear();
    }
    ASSERT_EQ(real_bytes(back), ref_tds_bytes(plain, 0));

    ads a = random_ads(rng, true);
    // Every used label needs a time bound, and only used labels may have one.
    event_list used = ref_used(a.states);
    ref_prune_bounds(a.bounds, used);
    // A missing bound becomes 1 to 1000, forcible. Bounds of unused labels were pruned just
    // before, so afterwards the bounds and the used labels match one to one.
    for (uint16_t e : used)
      if (!find_time_bound(a.bounds, e)) insert_time_bound(a.bounds, time_bound{e, 1, 1000, 1});
    path = dir.file("A.AAS");
    f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(write_auto_template(f, "A", a));
    std::fclose(f);
    ASSERT_EQ(file_text(path), ref_auto_template(nullptr, &a, "A"));
    ads a_back;
    ASSERT_TRUE(parse_template(path, template_mode::collecting, a_back).empty());
    // The text only lists a label as forcible or not, so any nonzero mark comes back as 1.
    for (time_bound& b : a.bounds) b.forcible = b.forcible ? 1 : 0;
    ASSERT_EQ(real_bytes(a_back), ref_ads_bytes(a, 0));
  }
}

// The shipped example models, each alone and in every pair.
TEST_F(CoreReview, ExampleModelsGiveTheReferenceFiles) {
  std::vector<tds> ttg;
  std::vector<ads> atg;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(VORK_SOURCE_DIR) + "/examples")) {
    const std::string path = entry.path().string();
    if (entry.path().extension() == ".ATS") {
      ttg.emplace_back();
      ASSERT_TRUE(parse_template(path, template_mode::collecting, ttg.back()).empty()) << path;
    } else if (entry.path().extension() == ".AAS") {
      atg.emplace_back();
      ASSERT_TRUE(parse_template(path, template_mode::collecting, atg.back()).empty()) << path;
    }
  }
  // Without this check the loops below would pass on an empty directory without testing anything.
  ASSERT_GE(ttg.size(), 2u);
  ASSERT_GE(atg.size(), 2u);
  product_maps maps;
  for (const tds& t1 : ttg) {
    tds real = t1, ref = t1;
    trim_tds(real.states, real.forcible);
    ref_trim(ref.states, [&](const event_list& used) { ref_prune_forcible(ref.forcible, used); });
    ASSERT_EQ(real_bytes(real), ref_tds_bytes(without_scratch(ref), 0));
    for (const tds& t2 : ttg) {
      // Each side gets its own copies, because both products add selfloops to their operands and
      // the models are used again for the next pair.
      tds a = t1, b = t2, ra = t1, rb = t2, sync;
      sync_product(a, b, sync, maps);
      tds ref_sync;
      ref_sync.states = ref_sync_states(ra.states, rb.states);
      ref_sync.forcible = ref_union(ra.forcible, rb.forcible);
      ASSERT_EQ(real_bytes(without_scratch(sync)), ref_tds_bytes(ref_sync, 0));
      std::vector<int32_t> map;
      // Product states come into being only when they are reached, so nothing is cut here and the
      // forcible list stays whole. That is why the reference list is not pruned either.
      reach_tds(sync.states, sync.forcible);
      bfs_recode(sync.states, map);
      ref_bfs_recode(ref_sync.states);
      ASSERT_EQ(real_bytes(sync), ref_tds_bytes(ref_sync, 0));
    }
  }
  for (const ads& a1 : atg)
    for (const ads& a2 : atg) {
      ads a = a1, b = a2, ra = a1, rb = a2, comp;
      ASSERT_EQ(comp_product(a, b, comp, maps), core_status::done);
      ads ref_comp;
      ref_comp.states = ref_sync_states(ra.states, rb.states);
      ref_comp.bounds = ra.bounds;
      // Any two of the example models must have bounds that can be merged, including a model with
      // itself.
      ASSERT_TRUE(ref_merge_bounds(ref_comp.bounds, rb.bounds));
      for (des_state& st : comp.states) st.status &= ~(reached_flag | coreachable_flag);
      ASSERT_EQ(real_bytes(comp), ref_ads_bytes(ref_comp, 0));
    }
}

TEST_F(CoreReview, BlankTemplatesHaveTheExactLines) {
  const std::vector<std::string> head = {
      "", "MACH", "", "State size (State set will be (0,1....,size-1)):",
      "# <-- Enter state size, in range 0 to 2000000, on line below.", "", "Marker states:",
      "# <-- Enter marker states, one per line.", "# To mark all states, enter *.",
      "# If no marker states, leave line blank.", "# End marker list with blank line.", "",
      "Vocal states:", "# <-- Enter vocal output states, one per line.",
      "# Format: State  Vocal_Output.  Vocal_Output in range 10 to 99.", "# Example: 0 10",
      "# If no vocal states, leave line blank.", "# End vocal list with blank line.", "",
      "Transitions:", "# <-- Enter transition triple, one per line.",
      "# Format: Exit_(Source)_State  Transition_Label  Entrance_(Target)_State."};
  const std::vector<std::string> tail = {"", "Forcible events:", "# <-- Enter forcible events, one per line.",
                                         "# To mark all events, enter *.", ""};
  std::vector<std::string> ats = {"# VORK ATS Template"}, aas = {"# VORK AAS Template"};
  ats.insert(ats.end(), head.begin(), head.end());
  aas.insert(aas.end(), head.begin(), head.end());
  // The two kinds differ from here on: an ATS admits label 0, the tick, while an AAS starts at
  // label 1 and has a section for time bounds.
  ats.insert(ats.end(), {"# Transition_Label in range 0 to 999.",
                         "# Example: 2 0 1 (for transition labeled 0 from state 2 to state 1)."});
  aas.insert(aas.end(), {"# Transition_Label in range 1 to 999.",
                         "# Example: 2 1 1 (for transition labeled 1 from state 2 to state 1).", "",
                         "Event time bounds:", "# <-- Enter time bound triple, one per line.",
                         "# Format: Event    Lower_Time_Bound   Upper_Time_Bound",
                         "# Event_Label in range 1 to 999.", "# Lower Time Bound in range 0..1000",
                         "# Upper Time Bound in range 0..1000 [Note: 1000 = Infinity].",
                         "# Example: 1 0 10 (for event labeled 1 with lower time bound of 0 and upper 10)."});
  ats.insert(ats.end(), tail.begin(), tail.end());
  aas.insert(aas.end(), tail.begin(), tail.end());
  // One heading line, 22 common lines, 2 of its own and 5 at the end make 30.
  ASSERT_EQ(ats.size(), 30u);
  for (template_kind kind : {template_kind::ats, template_kind::aas}) {
    std::string want;
    for (const std::string& line : kind == template_kind::ats ? ats : aas) want += line + "\n";
    std::string path = dir.file("BLANK");
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(write_template(kind, file, "MACH"));
    std::fclose(file);
    EXPECT_EQ(file_text(path), want);
  }
}

// ------------------------------------------------------------ damaged files

// Random damage to valid files: the readers either refuse or deliver an
// automaton that the cuts can work on; never a crash or a read outside a
// buffer (run under the sanitizers to see the latter).
TEST_F(CoreReview, RandomlyDamagedFilesAreRefusedOrLoadedSafely) {
  rng_t rng(17);
  const uint32_t odd_words[] = {0xFFFFFFFFu, 0u, 1u, 3u, 4u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFu,
                                0x10000u, 0xFFFFFFFEu};
  ::testing::internal::CaptureStderr();
  for (int round = 0; round < 100; ++round) {
    tds t = random_tds(rng, round % 2 == 0);
    ads a = random_ads(rng, true);
    // The valid files come from the reference writer, so this test does not depend on the real
    // one.
    const bytes good[] = {ref_tds_bytes(t, 0), ref_ads_bytes(a, 0)};
    for (const bytes& original : good) {
      for (int damage = 0; damage < 8; ++damage) {
        bytes file = original;
        switch (pick(rng, 4)) {
          case 0:  // a byte changed
            file[pick(rng, static_cast<int>(file.size()))] = static_cast<unsigned char>(rng());
            break;
          case 1: {  // a word set to a value on an edge
            // The last three offsets are left out so that four bytes always fit: in a file of 100
            // bytes the word starts at 96 at the latest.
            std::size_t at = static_cast<std::size_t>(pick(rng, static_cast<int>(file.size()) - 3));
            uint32_t v = odd_words[pick(rng, 10)];
            for (int i = 0; i < 4; ++i) file[at + i] = static_cast<unsigned char>(v >> (8 * i));
            break;
          }
          case 2:  // cut short
            // The new length is 0 to one less than the old, so the file always gets shorter and
            // may end up empty.
            file.resize(pick(rng, static_cast<int>(file.size())));
            break;
          default:  // two bytes swapped
            std::swap(file[pick(rng, static_cast<int>(file.size()))], file[pick(rng, static_cast<int>(file.size()))]);
        }
        // A larger state count is no damage but a larger automaton, and a
        // slow test: keep it small.
        constexpr std::size_t count_at = 41 + 8;
        // The state count comes after 41 bytes of heading and 8 of type and length. It is stored
        // lowest byte first, so a nonzero value in the upper three bytes means 256 states or more;
        // the original count is then put back. Damage that leaves the count at 255 or less stays.
        if (file.size() >= count_at + 4 && file[count_at + 1] + file[count_at + 2] + file[count_at + 3] != 0)
          std::copy(original.begin() + count_at, original.begin() + count_at + 4, file.begin() + count_at);
        // The same bytes go out under all three extensions, so each reader also meets files of the
        // other kind.
        for (const char* ext : {".TDS", ".ADS", ".DES"}) write_bytes(dir.file("D") + ext, file);
        int32_t code = 0;
        tds t_read;
        // The cuts use targets as indices, so an automaton that was read goes on to them only if
        // operand_is_sound accepts its states.
        if (read_tds(t_read, code, dir.file("D")) && operand_is_sound(t_read.states)) {
          trim_tds(t_read.states, t_read.forcible);
        }
        ads a_read;
        code = 0;
        if (read_ads(a_read, code, dir.file("D")) && operand_is_sound(a_read.states)) {
          reach_ads(a_read.states, a_read.bounds);
        }
        state_array legacy;
        code = 0;
        // The answer is not looked at: the damaged bytes may be refused or accepted, and the call
        // only has to return.
        read_legacy_des(dir.file("D"), legacy, code);
      }
    }
  }
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
