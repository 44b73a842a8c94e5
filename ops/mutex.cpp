// Mutex: exclusion of state pairs from a product.
//
// The removal is one backward pass over the reverse transitions, a worklist
// of removed states whose predecessors are still to be examined, in the
// manner of a controllability fixpoint. Each state keeps the number of its
// forcible transitions into states not (yet) removed; a tick into a removed
// state is harmless exactly while that number is positive, so a state whose
// last preempting transition is lost later is removed then, whatever the
// order in which the removals arrive. Every transition is looked at a bounded
// number of times, so the pass is linear in the product however many pairs
// are excluded.
#include "ops/mutex.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "ops/reach.h"

namespace {

// Incoming transitions of every state that can make their source removable:
// those of state t are from[start[t] .. start[t + 1]) with their labels in
// event[...]. Controllable labels that are not forcible are left out: a
// supervisor simply disables them, and the final renumbering drops them.
struct reverse_graph {
  std::vector<uint64_t> start;
  std::vector<int32_t> from;
  std::vector<uint16_t> event;
};

void build_reverse(const state_array& states, const std::array<bool, 1024>& is_forcible,
                   reverse_graph& reverse) {
  auto wanted = [&](const des_tran& t, std::size_t n) {
    return t.target >= 0 && static_cast<std::size_t>(t.target) < n &&
           (!is_controllable(t.event) || (t.event < is_forcible.size() && is_forcible[t.event]));
  };
  const std::size_t n = states.size();
  if (!can_allocate(n + 1, 2 * sizeof(uint64_t))) throw std::bad_alloc();
  reverse.start.assign(n + 1, 0);
  for (const des_state& s : states)
    for (const des_tran& t : s.trans)
      if (wanted(t, n)) ++reverse.start[t.target + 1];
  for (std::size_t i = 0; i < n; ++i) reverse.start[i + 1] += reverse.start[i];
  if (!can_allocate(reverse.start[n], sizeof(int32_t) + sizeof(uint16_t))) throw std::bad_alloc();
  reverse.from.resize(reverse.start[n]);
  reverse.event.resize(reverse.start[n]);
  std::vector<uint64_t> fill(reverse.start.begin(), reverse.start.end() - 1);
  for (std::size_t i = 0; i < n; ++i)
    for (const des_tran& t : states[i].trans)
      if (wanted(t, n)) {
        uint64_t at = fill[t.target]++;
        reverse.from[at] = static_cast<int32_t>(i);
        reverse.event[at] = t.event;
      }
}

}  // namespace

mutex_counts mutex_exclude(state_array& product, const event_list& forcible,
                           const product_maps& maps, const pair_list& excluded) {
  mutex_counts counts;
  const std::size_t n = product.size();
  if (n == 0 || excluded.empty()) return counts;

  std::vector<uint8_t> removed(n, 0);
  std::vector<int32_t> work;
  for (const pair_entry& p : excluded) {
    int32_t state = find_pair_state(maps, p.first, p.second);
    if (state < 0 || removed[state]) continue;
    removed[state] = 1;
    work.push_back(state);
  }
  counts.excluded = static_cast<int64_t>(work.size());
  if (work.empty()) return counts;

  if (!removed[0]) {
    // Tick never preempts itself, so it does not count as forcible here.
    std::array<bool, 1024> is_forcible{};
    for (uint16_t e : forcible)
      if (e != tick_event && e < is_forcible.size()) is_forcible[e] = true;
    std::vector<uint32_t> live_forcible(n, 0);
    if (std::find(is_forcible.begin(), is_forcible.end(), true) != is_forcible.end())
      for (std::size_t i = 0; i < n; ++i)
        for (const des_tran& t : product[i].trans)
          if (t.event < is_forcible.size() && is_forcible[t.event]) ++live_forcible[i];
    std::vector<uint8_t> tick_into_removed(n, 0);
    reverse_graph reverse;
    build_reverse(product, is_forcible, reverse);

    auto remove = [&](int32_t s) {
      removed[s] = 1;
      work.push_back(s);
    };
    while (!work.empty() && !removed[0]) {
      const int32_t t = work.back();
      work.pop_back();
      for (uint64_t k = reverse.start[t]; k < reverse.start[t + 1]; ++k) {
        const int32_t s = reverse.from[k];
        if (removed[s]) continue;
        const uint16_t e = reverse.event[k];
        if (e == tick_event) {
          tick_into_removed[s] = 1;
          if (live_forcible[s] == 0) remove(s);
          continue;
        }
        const bool forcible_event = e < is_forcible.size() && is_forcible[e];
        if (forcible_event) --live_forcible[s];
        if (!is_controllable(e) ||
            (forcible_event && live_forcible[s] == 0 && tick_into_removed[s]))
          remove(s);
      }
    }
  }

  if (removed[0]) {
    counts.removed = static_cast<int64_t>(n);
    free_states(product);
    return counts;
  }
  keep_map keep(n);
  int32_t next = 0;
  for (std::size_t i = 0; i < n; ++i) keep[i] = removed[i] ? -1 : next++;
  counts.removed = static_cast<int64_t>(n) - next;
  compact_states(product, keep);
  return counts;
}
