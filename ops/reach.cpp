// Reachability, trimming and breadth-first recoding of automata in memory.
#include "ops/reach.h"

#include <algorithm>
#include <new>

#include "store/invariants.h"

namespace {

// Target numbers pass this test before they index an array: mark_reached skips a target outside
// 0..n-1, and bfs_recode drops its transition.
inline bool in_range(int32_t target, std::size_t n) {
  return target >= 0 && static_cast<std::size_t>(target) < n;
}

void clear_flag(state_array& states, uint16_t flag) {
  for (des_state& s : states) s.status = static_cast<uint16_t>(s.status & ~flag);
}

// Keep-map from the states carrying every bit of `flags`; the count of
// retained states goes to `kept`.
void build_keep_map(const state_array& states, uint16_t flags, keep_map& keep, int32_t& kept) {
  // `keep[i]` is the new number of state i, or -1 when it goes. With states 0, 2 and 3 of four
  // flagged, `keep` becomes {0, -1, 1, 2} and `kept` 3, so survivors close up in their old order.
  keep.assign(states.size(), -1);
  kept = 0;
  for (std::size_t i = 0; i < states.size(); ++i)
    if ((states[i].status & flags) == flags) keep[i] = kept++;
}

// Cuts to the states carrying every bit of `flags`; true when any was dropped.
bool cut_to_flagged(state_array& states, uint16_t flags, std::vector<int64_t>* state_to_pair) {
  keep_map keep;
  int32_t kept = 0;
  build_keep_map(states, flags, keep, kept);
  // With every state kept the map is the identity, so nothing is moved; the false result also
  // tells reach_tds and its siblings to leave their side lists alone.
  if (static_cast<std::size_t>(kept) == states.size()) return false;
  compact_states(states, keep);
  if (state_to_pair) compact_entries(*state_to_pair, keep);
  return true;
}

// Needs at least one state, as state 0 is written unconditionally; reach_states and trim_states
// return early on an empty array.
void mark_from_initial(state_array& states) {
  clear_flag(states, reached_flag);
  states[0].status |= reached_flag;
  mark_reached(states, 0);
}

}  // namespace

bool enqueue_state(state_queue& queue, int32_t state) {
  // Spent entries are dropped before a growth would copy them.
  if (queue.items.size() == queue.items.capacity() && queue.head > 0 &&
      queue.head * 2 >= queue.items.size()) {
    // At least half the entries are spent here, so no more are moved than are dropped. With 8
    // items, capacity 8 and `head` 5, three move to the front and the push then fits without a new
    // block.
    queue.items.erase(queue.items.begin(), queue.items.begin() + static_cast<std::ptrdiff_t>(queue.head));
    queue.head = 0;
  }
  queue.items.push_back(state);
  return true;
}

bool dequeue_state(state_queue& queue, int32_t& state) {
  if (queue_empty(queue)) return false;
  state = queue.items[queue.head++];
  // Taking the last entry empties the list but keeps its capacity, so later pushes reuse the
  // storage.
  if (queue.head == queue.items.size()) {
    queue.items.clear();
    queue.head = 0;
  }
  return true;
}

void mark_reached(state_array& states, int32_t start) {
  std::size_t n = states.size();
  if (!in_range(start, n)) return;
  state_queue queue;
  enqueue_state(queue, start);
  int32_t s;
  while (dequeue_state(queue, s)) {
    for (const des_tran& t : states[s].trans) {
      if (!in_range(t.target, n)) continue;
      des_state& target = states[t.target];
      // The flag is set when a state is queued, not when it is taken out, so a state enters the
      // queue at most once and cycles end.
      if (target.status & reached_flag) continue;
      target.status |= reached_flag;
      enqueue_state(queue, t.target);
    }
  }
}

void mark_coreachable(state_array& states) {
  const std::size_t n = states.size();
  clear_flag(states, coreachable_flag);
  if (n == 0) return;
  std::vector<uint8_t> seen(n, 0);
  // The marked states seed the backward search, which then runs over the reversed transitions.
  for (std::size_t i = 0; i < n; ++i) seen[i] = is_marked(states[i]) ? 1 : 0;
  {
    reverse_graph reverse;
    make_reverse_graph(states, reverse);
    reach_backward(reverse, seen);
  }
  for (std::size_t i = 0; i < n; ++i)
    if (seen[i]) states[i].status |= coreachable_flag;
}

