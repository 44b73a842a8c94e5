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

#include "ops/graph.h"
#include "store/invariants.h"

mutex_counts mutex_exclude(state_array& product, const event_list& forcible,
                           const product_maps& maps, const pair_list& excluded) {
  check_model(product);
  check_events(forcible);
  assert(maps.state_to_pair.size() == product.size());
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
    // Only the transitions that can make their source removable are
    // followed back: controllable labels that are not forcible are left out,
    // as a supervisor simply disables them and the final renumbering drops
    // them.
    label_set followed;
    for (std::size_t e = 0; e < label_space; e += 2) followed.set(e);
    for (std::size_t e = 0; e < is_forcible.size(); ++e)
      if (is_forcible[e]) followed.set(e);
    reverse_graph reverse;
    make_reverse_graph(product, reverse, &followed, true);

    auto remove = [&](int32_t s) {
      removed[s] = 1;
      work.push_back(s);
    };
    while (!work.empty() && !removed[0]) {
      const int32_t t = work.back();
      work.pop_back();
      for (uint64_t k = reverse.start[t]; k < reverse.start[t + 1]; ++k) {
        const int32_t s = reverse.source[k];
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
