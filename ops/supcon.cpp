// Supcon: controllability rule, fixpoint, trim with the pair map, timer data.
//
// The fixpoint keeps a byte per product state ("alive") and the reverse
// adjacency of the product as arrays built once (CSR: the sources of the
// transitions into state s are preds[pred_start[s] .. pred_start[s + 1])).
// A state whose verdict can change is one with a successor that has just
// died, so only those are judged again; after the worklist runs dry one
// backward sweep from the marked states finds the states that can no longer
// reach a mark, and their predecessors go back on the worklist. Both the rule
// and the two reachabilities only ever lose states as others die, so the
// states left form the one largest set closed under all three, whatever the
// order of the verdicts; renumbering keeps the product's order.
#include "ops/supcon.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <new>

namespace {

constexpr std::size_t label_space = 65536;  // every value a 16-bit label can take
using label_set = std::bitset<label_space>;

uint8_t scratch_flags() { return reached_flag | coreachable_flag; }

void make_label_set(const event_list& labels, label_set& set) {
  set.reset();
  for (uint16_t e : labels) set.set(e);
}

// The rule, with `good(target)` and `forcible(label)` as callables so that the
// fixpoint can use its own arrays. A transition into a state already found
// bad counts as absent: a tick into such a state can still be preempted by
// forcing, and counting it as present would make the verdict depend on the
// order in which states are judged (and lose states a supervisor can keep).
template <class Good, class Forcible>
bool rule_holds(const std::vector<des_tran>& plant_trans, const std::vector<des_tran>& product_trans,
                Good good, Forcible forcible) {
  std::size_t i = 0, j = 0;
  const std::size_t np = plant_trans.size(), nq = product_trans.size();
  bool tick_short = false;
  while (i < np) {
    uint16_t e = plant_trans[i].event;
    std::size_t u = 0;
    while (i < np && plant_trans[i].event == e) ++u, ++i;
    if (is_controllable(e)) continue;
    while (j < nq && product_trans[j].event < e) ++j;
    std::size_t k = 0;
    for (; j < nq && product_trans[j].event == e; ++j)
      if (good(product_trans[j].target)) ++k;
    if (k < u) {
      if (e != tick_event) return false;
      tick_short = true;
    }
  }
  if (!tick_short) return true;
  for (const des_tran& t : product_trans)
    if (forcible(t.event) && good(t.target)) return true;
  return false;
}

// Keeps the states with a nonzero `keep` entry, renumbered in their old
// order: transitions into dropped states go, records and pair codes move
// down, the forcible list is cut to the labels still used. Nothing changes
// when every state is kept. True when states were dropped.
bool keep_states(state_array& states, const std::vector<uint8_t>& keep,
                 std::vector<pair_code>& state_to_pair, event_list& forcible) {
  const int32_t n = static_cast<int32_t>(states.size());
  std::vector<int32_t> number(static_cast<std::size_t>(n), -1);
  int32_t kept = 0;
  for (int32_t j = 0; j < n; ++j)
    if (keep[j]) number[j] = kept++;
  if (kept == n) {
    for (des_state& s : states) s.status |= scratch_flags();
    return false;
  }
  if (kept == 0 || !keep[0]) {
    free_states(states);
    std::vector<pair_code>().swap(state_to_pair);
    event_list().swap(forcible);
    return true;
  }
  label_set used;
  for (int32_t j = 0; j < n; ++j) {
    des_state& s = states[j];
    if (!keep[j]) {
      std::vector<des_tran>().swap(s.trans);
      std::vector<timer_entry>().swap(s.timers);
      continue;
    }
    std::size_t out = 0;
    for (const des_tran& t : s.trans) {
      int32_t to = number[t.target];
      if (to < 0) continue;
      s.trans[out++] = des_tran{to, t.event};
      used.set(t.event);
    }
    if (out != s.trans.size()) {
      s.trans.resize(out);
      s.trans.shrink_to_fit();
    }
    s.status |= scratch_flags();
    int32_t to = number[j];
    if (to != j) {
      states[to] = std::move(s);
      s = des_state();
      if (!state_to_pair.empty()) state_to_pair[to] = state_to_pair[j];
    }
  }
  states.resize(static_cast<std::size_t>(kept));
  states.shrink_to_fit();
  if (!state_to_pair.empty()) {
    state_to_pair.resize(static_cast<std::size_t>(kept));
    state_to_pair.shrink_to_fit();
  }
  std::size_t out = 0;
  for (uint16_t e : forcible)
    if (used.test(e)) forcible[out++] = e;
  forcible.resize(out);
  return true;
}

// Sources of the transitions into each state, as CSR arrays.
struct reverse_graph {
  std::vector<std::size_t> start;  // n + 1 entries
  std::vector<int32_t> preds;
};

void build_reverse(const state_array& states, reverse_graph& rev) {
  const std::size_t n = states.size();
  rev.start.assign(n + 1, 0);
  for (const des_state& s : states)
    for (const des_tran& t : s.trans) ++rev.start[static_cast<std::size_t>(t.target) + 1];
  for (std::size_t i = 0; i < n; ++i) rev.start[i + 1] += rev.start[i];
  rev.preds.resize(rev.start[n]);
  std::vector<std::size_t> fill(rev.start.begin(), rev.start.end() - 1);
  for (std::size_t i = 0; i < n; ++i)
    for (const des_tran& t : states[i].trans) rev.preds[fill[t.target]++] = static_cast<int32_t>(i);
}

// Forward marking from state 0 through states with a nonzero `alive` entry;
// `alive[0]` must be set. Leaves 1 in `seen` exactly on those reached.
void mark_forward(const state_array& states, const std::vector<uint8_t>& alive,
                  std::vector<uint8_t>& seen) {
  seen.assign(states.size(), 0);
  std::vector<int32_t> queue;
  queue.reserve(64);
  seen[0] = 1;
  queue.push_back(0);
  for (std::size_t head = 0; head < queue.size(); ++head)
    for (const des_tran& t : states[queue[head]].trans)
      if (alive[t.target] && !seen[t.target]) {
        seen[t.target] = 1;
        queue.push_back(t.target);
      }
}

// Backward marking from the marked alive states through alive states.
void mark_backward(const state_array& states, const reverse_graph& rev,
                   const std::vector<uint8_t>& alive, std::vector<uint8_t>& seen) {
  const std::size_t n = states.size();
  seen.assign(n, 0);
  std::vector<int32_t> stack;
  for (std::size_t i = 0; i < n; ++i)
    if (alive[i] && is_marked(states[i])) {
      seen[i] = 1;
      stack.push_back(static_cast<int32_t>(i));
    }
  while (!stack.empty()) {
    int32_t s = stack.back();
    stack.pop_back();
    for (std::size_t k = rev.start[s]; k < rev.start[s + 1]; ++k) {
      int32_t p = rev.preds[k];
      if (alive[p] && !seen[p]) {
        seen[p] = 1;
        stack.push_back(p);
      }
    }
  }
}

void empty_product(state_array& product, event_list& forcible, std::vector<pair_code>& state_to_pair) {
  free_states(product);
  event_list().swap(forcible);
  std::vector<pair_code>().swap(state_to_pair);
}

}  // namespace

