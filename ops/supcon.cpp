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
// The product stays flat (ops/graph.h), since Supcon only reads it, and
// state records are made for the surviving states alone.
#include "ops/supcon.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "store/progress.h"

namespace {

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

// The fixpoint proper (see the top of the file). Leaves in `keep` the states
// that survive, or all zeros when state 0 does not.
void fixpoint_keep(const state_array& plant, const flat_graph& g, const event_list& forcible,
                   const std::vector<pair_code>& state_to_pair, std::vector<uint8_t>& keep) {
  const std::size_t n = graph_states(g);
  const int64_t plant_count = static_cast<int64_t>(plant.size());
  label_set forcible_set;
  make_label_set(forcible, forcible_set);
  std::vector<uint8_t> alive(n, 1), queued(n, 1);
  reverse_graph rev;
  make_reverse_graph(g, rev);

  // Every state is judged once in ascending order; a state that dies puts
  // back on the worklist those of its predecessors already judged (queued
  // reads "judgement pending", so the sweep's own future is not stacked).
  std::vector<int32_t> work;
  // Two phases: the sweep, counted by states judged, then the removals it
  // sets off, counted as they are made (they go on counting from the sweep's).
  uint64_t judged = 0, removed = 0;
  bool sweeping = true;
  auto requeue_preds = [&](int32_t s) {
    for (uint64_t k = rev.start[s]; k < rev.start[s + 1]; ++k) {
      int32_t p = rev.source[k];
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
    const uint64_t first = g.start[static_cast<std::size_t>(p)];
    if (rule_holds(x.trans.data(), x.trans.size(), g.trans.data() + first,
                   static_cast<std::size_t>(g.start[static_cast<std::size_t>(p) + 1] - first),
                   [&](int32_t s) { return alive[s] != 0; },
                   [&](uint16_t e) { return forcible_set.test(e); }))
      return;
    alive[p] = 0;
    if (progress_due(++removed) && !sweeping) report_progress("removing bad states, %s removed", removed);
    requeue_preds(p);
  };

  for (std::size_t p = 0; p < n; ++p) {
    if (progress_due(++judged)) report_progress("judging states, %s judged", judged);
    judge(static_cast<int32_t>(p));
  }
  sweeping = false;
  std::vector<int32_t> dropped;
  for (;;) {
    while (!work.empty()) {
      int32_t p = work.back();
      work.pop_back();
      judge(p);
    }
    if (!alive[0]) break;
    keep.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) keep[i] = alive[i] & g.marked[i];
    reach_backward(rev, keep, &alive);
    dropped.clear();
    for (std::size_t i = 0; i < n; ++i)
      if (alive[i] && !keep[i]) {
        alive[i] = 0;
        if (progress_due(++removed)) report_progress("removing bad states, %s removed", removed);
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
  keep.assign(n, 0);
  keep[0] = 1;
  reach_forward(g, keep, &alive);
}

}  // namespace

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
  const progress_operation operation("Supcon");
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

    // The fixpoint trims as it goes, and dropping states that are not
    // reachable or coreachable beforehand would not change what it keeps,
    // so no separate trim runs first.
    std::vector<uint8_t> keep;
    if (n > 0) fixpoint_keep(plant.states, product, forcible, product.maps.state_to_pair, keep);
    if (n == 0 || !keep[0]) {
      event_list().swap(forcible);
    } else {
      keep_map numbers;
      int32_t kept = 0;
      make_keep_map(keep, numbers, kept);
      std::vector<uint8_t>().swap(keep);
      std::vector<pair_code>& kept_pairs = product.maps.state_to_pair;
      compact_entries(kept_pairs, numbers);
      compact_to_records(product, numbers, result.states);
      free_flat_graph(product);
      // The labels are cut only when states were dropped, as by any trim.
      if (result.states.size() != n) {
        std::fill(on_product.begin(), on_product.end(), 0);
        for (const des_state& s : result.states)
          for (const des_tran& t : s.trans) on_product[t.event] = 1;
        std::size_t out = 0;
        for (uint16_t e : forcible)
          if (on_product[e]) forcible[out++] = e;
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
