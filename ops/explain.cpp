// Explanations of Supcon's removals, of conflicts and of uncontrollable
// control data, with shortest strings found breadth-first.
//
// Supcon's explanation runs the fixpoint once more with a record per state:
// the rule that removed it, the label it failed on, whether that label is
// refused outright there (a first removal, not one passed on from a state
// removed before), and the moment of its removal. The moments order the
// removals, so a chain of "removed because its successor was" always ends at
// a first removal.
#include "ops/explain.h"

#include <algorithm>

#include "ops/condat.h"
#include "ops/reach.h"
#include "store/invariants.h"
#include "store/progress.h"

std::string string_text(const event_string& events, std::size_t width) {
  std::string text;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(events[i]);
  }
  if (width == 0 || text.size() <= width) return text;
  // Whole labels only, with room for the mark of the cut.
  std::string cut;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::string label = std::to_string(events[i]);
    if (cut.size() + (i > 0 ? 1 : 0) + label.size() + 4 > width) break;
    if (i > 0) cut += ' ';
    cut += label;
  }
  return cut + (cut.empty() ? "..." : " ...");
}

namespace {

struct verdict {
  bool holds = true;
  removal_rule rule = removal_rule::kept;
  uint16_t event = 0;
  bool first = false;  // the label is refused outright, not lost with a removed target
};

// The controllability rule of Supcon, telling which label fails and whether
// the product lacks it outright. A label refused outright is preferred as
// the reason (an uncontrollable one before tick), so that every chain of
// removals passed on ends at a state that refuses something outright.
template <class Good, class Forcible>
verdict judge(const des_tran* plant_trans, std::size_t np, const des_tran* product_trans, std::size_t nq,
              Good good, Forcible forcible) {
  std::size_t i = 0, j = 0;
  bool tick_short = false, tick_refused = false;
  verdict found;
  while (i < np) {
    const uint16_t e = plant_trans[i].event;
    std::size_t u = 0;
    while (i < np && plant_trans[i].event == e) ++u, ++i;
    if (is_controllable(e)) continue;
    while (j < nq && product_trans[j].event < e) ++j;
    std::size_t k = 0, all = 0;
    for (; j < nq && product_trans[j].event == e; ++j, ++all)
      if (good(product_trans[j].target)) ++k;
    if (k >= u) continue;
    if (e == tick_event) {
      tick_short = true;
      tick_refused = all < u;
    } else if (all < u) {
      return verdict{false, removal_rule::uncontrollable, e, true};
    } else if (found.holds) {
      found = verdict{false, removal_rule::uncontrollable, e, false};
    }
  }
  if (!tick_short) return found;
  for (std::size_t k = 0; k < nq; ++k)
    if (forcible(product_trans[k].event) && good(product_trans[k].target)) return found;
  if (!found.holds && !tick_refused) return found;
  return verdict{false, removal_rule::tick, tick_event, tick_refused};
}

// Full breadth-first search from state 0: the states in the order found,
// with the state and label each was found from.
bool has_label(const std::vector<des_tran>& trans, uint16_t event) {
  for (const des_tran& t : trans)
    if (t.event == event) return true;
  return false;
}

struct search_tree {
  std::vector<int32_t> order, parent;
  std::vector<uint16_t> via;
};

void search_all(const flat_graph& graph, search_tree& tree) {
  const std::size_t n = graph_states(graph);
  tree.order.clear();
  tree.parent.assign(n, -1);
  tree.via.assign(n, 0);
  if (n == 0) return;
  tree.order.reserve(n);
  std::vector<uint8_t> seen(n, 0);
  seen[0] = 1;
  tree.order.push_back(0);
  for (std::size_t head = 0; head < tree.order.size(); ++head) {
    const int32_t p = tree.order[head];
    for (uint64_t k = graph.start[p]; k < graph.start[p + 1]; ++k) {
      const des_tran& t = graph.trans[k];
      if (seen[t.target]) continue;
      seen[t.target] = 1;
      tree.parent[t.target] = p;
      tree.via[t.target] = t.event;
      tree.order.push_back(t.target);
    }
  }
}

event_string path_to(const search_tree& tree, int32_t state) {
  event_string events;
  for (int32_t s = state; s != 0; s = tree.parent[s]) events.push_back(tree.via[s]);
  std::reverse(events.begin(), events.end());
  return events;
}

}  // namespace