event_list used_events(const state_array& states) {
  // One slot for each uint16_t value, so a label can index it unchecked.
  std::vector<bool> seen(65536, false);
  std::size_t distinct = 0;
  for (const des_state& s : states)
    for (const des_tran& t : s.trans)
      if (!seen[t.event]) {
        seen[t.event] = true;
        ++distinct;
      }
  event_list used;
  used.reserve(distinct);
  // Scanning upwards gives the ascending order, and the count ends it early: with labels 3 and 10
  // in use it stops after 10.
  for (std::size_t e = 0; e < seen.size() && used.size() < distinct; ++e)
    if (seen[e]) used.push_back(static_cast<uint16_t>(e));
  return used;
}

void prune_event_list(event_list& list, const event_list& used) {
  check_events(used);
  std::erase_if(list, [&](uint16_t e) { return !has_event(used, e); });
  // erase_if leaves the capacity in place; swapping with an empty temporary gives the memory back.
  if (list.empty()) event_list().swap(list);
}

void prune_time_bounds(time_bound_list& bounds, const event_list& used) {
  check_bounds(bounds);
  check_events(used);
  std::erase_if(bounds, [&](const time_bound& b) { return !has_event(used, b.event); });
  if (bounds.empty()) time_bound_list().swap(bounds);
}

bool reach_states(state_array& states, std::vector<int64_t>* state_to_pair) {
  check_model(states);
  assert(!state_to_pair || state_to_pair->size() == states.size());
  if (states.empty()) return false;
  mark_from_initial(states);
  return cut_to_flagged(states, reached_flag, state_to_pair);
}

bool trim_states(state_array& states, std::vector<int64_t>* state_to_pair) {
  check_model(states);
  assert(!state_to_pair || state_to_pair->size() == states.size());
  if (states.empty()) return false;
  mark_from_initial(states);
  // This clears only its own flag, so the reached flags just set survive for the cut. It searches
  // unreachable states too, which is harmless: a path from a reachable state to a marked one stays
  // within reachable states.
  mark_coreachable(states);
  return cut_to_flagged(states, scratch_flags, state_to_pair);
}

bool reach_tds(state_array& states, event_list& forcible) {
  if (!reach_states(states)) return false;
  // Labels are collected after the cut, so one found only on removed states leaves the list.
  prune_event_list(forcible, used_events(states));
  return true;
}

bool reach_ads(state_array& states, time_bound_list& bounds) {
  if (!reach_states(states)) return false;
  prune_time_bounds(bounds, used_events(states));
  return true;
}

bool trim_tds(state_array& states, event_list& forcible, std::vector<int64_t>* state_to_pair) {
  if (!trim_states(states, state_to_pair)) return false;
  prune_event_list(forcible, used_events(states));
  return true;
}

bool trim_ads(state_array& states, time_bound_list& bounds) {
  if (!trim_states(states)) return false;
  // If state 0 was not coreachable no states remain, no label is used, and the bounds end up
  // empty.
  prune_time_bounds(bounds, used_events(states));
  return true;
}

void bfs_recode(state_array& states, std::vector<int32_t>& new_number) {
  check_model(states);
  std::size_t n = states.size();
  new_number.clear();
  if (n == 0) return;
  state_array recoded;
  new_number.assign(n, -1);
  new_number[0] = 0;
  int32_t next = 1;
  {
    // The numbers themselves order the queue: state with number k is the
    // k-th discovered, so the order list doubles as the FIFO.
    std::vector<int32_t> order;
    order.reserve(n);
    order.push_back(0);
    for (std::size_t head = 0; head < order.size(); ++head)
      for (const des_tran& t : states[order[head]].trans)
        if (in_range(t.target, n) && new_number[t.target] < 0) {
          // `next` always equals the length of `order`. If 0 leads to 2 and 2 to 1, `order` is 0,
          // 2, 1 and `new_number` is {0, 2, 1}.
          new_number[t.target] = next++;
          order.push_back(t.target);
        }
    // The memory check and the resize come before any list is moved out of `states`, which is what
    // keeps the array intact on a throw.
    if (!can_allocate(order.size(), sizeof(des_state))) throw std::bad_alloc();
    recoded.resize(order.size());
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (new_number[k] < 0) continue;
    des_state& from = states[k];
    des_state& to = recoded[new_number[k]];
    to.status = static_cast<uint16_t>(from.status & ~scratch_flags);
    to.trans = std::move(from.trans);
    std::size_t out = 0;
    // Rewriting in place works because `out` never passes the transition being read.
    for (const des_tran& t : to.trans)
      if (in_range(t.target, n) && new_number[t.target] >= 0)
        to.trans[out++] = des_tran{new_number[t.target], t.event};
    // Lists keep their stored order; only targets change. For a state with
    // two targets under one label this can leave them out of target order,
    // which is how recoded files have always been written.
    to.trans.resize(out);
  }
  states.swap(recoded);
}
