// Supcon: controllability rule, fixpoint, trim with the pair map, timer data.
//
// The fixpoint keeps a byte per product state ("alive") and the reverse
// adjacency of the product as arrays built once (CSR: the sources of the
// transitions into state s are preds[start[s] .. start[s + 1])).
// A state whose verdict can change is one with a successor that has just
// died, so only those are judged again; after the worklist runs dry one
// backward sweep from the marked states finds the states that can no longer
// reach a mark, and their predecessors go back on the worklist. Both the rule
// and the two reachabilities only ever lose states as others die, so the
// states left form the one largest set closed under all three, whatever the
// order of the verdicts; renumbering keeps the product's order.
//
// The fixpoint reads the product through a view, either state records or a
// flat product. Supcon itself keeps the product flat, since it only reads it,
// and makes state records for the surviving states alone.
#include "ops/supcon.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <new>

namespace {

constexpr std::size_t label_space = 65536;  // every value a 16-bit label can take
using label_set = std::bitset<label_space>;

constexpr uint16_t scratch_flags = reached_flag | coreachable_flag;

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
bool rule_holds(const des_tran* plant_trans, std::size_t np, const des_tran* product_trans,
                std::size_t nq, Good good, Forcible forcible) {
  std::size_t i = 0, j = 0;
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
  for (std::size_t k = 0; k < nq; ++k)
    if (forcible(product_trans[k].event) && good(product_trans[k].target)) return true;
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
    for (des_state& s : states) s.status |= scratch_flags;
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
    s.status |= scratch_flags;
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

// The two forms a product is read in: state records, or a flat product.
struct record_view {
  const state_array& states;
  std::size_t size() const { return states.size(); }
  const des_tran* trans(std::size_t s) const { return states[s].trans.data(); }
  std::size_t count(std::size_t s) const { return states[s].trans.size(); }
  bool marked(std::size_t s) const { return is_marked(states[s]); }
};

struct flat_view {
  const flat_product& product;
  std::size_t size() const { return product.marked.size(); }
  const des_tran* trans(std::size_t s) const { return product.trans.data() + product.start[s]; }
  std::size_t count(std::size_t s) const {
    return static_cast<std::size_t>(product.start[s + 1] - product.start[s]);
  }
  bool marked(std::size_t s) const { return product.marked[s] != 0; }
};

// Sources of the transitions into each state, as CSR arrays.
struct reverse_graph {
  std::vector<uint64_t> start;  // n + 1 entries
  std::vector<int32_t> preds;
};

// Counting sort of the transitions by target. start[t] first serves as the
// fill position of target t, which leaves it at the end of t's sources, that
// is at the start of t + 1's; one shift puts every entry back.
template <class View>
void build_reverse(const View& g, reverse_graph& rev) {
  const std::size_t n = g.size();
  reserve_large(rev.start, n + 1);
  rev.start.assign(n + 1, 0);
  for (std::size_t s = 0; s < n; ++s) {
    const des_tran* t = g.trans(s);
    for (std::size_t k = 0, c = g.count(s); k < c; ++k) ++rev.start[static_cast<std::size_t>(t[k].target) + 1];
  }
  for (std::size_t i = 0; i < n; ++i) rev.start[i + 1] += rev.start[i];
  reserve_large(rev.preds, rev.start[n]);
  rev.preds.resize(rev.start[n]);
  for (std::size_t s = 0; s < n; ++s) {
    const des_tran* t = g.trans(s);
    for (std::size_t k = 0, c = g.count(s); k < c; ++k)
      rev.preds[rev.start[t[k].target]++] = static_cast<int32_t>(s);
  }
  for (std::size_t i = n; i > 0; --i) rev.start[i] = rev.start[i - 1];
  rev.start[0] = 0;
}

// Forward marking from state 0 through states with a nonzero `alive` entry;
// `alive[0]` must be set. Leaves 1 in `seen` exactly on those reached.
template <class View>
void mark_forward(const View& g, const std::vector<uint8_t>& alive, std::vector<uint8_t>& seen) {
  seen.assign(g.size(), 0);
  std::vector<int32_t> queue;
  queue.reserve(64);
  seen[0] = 1;
  queue.push_back(0);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::size_t s = static_cast<std::size_t>(queue[head]);
    const des_tran* t = g.trans(s);
    for (std::size_t k = 0, c = g.count(s); k < c; ++k) {
      const int32_t to = t[k].target;
      if (alive[to] && !seen[to]) {
        seen[to] = 1;
        queue.push_back(to);
      }
    }
  }
}

// Backward marking from the marked alive states through alive states.
template <class View>
void mark_backward(const View& g, const reverse_graph& rev, const std::vector<uint8_t>& alive,
                   std::vector<uint8_t>& seen) {
  const std::size_t n = g.size();
  seen.assign(n, 0);
  std::vector<int32_t> stack;
  for (std::size_t i = 0; i < n; ++i)
    if (alive[i] && g.marked(i)) {
      seen[i] = 1;
      stack.push_back(static_cast<int32_t>(i));
    }
  while (!stack.empty()) {
    int32_t s = stack.back();
    stack.pop_back();
    for (uint64_t k = rev.start[s]; k < rev.start[s + 1]; ++k) {
      int32_t p = rev.preds[k];
      if (alive[p] && !seen[p]) {
        seen[p] = 1;
        stack.push_back(p);
      }
    }
  }
}

// The fixpoint proper (see the top of the file). Leaves in `keep` the states
// that survive, or all zeros when state 0 does not.
template <class View>
void fixpoint_keep(const state_array& plant, const View& g, const event_list& forcible,
                   const std::vector<pair_code>& state_to_pair, std::vector<uint8_t>& keep) {
  const std::size_t n = g.size();
  const int64_t plant_count = static_cast<int64_t>(plant.size());
  label_set forcible_set;
  make_label_set(forcible, forcible_set);
  std::vector<uint8_t> alive(n, 1), queued(n, 1);
  reverse_graph rev;
  build_reverse(g, rev);

  // Every state is judged once in ascending order; a state that dies puts
  // back on the worklist those of its predecessors already judged (queued
  // reads "judgement pending", so the sweep's own future is not stacked).
  std::vector<int32_t> work;
  auto requeue_preds = [&](int32_t s) {
    for (uint64_t k = rev.start[s]; k < rev.start[s + 1]; ++k) {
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
    if (rule_holds(x.trans.data(), x.trans.size(), g.trans(p), g.count(p),
                   [&](int32_t s) { return alive[s] != 0; },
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
    mark_backward(g, rev, alive, keep);
    dropped.clear();
    for (std::size_t i = 0; i < n; ++i)
      if (alive[i] && !keep[i]) {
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
    keep.assign(n, 0);
    return;
  }
  // Dropping unreachable states cannot hurt the rest: a reachable state's
  // successors are reachable, and so are the paths from it to a mark.
  mark_forward(g, alive, keep);
}

// The kept states of a flat product as state records, renumbered in their
// old order, with the labels still used put in `used`.
void kept_records(const flat_product& product, const std::vector<uint8_t>& keep, state_array& states,
                  label_set& used) {
  const std::size_t n = keep.size();
  std::vector<int32_t> number;
  reserve_large(number, n);
  number.assign(n, -1);
  int32_t kept = 0;
  for (std::size_t j = 0; j < n; ++j)
    if (keep[j]) number[j] = kept++;
  states.resize(static_cast<std::size_t>(kept));
  std::vector<des_tran> list;
  for (std::size_t j = 0; j < n; ++j) {
    if (!keep[j]) continue;
    des_state& s = states[static_cast<std::size_t>(number[j])];
    if (product.marked[j]) s.status = marked_flag;
    list.clear();
    for (uint64_t k = product.start[j]; k < product.start[j + 1]; ++k) {
      const des_tran& t = product.trans[k];
      const int32_t to = number[t.target];
      if (to < 0) continue;
      list.push_back(des_tran{to, t.event});
      used.set(t.event);
    }
    if (!list.empty()) s.trans.assign(list.begin(), list.end());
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
      plant_state.trans.data(), plant_state.trans.size(), product_state.trans.data(),
      product_state.trans.size(),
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
  std::vector<uint8_t> all(product.size(), 1), reached, coreached;
  const record_view g{product};
  mark_forward(g, all, reached);
  reverse_graph rev;
  build_reverse(g, rev);
  mark_backward(g, rev, reached, coreached);
  return keep_states(product, coreached, state_to_pair, forcible);
}

void supcon_fixpoint(const state_array& plant, state_array& product, event_list& forcible,
                     std::vector<pair_code>& state_to_pair) {
  if (product.empty()) return;
  std::vector<uint8_t> keep;
  fixpoint_keep(plant, record_view{product}, forcible, state_to_pair, keep);
  if (!keep[0]) {
    empty_product(product, forcible, state_to_pair);
    return;
  }
  keep_states(product, keep, state_to_pair, forcible);
}

void copy_timer_data(state_array& product, const state_array& plant,
                     const std::vector<pair_code>& state_to_pair) {
  if (plant.empty()) return;
  const int64_t plant_count = static_cast<int64_t>(plant.size());
  for (std::size_t i = 0; i < product.size() && i < state_to_pair.size(); ++i) {
    const des_state& x = plant[static_cast<std::size_t>(state_to_pair[i] % plant_count)];
    des_state& s = product[i];
    s.has_origin = x.has_origin;
    s.origin = x.origin;
    s.has_timers = x.has_timers;
    s.timers = x.timers;
  }
}

supcon_status supcon(const tds& plant, const tds& spec, tds& result, supcon_counts* counts) {
  if (!forcible_consistent(plant, spec)) return supcon_status::inconsistent_forcible;
  result = tds();
  {
    // The product is only read, so it stays flat; records are made for the
    // states kept.
    flat_product product;
    meet_product_flat(plant.states, spec.states, product);
    release_pair_to_state(product.maps);
    const std::size_t n = product.marked.size();
    if (counts) {
      counts->product_states = static_cast<int64_t>(n);
      counts->product_transitions = static_cast<int64_t>(product.trans.size());
    }
    // One byte per label: plain stores, where setting bits would chain every
    // transition to the previous one through the same word.
    std::vector<uint8_t> on_product(label_space, 0);
    for (const des_tran& t : product.trans) on_product[t.event] = 1;
    event_list forcible;
    for (uint16_t e : plant.forcible)
      if (on_product[e]) forcible.push_back(e);
    label_set used;

    // The fixpoint trims as it goes, and dropping states that are not
    // reachable or coreachable beforehand would not change what it keeps,
    // so no separate trim runs first.
    std::vector<uint8_t> keep;
    if (n > 0) fixpoint_keep(plant.states, flat_view{product}, forcible, product.maps.state_to_pair, keep);
    if (n == 0 || !keep[0]) {
      event_list().swap(forcible);
    } else {
      std::vector<pair_code> kept_pairs;
      for (std::size_t j = 0; j < n; ++j)
        if (keep[j]) kept_pairs.push_back(product.maps.state_to_pair[j]);
      used.reset();
      kept_records(product, keep, result.states, used);
      free_flat_product(product);
      std::vector<uint8_t>().swap(keep);
      // The labels are cut only when states were dropped, as by any trim.
      if (result.states.size() != n) {
        std::size_t out = 0;
        for (uint16_t e : forcible)
          if (used.test(e)) forcible[out++] = e;
        forcible.resize(out);
      }
      if (!plant.states.empty() && plant.states[0].has_origin)
        copy_timer_data(result.states, plant.states, kept_pairs);
    }
    result.initial = plant.initial;  // results keep the first operand's initial word
    result.forcible = std::move(forcible);
  }
  return supcon_status::done;
}