supcon_explanation explain_supcon(const tds& plant, const tds& spec) {
  check_tds(plant);
  check_tds(spec);
  const progress_operation operation("Explanation");
  supcon_explanation out;
  flat_product product;
  meet_product_flat(plant.states, spec.states, product);
  release_pair_to_state(product.maps);
  const std::size_t n = graph_states(product);
  out.product_states = static_cast<int64_t>(n);
  if (n == 0) {
    out.empty = true;
    return out;
  }
  std::vector<uint8_t> is_forcible(label_space, 0);
  for (uint16_t e : plant.forcible) is_forcible[e] = 1;
  const int64_t plant_count = static_cast<int64_t>(plant.states.size());
  const std::vector<pair_code>& pairs = product.maps.state_to_pair;

  // phase[p]: 0 while kept; 2r + 1 when removed by the rule in round r,
  // 2r + 2 when removed as blocking then.
  std::vector<uint8_t> alive(n, 1), rule(n, 0), first(n, 0);
  std::vector<uint16_t> failed_on(n, 0);
  std::vector<uint32_t> phase(n, 0);
  std::vector<int32_t> removed_now;
  uint64_t judged = 0;
  auto verdict_of = [&](int32_t p) {
    if (progress_due(++judged)) report_progress("judging states, %s judged", judged);
    const des_state& x = plant.states[static_cast<std::size_t>(pairs[p] % plant_count)];
    const uint64_t begin = product.start[p];
    return judge(x.trans.data(), x.trans.size(), product.trans.data() + begin,
                 static_cast<std::size_t>(product.start[p + 1] - begin), [&](int32_t s) { return alive[s] != 0; },
                 [&](uint16_t e) { return is_forcible[e] != 0; });
  };

  // Both fixpoints first try sweeps against the numbering: a removal or a
  // mark mostly passes to states numbered lower (the product is numbered
  // breadth-first), so a few sweeps settle them, without the memory and
  // the time of the reverse graph. Only a product that does not settle so
  // gets the reverse graph, and the worklist and backward search on it.
  constexpr int sweeps_tried = 16;
  reverse_graph rev;
  bool have_rev = false;
  auto reverse = [&]() -> const reverse_graph& {
    if (!have_rev) make_reverse_graph(product, rev);
    have_rev = true;
    return rev;
  };
  // The rule to its largest set among the states alive; removed_now gets
  // the states it removed.
  auto rule_fixpoint = [&] {
    removed_now.clear();
    bool changed = true;
    for (int sweep = 0; changed && sweep < sweeps_tried; ++sweep) {
      changed = false;
      for (std::size_t q = n; q-- > 0;) {
        const int32_t p = static_cast<int32_t>(q);
        if (!alive[p] || verdict_of(p).holds) continue;
        alive[p] = 0;
        removed_now.push_back(p);
        changed = true;
      }
    }
    if (!changed) return;
    const reverse_graph& back = reverse();
    std::vector<uint8_t> queued(alive);
    std::vector<int32_t> work;
    for (std::size_t p = 0; p < n; ++p)
      if (alive[p]) work.push_back(static_cast<int32_t>(p));
    while (!work.empty()) {
      const int32_t p = work.back();
      work.pop_back();
      queued[p] = 0;
      if (!alive[p] || verdict_of(p).holds) continue;
      alive[p] = 0;
      removed_now.push_back(p);
      for (uint64_t k = back.start[p]; k < back.start[p + 1]; ++k) {
        const int32_t s = back.source[k];
        if (alive[s] && !queued[s]) queued[s] = 1, work.push_back(s);
      }
    }
  };
  // `keep` grows to the alive states that can reach an alive mark.
  std::vector<uint8_t> keep;
  auto coreachable = [&] {
    keep.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) keep[i] = alive[i] & product.marked[i];
    bool changed = true;
    for (int sweep = 0; changed && sweep < sweeps_tried; ++sweep) {
      changed = false;
      for (std::size_t q = n; q-- > 0;) {
        if (keep[q] || !alive[q]) continue;
        for (uint64_t k = product.start[q]; k < product.start[q + 1]; ++k)
          if (keep[product.trans[k].target]) {
            keep[q] = 1;
            changed = true;
            break;
          }
      }
    }
    if (changed) reach_backward(reverse(), keep, &alive);
  };

  for (uint32_t round = 0;; ++round) {
    // The rule alone, to its largest set; each state it removed is then
    // judged against that set, so its reason does not depend on the order.
    rule_fixpoint();
    for (int32_t p : removed_now) {
      const verdict v = verdict_of(p);
      phase[p] = 2 * round + 1;
      rule[p] = static_cast<uint8_t>(v.rule);
      failed_on[p] = v.event;
      first[p] = v.first;
    }
    if (!alive[0]) break;
    coreachable();
    removed_now.clear();
    for (std::size_t i = 0; i < n; ++i)
      if (alive[i] && !keep[i]) {
        alive[i] = 0;
        phase[i] = 2 * round + 2;
        rule[i] = static_cast<uint8_t>(removal_rule::blocking);
        first[i] = 1;
        removed_now.push_back(static_cast<int32_t>(i));
      }
    if (removed_now.empty() || !alive[0]) break;
  }
  rev = reverse_graph();

  // What is left but no longer reachable from the initial state falls with it.
  keep.assign(n, 0);
  if (alive[0]) {
    keep[0] = 1;
    reach_forward(product, keep, &alive);
  }
  for (std::size_t i = 0; i < n; ++i)
    if (alive[i] && !keep[i]) rule[i] = static_cast<uint8_t>(removal_rule::unreachable);
    else if (keep[i]) ++out.kept;

  search_tree tree;
  search_all(product, tree);
  for (int32_t s : tree.order) {
    rule_witness& w = out.rules[rule[s]];
    if (w.removed++ == 0) {
      w.found = true;
      w.events = path_to(tree, s);
      w.event = failed_on[s];
    }
  }
  out.rules[0] = rule_witness{out.kept, false, {}, 0};
  tree = search_tree();

  if (!alive[0]) {
    out.empty = true;
    // From the initial state, in the phase that removed it, along labels a
    // supervisor could not refuse there into states that phase or an
    // earlier one removed, to a first removal: a label refused outright, or
    // a state removed earlier.
    const uint32_t at = phase[0];
    auto outside = [&](int32_t s) { return !alive[s] && phase[s] <= at; };
    auto root = [&](int32_t s) { return phase[s] < at || first[s] != 0; };
    auto forced = [&](int32_t p, const des_tran& t) {
      if (root(p) || is_controllable(t.event) || !outside(t.target)) return false;
      if (t.event != tick_event) return true;
      for (uint64_t k = product.start[p]; k < product.start[p + 1]; ++k) {
        const des_tran& f = product.trans[k];
        if (is_forcible[f.event] && !outside(f.target)) return false;
      }
      return true;
    };
    int32_t found = -1;
    shortest_string(product, forced, root, out.first_string, &found);
    if (found >= 0) {
      out.first_rule = static_cast<removal_rule>(rule[found]);
      out.first_event = failed_on[found];
    }
  }
  return out;
}