event_list missing_uncontrollable(const std::vector<des_tran>& plant_trans,
                                  const std::vector<des_tran>& product_trans) {
  event_list missing;
  std::size_t j = 0;
  for (std::size_t i = 0; i < plant_trans.size(); ++i) {
    uint16_t e = plant_trans[i].event;
    if (is_controllable(e) || (i > 0 && plant_trans[i - 1].event == e)) continue;
    while (j < product_trans.size() && product_trans[j].event < e) ++j;
    if (j == product_trans.size() || product_trans[j].event != e) missing.push_back(e);
  }
  return missing;
}

bool has_forcible(const event_list& forcible, const std::vector<des_tran>& trans) {
  if (forcible.empty()) return false;
  for (const des_tran& t : trans)
    if (has_event(forcible, t.event)) return true;
  return false;
}

bool controllable_state(const des_state& plant_state, const des_state& product_state,
                        const event_list& forcible, const std::vector<uint8_t>& good) {
  return rule_holds(
      plant_state.trans, product_state.trans,
      [&](int32_t s) { return s >= 0 && static_cast<std::size_t>(s) < good.size() && good[s] != 0; },
      [&](uint16_t e) { return has_event(forcible, e); });
}

void cut_bad_states(state_array& product) {
  for (des_state& s : product) {
    if (!(s.status & reached_flag)) {
      std::vector<des_tran>().swap(s.trans);
      continue;
    }
    std::size_t out = 0;
    for (const des_tran& t : s.trans)
      if (product[t.target].status & reached_flag) s.trans[out++] = t;
    if (out != s.trans.size()) {
      s.trans.resize(out);
      s.trans.shrink_to_fit();
    }
  }
}

bool trim_with_map(state_array& product, event_list& forcible,
                   std::vector<pair_code>& state_to_pair) {
  if (product.empty()) return false;
  try {
    std::vector<uint8_t> all(product.size(), 1), reached, coreached;
    mark_forward(product, all, reached);
    reverse_graph rev;
    build_reverse(product, rev);
    mark_backward(product, rev, reached, coreached);
    return keep_states(product, coreached, state_to_pair, forcible);
  } catch (const std::bad_alloc&) {
    mem_error = 1;
    return false;
  }
}

