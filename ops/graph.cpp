// Flat graphs: building, reversing, searching and compacting.
#include "ops/graph.h"

#include <algorithm>
#include <new>

#include "ops/products.h"
#include "store/invariants.h"

namespace {

// The cast turns a negative target into a value of at least 2^31, so for any n up to that size one
// comparison rejects both -1 and targets past the end.
inline bool in_range(int32_t target, std::size_t n) {
  return static_cast<uint32_t>(target) < n;
}

// The two forms the builders read: state records, or a flat graph.
struct record_view {
  // Held by reference, so the view must not outlive the array or see it resized while a builder
  // runs.
  const state_array& states;
  std::size_t size() const { return states.size(); }
  const des_tran* trans(std::size_t s) const { return states[s].trans.data(); }
  std::size_t count(std::size_t s) const { return states[s].trans.size(); }
};

struct flat_view {
  const flat_graph& graph;
  std::size_t size() const { return graph.marked.size(); }
  const des_tran* trans(std::size_t s) const { return graph.trans.data() + graph.start[s]; }
  std::size_t count(std::size_t s) const {
    // Reads start[s + 1], so the graph needs its closing entry. An empty graph may have no start
    // at all, which is fine because size() is then 0 and no row is asked for.
    return static_cast<std::size_t>(graph.start[s + 1] - graph.start[s]);
  }
};

struct any_label {
  bool operator()(uint16_t) const { return true; }
};
struct labels_in {
  const label_set& set;
  bool operator()(uint16_t e) const { return set.test(e); }
};

// Works in two passes: the first counts the wanted transitions of each state into running sums,
// the second appends them. Targets are copied unchecked, so readers that need them in range must
// test that themselves.
template <class Wanted>
void build_flat(const state_array& states, Wanted wanted, flat_graph& graph) {
  free_flat_graph(graph);
  const std::size_t n = states.size();
  if (n == 0) return;
  reserve_large(graph.start, n + 1);
  reserve_large(graph.marked, n);
  graph.start.assign(n + 1, 0);
  graph.marked.assign(n, 0);
  for (std::size_t s = 0; s < n; ++s) {
    std::size_t count = 0;
    for (const des_tran& t : states[s].trans) count += wanted(t.event) ? 1 : 0;
    // Running sum: states with 2, 0 and 3 wanted transitions give start 0, 2, 2, 5, and the row of
    // the middle state is empty.
    graph.start[s + 1] = graph.start[s] + count;
    graph.marked[s] = is_marked(states[s]) ? 1 : 0;
  }
  reserve_large(graph.trans, static_cast<std::size_t>(graph.start[n]));
  // Must visit the same states in the same order with the same filter as the counting pass, since
  // only that makes each row begin at its start entry.
  for (const des_state& s : states)
    for (const des_tran& t : s.trans)
      if (wanted(t.event)) graph.trans.push_back(t);
}

// Counting sort of the transitions by target. start[t] first serves as the
// fill position of target t, which leaves it at the end of t's sources, that
// is at the start of t + 1's; one shift puts every entry back.
template <class View, class Wanted>
void build_reverse(const View& g, Wanted wanted, bool with_events, reverse_graph& reverse) {
  const std::size_t n = g.size();
  reverse = reverse_graph();
  reserve_large(reverse.start, n + 1);
  reverse.start.assign(n + 1, 0);
  for (std::size_t s = 0; s < n; ++s) {
    const des_tran* t = g.trans(s);
    for (std::size_t k = 0, c = g.count(s); k < c; ++k)
      if (in_range(t[k].target, n) && wanted(t[k].event)) ++reverse.start[static_cast<std::size_t>(t[k].target) + 1];
  }
  // With transitions 0 to 1, 0 to 2 and 1 to 2 among three states, the sums are 0, 0, 1, 3.
  // Filling leaves 0, 1, 3, 3, and the shift below restores 0, 0, 1, 3.
  for (std::size_t i = 0; i < n; ++i) reverse.start[i + 1] += reverse.start[i];
  const std::size_t total = static_cast<std::size_t>(reverse.start[n]);
  reserve_large(reverse.source, total);
  reverse.source.resize(total);
  if (with_events) {
    reserve_large(reverse.event, total);
    reverse.event.resize(total);
  }
  // States are visited in ascending order, so the sources of each target come out ascending.
  // Parallel transitions under different labels list their source once for each.
  for (std::size_t s = 0; s < n; ++s) {
    const des_tran* t = g.trans(s);
    for (std::size_t k = 0, c = g.count(s); k < c; ++k) {
      // Has to agree exactly with the test of the counting loop; an entry let through here but not
      // counted there would spill into the next target's row.
      if (!in_range(t[k].target, n) || !wanted(t[k].event)) continue;
      const uint64_t at = reverse.start[static_cast<std::size_t>(t[k].target)]++;
      reverse.source[at] = static_cast<int32_t>(s);
      if (with_events) reverse.event[at] = t[k].event;
    }
  }
  // Runs from the top down so that each entry is read before it is overwritten; going up would
  // copy start[0] into all of them.
  for (std::size_t i = n; i > 0; --i) reverse.start[i] = reverse.start[i - 1];
  reverse.start[0] = 0;
}

// Depth-first spread over rows of (start, target-of-entry): the order of the
// search does not matter, only the set it finds.
template <class Target>
void spread(const std::vector<uint64_t>& start, Target target, std::size_t n,
            std::vector<uint8_t>& seen, const std::vector<uint8_t>* alive) {
  // The marks in seen are both the seeds and the result. Seeds are pushed without asking alive, so
  // a seed that is not alive still spreads.
  std::vector<int32_t> stack;
  for (std::size_t i = 0; i < n; ++i)
    if (seen[i]) stack.push_back(static_cast<int32_t>(i));
  while (!stack.empty()) {
    const std::size_t s = static_cast<std::size_t>(stack.back());
    stack.pop_back();
    for (uint64_t k = start[s]; k < start[s + 1]; ++k) {
      const int32_t to = target(k);
      if (!in_range(to, n) || seen[to] || (alive && !(*alive)[to])) continue;
      // Marked when pushed, not when popped, so no state enters the stack twice and the work stays
      // linear in the entries.
      seen[to] = 1;
      stack.push_back(to);
    }
  }
}

}  // namespace