bool conflict_string(const state_array& first, const state_array& second, event_string& events) {
  check_model(first);
  check_model(second);
  events.clear();
  flat_product product;
  meet_product_flat(first, second, product);
  release_pair_to_state(product.maps);
  const std::size_t n = graph_states(product);
  if (n == 0) return false;
  std::vector<uint8_t> coreachable(product.marked);
  {
    reverse_graph rev;
    make_reverse_graph(product, rev);
    reach_backward(rev, coreachable);
  }
  return shortest_string(product, any_transition{}, [&](int32_t s) { return coreachable[s] == 0; }, events);
}

bool condat_culprit_of(const state_array& plant, const state_array& supervisor, const event_list& forcible,
                       condat_culprit& culprit) {
  check_model(plant);
  check_model(supervisor);
  check_events(forcible);
  flat_product product;
  meet_product_flat(plant, supervisor, product);
  release_pair_to_state(product.maps);
  const state_array control = control_data(plant, supervisor, product, forcible);
  for (std::size_t s = 0; s < control.size(); ++s) {
    const des_state& record = control[s];
    const std::size_t disabled = record.trans.size() - static_cast<std::size_t>(vocal_field(record));
    bool fails = false;
    for (std::size_t k = 0; k < disabled && !fails; ++k) {
      const uint16_t e = record.trans[k].event;
      if (e != tick_event && !is_controllable(e)) {
        culprit.event = e;
        fails = true;
      }
    }
    if (!fails && disabled > 0 && record.trans[0].event == tick_event && vocal_field(record) == 0) {
      culprit.event = tick_event;
      fails = true;
    }
    if (!fails) continue;
    culprit.state = static_cast<int32_t>(s);
    const uint16_t e = culprit.event;
    auto refused_here = [&](int32_t i) {
      if (second_component(product.maps, i) != culprit.state) return false;
      if (!has_label(plant[first_component(product.maps, i)].trans, e)) return false;
      for (uint64_t k = product.start[i]; k < product.start[i + 1]; ++k)
        if (product.trans[k].event == e) return false;
      return true;
    };
    shortest_string(product, any_transition{}, refused_here, culprit.events);
    return true;
  }
  return false;
}

namespace {

forcible_clash clash_of(const state_array& first, event_list first_forcible, const state_array& second,
                        event_list second_forcible) {
  event_list only_first, only_second;
  event_difference(used_events(first), used_events(second), only_first, only_second);
  event_remove(first_forcible, only_first);
  event_remove(second_forcible, only_second);
  forcible_clash clash;
  event_difference(first_forcible, second_forcible, clash.first_only, clash.second_only);
  return clash;
}

}  // namespace

forcible_clash forcible_differences(const tds& first, const tds& second) {
  return clash_of(first.states, first.forcible, second.states, second.forcible);
}

forcible_clash forcible_differences(const ads& first, const ads& second) {
  return clash_of(first.states, forcible_labels(first.bounds), second.states, forcible_labels(second.bounds));
}