void supcon_fixpoint(const state_array& plant, state_array& product, event_list& forcible,
                     std::vector<pair_code>& state_to_pair) {
  const std::size_t n = product.size();
  if (n == 0) return;
  const int64_t plant_count = static_cast<int64_t>(plant.size());
  try {
    label_set forcible_set;
    make_label_set(forcible, forcible_set);
    std::vector<uint8_t> alive(n, 1), queued(n, 1), seen;
    reverse_graph rev;
    build_reverse(product, rev);

    // Every state is judged once in ascending order; a state that dies puts
    // back on the worklist those of its predecessors already judged (queued
    // reads "judgement pending", so the sweep's own future is not stacked).
    std::vector<int32_t> work;
    auto requeue_preds = [&](int32_t s) {
      for (std::size_t k = rev.start[s]; k < rev.start[s + 1]; ++k) {
        int32_t p = rev.preds[k];
        if (alive[p] && !queued[p]) {
          queued[p] = 1;
          work.push_back(p);
        }
      }
    };
    auto judge = [&](int32_t p) {
      queued[p] = 0;
      if (!alive[p]) return;
      const des_state& x = plant[static_cast<std::size_t>(state_to_pair[p] % plant_count)];
      if (rule_holds(x.trans, product[p].trans, [&](int32_t s) { return alive[s] != 0; },
                     [&](uint16_t e) { return forcible_set.test(e); }))
        return;
      alive[p] = 0;
      requeue_preds(p);
    };

    for (std::size_t p = 0; p < n; ++p) judge(static_cast<int32_t>(p));
    std::vector<int32_t> dropped;
    for (;;) {
      while (!work.empty()) {
        int32_t p = work.back();
        work.pop_back();
        judge(p);
      }
      if (!alive[0]) break;
      mark_backward(product, rev, alive, seen);
      dropped.clear();
      for (std::size_t i = 0; i < n; ++i)
        if (alive[i] && !seen[i]) {
          alive[i] = 0;
          dropped.push_back(static_cast<int32_t>(i));
        }
      if (dropped.empty()) break;
      for (int32_t s : dropped) requeue_preds(s);
    }
    std::vector<int32_t>().swap(work);
    std::vector<uint8_t>().swap(queued);
    rev = reverse_graph();

    if (!alive[0]) {
      empty_product(product, forcible, state_to_pair);
      return;
    }
    // Dropping unreachable states cannot hurt the rest: a reachable state's
    // successors are reachable, and so are the paths from it to a mark.
    mark_forward(product, alive, seen);
    keep_states(product, seen, state_to_pair, forcible);
  } catch (const std::bad_alloc&) {
    mem_error = 1;
  }
}

void copy_timer_data(state_array& product, const state_array& plant,
                     const std::vector<pair_code>& state_to_pair) {
  if (plant.empty()) return;
  const int64_t plant_count = static_cast<int64_t>(plant.size());
  try {
    for (std::size_t i = 0; i < product.size() && i < state_to_pair.size(); ++i) {
      const des_state& x = plant[static_cast<std::size_t>(state_to_pair[i] % plant_count)];
      des_state& s = product[i];
      s.has_origin = x.has_origin;
      s.origin = x.origin;
      s.has_timers = x.has_timers;
      s.timers = x.timers;
    }
  } catch (const std::bad_alloc&) {
    mem_error = 1;
  }
}

supcon_status supcon(const tds& plant, const tds& spec, tds& result, supcon_counts* counts) {
  if (!forcible_consistent(plant, spec)) return supcon_status::inconsistent_forcible;
  result = tds();
  try {
    state_array product;
    product_maps maps;
    if (!meet_product(plant.states, spec.states, product, maps) || mem_error) {
      mem_error = 1;
      return supcon_status::out_of_memory;
    }
    release_pair_to_state(maps);
    if (counts) {
      counts->product_states = static_cast<int64_t>(product.size());
      counts->product_transitions = count_transitions(product);
    }
    label_set used;
    for (const des_state& s : product)
      for (const des_tran& t : s.trans) used.set(t.event);
    event_list forcible;
    for (uint16_t e : plant.forcible)
      if (used.test(e)) forcible.push_back(e);

    // The fixpoint trims as it goes, and dropping states that are not
    // reachable or coreachable beforehand would not change what it keeps,
    // so no separate trim runs first.
    supcon_fixpoint(plant.states, product, forcible, maps.state_to_pair);
    if (mem_error) {
      free_states(product);
      return supcon_status::out_of_memory;
    }
    if (!plant.states.empty() && plant.states[0].has_origin)
      copy_timer_data(product, plant.states, maps.state_to_pair);
    for (des_state& s : product) s.status &= static_cast<uint16_t>(~scratch_flags());
    result.states = std::move(product);
    result.initial = 0;
    result.forcible = std::move(forcible);
  } catch (const std::bad_alloc&) {
    mem_error = 1;
    result = tds();
    return supcon_status::out_of_memory;
  }
  if (mem_error) {
    result = tds();
    return supcon_status::out_of_memory;
  }
  return supcon_status::done;
}