void make_flat_graph(const state_array& states, flat_graph& graph) {
  build_flat(states, any_label{}, graph);
}

void make_flat_graph(const state_array& states, const label_set& only, flat_graph& graph) {
  build_flat(states, labels_in{only}, graph);
}

void free_flat_graph(flat_graph& graph) {
  // Swapping with a temporary gives the memory back; clear() would keep the capacity.
  std::vector<uint64_t>().swap(graph.start);
  std::vector<des_tran>().swap(graph.trans);
  std::vector<uint8_t>().swap(graph.marked);
}

// Checks only the shape of the rows, not whether targets are in range.
bool graph_holds(const flat_graph& graph) {
  const std::size_t n = graph_states(graph);
  if (n == 0) return graph.start.size() <= 1 && graph.trans.empty();
  if (graph.start.size() != n + 1 || graph.start[0] != 0 || graph.start[n] != graph.trans.size()) return false;
  for (std::size_t s = 0; s < n; ++s)
    if (graph.start[s] > graph.start[s + 1]) return false;
  return true;
}

void make_reverse_graph(const flat_graph& graph, reverse_graph& reverse) {
  assert(graph_holds(graph));
  build_reverse(flat_view{graph}, any_label{}, false, reverse);
}

// A null `only` takes all labels. Without with_events, reverse.event stays empty and must not be
// indexed.
void make_reverse_graph(const state_array& states, reverse_graph& reverse, const label_set* only,
                        bool with_events) {
  if (only)
    build_reverse(record_view{states}, labels_in{*only}, with_events, reverse);
  else
    build_reverse(record_view{states}, any_label{}, with_events, reverse);
}

void reach_forward(const flat_graph& graph, std::vector<uint8_t>& seen,
                   const std::vector<uint8_t>* alive) {
  assert(graph_holds(graph) && seen.size() == graph_states(graph));
  assert(!alive || alive->size() == seen.size());
  const std::size_t n = graph_states(graph);
  if (n == 0) return;
  spread(graph.start, [&](uint64_t k) { return graph.trans[k].target; }, n, seen, alive);
}

void reach_backward(const reverse_graph& reverse, std::vector<uint8_t>& seen,
                    const std::vector<uint8_t>* alive) {
  assert(reverse.start.size() == seen.size() + 1);
  assert(!alive || alive->size() == seen.size());
  if (reverse.start.empty()) return;
  const std::size_t n = reverse.start.size() - 1;
  spread(reverse.start, [&](uint64_t k) { return reverse.source[k]; }, n, seen, alive);
}

// Numbers the kept states densely in their old order: keep 1, 0, 1, 1 gives 0, -1, 1, 2 and kept =
// 3.
void make_keep_map(const std::vector<uint8_t>& keep, keep_map& map, int32_t& kept) {
  map.assign(keep.size(), -1);
  kept = 0;
  for (std::size_t i = 0; i < keep.size(); ++i)
    if (keep[i]) map[i] = kept++;
}

// Works in place and relies on the ascending, dense numbering that make_keep_map gives.
// Transitions into dropped states go too.
void compact_states(state_array& states, const keep_map& keep) {
  assert(keep.size() == states.size());
  std::size_t n = std::min(states.size(), keep.size());
  std::size_t kept = 0;
  for (std::size_t j = 0; j < n; ++j) {
    des_state& s = states[j];
    if (keep[j] < 0) {
      std::vector<des_tran>().swap(s.trans);
      continue;
    }
    ++kept;
    std::size_t out = 0;
    for (const des_tran& t : s.trans) {
      if (!in_range(t.target, n) || keep[t.target] < 0) continue;
      // Overwriting the list while reading it works because out never passes the entry being read.
      s.trans[out++] = des_tran{keep[t.target], t.event};
    }
    if (out != s.trans.size()) {
      s.trans.resize(out);
      s.trans.shrink_to_fit();
    }
    // New numbers never exceed old ones, so ascending moves never overwrite
    // a record still to be visited.
    if (static_cast<std::size_t>(keep[j]) != j) {
      states[keep[j]] = std::move(s);
      s = des_state();
    }
  }
  states.resize(kept);
}

void compact_to_records(const flat_graph& graph, const keep_map& keep, state_array& states) {
  const std::size_t n = std::min(graph_states(graph), keep.size());
  int32_t kept = 0;
  for (std::size_t j = 0; j < n; ++j)
    if (keep[j] >= 0) ++kept;
  // Cleared first so that no old record's transitions or status carry over into the new ones.
  states.clear();
  resize_states(states, kept);
  std::vector<des_tran> list;
  for (std::size_t j = 0; j < n; ++j) {
    if (keep[j] < 0) continue;
    des_state& s = states[static_cast<std::size_t>(keep[j])];
    if (graph.marked[j]) s.status = marked_flag;
    // One scratch list serves all states, so each record is filled in one go at its final length.
    list.clear();
    for (uint64_t k = graph.start[j]; k < graph.start[j + 1]; ++k) {
      const des_tran& t = graph.trans[k];
      if (!in_range(t.target, n) || keep[t.target] < 0) continue;
      list.push_back(des_tran{keep[t.target], t.event});
    }
    if (!list.empty()) s.trans.assign(list.begin(), list.end());
  }
}
