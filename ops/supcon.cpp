// Supcon: controllability rule, fixpoint, trim with the pair map, timer data.
//
// The product is never stored: a state's transitions are merged again from
// its plant and specification components whenever they are needed, and the
// transitions into it from the components' reverse lists (a pair (p1, p2)
// leads into (x1, x2) under a label when both p1 and p2 do and the pair was
// reached). What is kept per product state is its pair code, the pair map
// and one byte of verdict bits, so large products fit where their
// transitions would not. Where the pair map is dense the verdicts are kept
// by pair code, which spares a lookup per transition; else by state number
// through the hashed map.
//
// A state whose verdict can change is one with a successor that has just
// died, so only those are judged again; after the worklist runs dry one
// backward search from the marked states finds the states that can no longer
// reach a mark, and their predecessors go back on the worklist. Both the rule
// and the two reachabilities only ever lose states as others die, so the
// states left form the one largest set closed under all three, whatever the
// order of the verdicts; renumbering keeps the product's order.
#include "ops/supcon.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

#include "store/invariants.h"
#include "store/progress.h"

namespace {

// The verdict bits of a place (a pair code or a state number).
constexpr uint8_t alive_bit = 1;   // reached and not (yet) found bad
constexpr uint8_t queued_bit = 2;  // judgement pending
constexpr uint8_t seen_bit = 4;    // found by the current search

// Transition lists of an operand's states kept apart from the records
// (CSR): state s's are trans[start[s] .. start[s + 1]), sorted by label and
// then by target. In reverse lists `target` holds the source.
struct component_lists {
  std::vector<uint32_t> start;  // state count + 1 entries
  std::vector<des_tran> trans;
  const des_tran* begin(uint64_t s) const { return trans.data() + start[s]; }
  const des_tran* end(uint64_t s) const { return trans.data() + start[s + 1]; }
};

// The transitions of each state whose label passes `wanted`; forwards, or
// backwards (into each state).
template <class Wanted>
void make_component_lists(const state_array& states, bool reverse, Wanted wanted, component_lists& lists) {
  const std::size_t n = states.size();
  lists.start.assign(n + 1, 0);
  for (std::size_t s = 0; s < n; ++s)
    for (const des_tran& t : states[s].trans)
      if (wanted(t.event)) ++lists.start[(reverse ? static_cast<std::size_t>(t.target) : s) + 1];
  for (std::size_t i = 0; i < n; ++i) lists.start[i + 1] += lists.start[i];
  lists.trans.resize(lists.start[n]);
  std::vector<uint32_t> fill(lists.start.begin(), lists.start.end() - 1);
  for (std::size_t s = 0; s < n; ++s)
    for (const des_tran& t : states[s].trans) {
      if (!wanted(t.event)) continue;
      if (reverse)
        lists.trans[fill[static_cast<std::size_t>(t.target)]++] = des_tran{static_cast<int32_t>(s), t.event};
      else
        lists.trans[fill[s]++] = t;
    }
  if (reverse)
    for (std::size_t i = 0; i < n; ++i)
      std::sort(lists.trans.begin() + lists.start[i], lists.trans.begin() + lists.start[i + 1], tran_less);
}

// A label repeated at some state (transitions are sorted by label).
bool has_repeated_label(const state_array& states) {
  for (const des_state& s : states)
    for (std::size_t k = 1; k < s.trans.size(); ++k)
      if (s.trans[k].event == s.trans[k - 1].event) return true;
  return false;
}

bool met_less(const met_pair& x, const met_pair& y) {
  return x.event != y.event ? x.event < y.event : x.code < y.code;
}
bool met_equal(const met_pair& x, const met_pair& y) { return x.event == y.event && x.code == y.code; }

// The product read state by state from its components. The rule looks only
// at labels the supervisor may not refuse (even ones, tick included) unless
// tick falls short, so those transitions are kept apart, and a state's death
// can change the verdict only of states that lead into it under such a
// label or a forcible one: only those are judged again.
struct product_reader {
  const state_array& plant;
  const state_array& spec;
  const product_maps& maps;
  uint64_t n1;
  bool by_code;  // places are pair codes (dense map), else state numbers
  bool repeats;  // an operand repeats labels: pairings must be checked
  component_lists plant_even, spec_even;          // even labels only
  component_lists plant_into, spec_into;          // every transition into a state
  component_lists plant_ruled_into, spec_ruled_into;  // even or forcible labels into a state

  uint64_t places() const {
    return by_code ? static_cast<uint64_t>(maps.pair_to_state.dense.size()) : maps.state_to_pair.size();
  }
  pair_code code(uint64_t place) const {
    return by_code ? static_cast<pair_code>(place) : maps.state_to_pair[static_cast<std::size_t>(place)];
  }
  // The place of a pair code; -1 when it was not reached (by code, only an
  // unreached place's clear bits tell).
  int64_t place(pair_code c) const { return by_code ? c : find_code_state(maps, c); }
  bool marked(uint64_t place) const { return pair_marked(plant, spec, n1, code(place)); }

  // Equal pairs formed by repeated labels count once, as in the product.
  std::size_t distinct(std::vector<met_pair>& list, std::size_t count) const {
    if (!repeats) return count;
    auto first = list.begin(), last = list.begin() + static_cast<std::ptrdiff_t>(count);
    std::sort(first, last, met_less);
    return static_cast<std::size_t>(std::unique(first, last, met_equal) - first);
  }
  // The product state's transitions, their targets as codes, by ascending
  // label.
  std::size_t successors(pair_code c, std::vector<met_pair>& list) const {
    uint64_t x1, x2;
    split_code(c, n1, x1, x2);
    return distinct(list, merge_states(plant[static_cast<std::size_t>(x1)], spec[static_cast<std::size_t>(x2)], n1, list));
  }
  // Those with even labels, of the pair (x1, x2).
  std::size_t even_successors(uint64_t x1, uint64_t x2, std::vector<met_pair>& list) const {
    return distinct(list, merge_lists(plant_even.begin(x1), plant_even.end(x1), spec_even.begin(x2),
                                      spec_even.end(x2), n1, list));
  }

  // Calls `f` with the place of every live state that leads into `into`
  // under a label of `lists` (once per transition).
  template <class F>
  void each_live_predecessor(uint64_t into, const component_lists& first_into, const component_lists& second_into,
                             const std::vector<uint8_t>& status, std::vector<met_pair>& scratch, F f) const {
    const pair_code c = code(into);
    uint64_t x1, x2;
    split_code(c, n1, x1, x2);
    const des_tran* a = first_into.begin(x1);
    const des_tran* a_end = first_into.end(x1);
    const des_tran* b = second_into.begin(x2);
    const des_tran* b_end = second_into.end(x2);
    while (a != a_end && b != b_end) {
      if (a->event != b->event) {
        (a->event < b->event ? a : b)++;
        continue;
      }
      const uint16_t e = a->event;
      const des_tran* a_run = a;
      const des_tran* b_run = b;
      while (a_run != a_end && a_run->event == e) ++a_run;
      while (b_run != b_end && b_run->event == e) ++b_run;
      for (const des_tran* p = a; p != a_run; ++p)
        for (const des_tran* q = b; q != b_run; ++q) {
          const int64_t at = place(static_cast<pair_code>(n1 * static_cast<uint64_t>(q->target) +
                                                          static_cast<uint64_t>(p->target)));
          if (at < 0 || !(status[static_cast<std::size_t>(at)] & alive_bit)) continue;
          if (repeats && !leads_to(code(static_cast<uint64_t>(at)), e, c, scratch)) continue;
          f(static_cast<uint64_t>(at));
        }
      a = a_run;
      b = b_run;
    }
  }

  // With repeated labels a pair of component transitions need not be paired
  // in the product.
  bool leads_to(pair_code from, uint16_t e, pair_code to, std::vector<met_pair>& scratch) const {
    const std::size_t count = merge_components(plant, spec, n1, from, scratch);
    for (std::size_t k = 0; k < count; ++k)
      if (scratch[k].event == e && scratch[k].code == to) return true;
    return false;
  }
};

enum class verdict { good, bad, tick_short };

// The rule over the even labels, with `good(target code)` as a callable so
// that the fixpoint can use its own arrays: each even label of the plant
// state must be carried by as many product transitions into good states as
// the plant state has. A transition into a state already found bad counts
// as absent: a tick into such a state can still be preempted by forcing, and
// counting it as present would make the verdict depend on the order in
// which states are judged (and lose states a supervisor can keep). Only
// tick may fall short, which the forcible labels then decide.
template <class Good>
verdict even_rule(const des_tran* plant_trans, const des_tran* plant_end, const met_pair* product_trans,
                  std::size_t nq, Good good) {
  std::size_t j = 0;
  bool tick_short = false;
  while (plant_trans != plant_end) {
    const uint16_t e = plant_trans->event;
    std::size_t u = 0;
    while (plant_trans != plant_end && plant_trans->event == e) ++u, ++plant_trans;
    while (j < nq && product_trans[j].event < e) ++j;
    std::size_t k = 0;
    for (; j < nq && product_trans[j].event == e; ++j)
      if (good(product_trans[j].code)) ++k;
    if (k < u) {
      if (e != tick_event) return verdict::bad;
      tick_short = true;
    }
  }
  return tick_short ? verdict::tick_short : verdict::good;
}

// Depth-first spread from the places on `stack` over the live places not
// yet seen; `next(place, visit)` offers each neighbour.
template <class Next>
void spread(std::vector<uint32_t>& stack, std::vector<uint8_t>& status, Next next) {
  while (!stack.empty()) {
    const uint64_t s = stack.back();
    stack.pop_back();
    next(s, [&](uint64_t to) {
      uint8_t& bits = status[static_cast<std::size_t>(to)];
      if ((bits & (alive_bit | seen_bit)) != alive_bit) return;
      bits |= seen_bit;
      stack.push_back(static_cast<uint32_t>(to));
    });
  }
}

// The fixpoint proper (see the top of the file). Leaves the seen bit on the
// places of the states that survive, none when state 0 does not.
void fixpoint(const product_reader& product, const label_set& forcible_set, std::vector<uint8_t>& status) {
  const uint64_t places = product.places();
  std::vector<met_pair> list, scratch;
  std::vector<uint32_t> work;
  auto good = [&](pair_code c) {
    const int64_t at = product.place(c);
    return at >= 0 && (status[static_cast<std::size_t>(at)] & alive_bit) != 0;
  };
  // Two phases: the sweep, counted by states judged, then the removals it
  // sets off, counted as they are made (they go on counting from the sweep's).
  uint64_t judged = 0, removed = 0;
  bool sweeping = true;
  auto requeue_preds = [&](uint64_t s) {
    product.each_live_predecessor(s, product.plant_ruled_into, product.spec_ruled_into, status, scratch,
                                  [&](uint64_t p) {
                                    uint8_t& bits = status[static_cast<std::size_t>(p)];
                                    if (bits & queued_bit) return;
                                    bits |= queued_bit;
                                    work.push_back(static_cast<uint32_t>(p));
                                  });
  };
  // A state about to be judged: its plant state and even transitions.
  struct judged_state {
    pair_code code = 0;
    uint64_t plant_state = 0;
    std::vector<met_pair> list;
    std::size_t count = 0;
  };
  auto load = [&](uint64_t p, judged_state& j) {
    j.code = product.code(p);
    uint64_t x2;
    split_code(j.code, product.n1, j.plant_state, x2);
    j.count = product.even_successors(j.plant_state, x2, j.list);
  };
  auto holds = [&](const judged_state& j) {
    const verdict v = even_rule(product.plant_even.begin(j.plant_state), product.plant_even.end(j.plant_state),
                                j.list.data(), j.count, good);
    if (v != verdict::tick_short) return v == verdict::good;
    const std::size_t count = product.successors(j.code, list);
    for (std::size_t k = 0; k < count; ++k)
      if (forcible_set.test(list[k].event) && good(list[k].code)) return true;
    return false;
  };
  bool requeuing = true;
  auto judge_loaded = [&](uint64_t p, const judged_state& j) {
    uint8_t& bits = status[static_cast<std::size_t>(p)];
    bits &= static_cast<uint8_t>(~queued_bit);
    if (holds(j)) return;
    bits &= static_cast<uint8_t>(~alive_bit);
    if (progress_due(++removed) && !sweeping) report_progress("removing bad states, %s removed", removed);
    if (requeuing) requeue_preds(p);
  };
  judged_state current, ahead;
  auto judge = [&](uint64_t p) {
    uint8_t& bits = status[static_cast<std::size_t>(p)];
    if (!(bits & alive_bit)) {
      bits &= static_cast<uint8_t>(~queued_bit);
      return;
    }
    load(p, current);
    judge_loaded(p, current);
  };

  // Two sweeps in ascending order of place judge every state. The first
  // only judges: most states that die there die before their predecessors
  // are judged, and looking for the predecessors of each would cost more
  // than the sweep. The second judges again the states the first left, and
  // a state that dies there puts back on the worklist those of its
  // predecessors already judged (queued reads "judgement pending", so the
  // sweep's own future is not stacked); so every state whose successor died
  // after its judgement is judged again. Only the state judged can die
  // meanwhile, so the next live place is known one state ahead, and the
  // verdict bits of its successors are asked for then: they lie all over
  // the array.
  auto next_alive = [&](uint64_t p) {
    while (p < places && !(status[static_cast<std::size_t>(p)] & alive_bit)) ++p;
    return p;
  };
  auto load_ahead = [&](uint64_t p, judged_state& j) {
    load(p, j);
    if (product.by_code)
      for (std::size_t k = 0; k < j.count; ++k) __builtin_prefetch(status.data() + j.list[k].code);
  };
  for (int sweep = 0; sweep < 2; ++sweep) {
    requeuing = sweep == 1;
    if (requeuing)
      for (uint8_t& bits : status)
        if (bits & alive_bit) bits |= queued_bit;
    uint64_t p = next_alive(0);
    if (p < places) load_ahead(p, current);
    while (p < places) {
      if (progress_due(++judged)) report_progress("judging states, %s judged", judged);
      const uint64_t q = next_alive(p + 1);
      if (q < places) load_ahead(q, ahead);
      judge_loaded(p, current);
      std::swap(current, ahead);
      p = q;
    }
  }
  sweeping = false;
  std::vector<uint32_t> stack;
  auto backward = [&](uint64_t s, auto visit) {
    product.each_live_predecessor(s, product.plant_into, product.spec_into, status, scratch, visit);
  };
  for (;;) {
    while (!work.empty()) {
      const uint64_t w = work.back();
      work.pop_back();
      judge(w);
    }
    if (!(status[0] & alive_bit)) break;
    for (uint64_t m = 0; m < places; ++m) {
      uint8_t& bits = status[static_cast<std::size_t>(m)];
      if ((bits & (alive_bit | seen_bit)) != alive_bit || !product.marked(m)) continue;
      bits |= seen_bit;
      stack.push_back(static_cast<uint32_t>(m));
      spread(stack, status, backward);
    }
    bool dropped = false;
    for (uint64_t d = 0; d < places; ++d) {
      uint8_t& bits = status[static_cast<std::size_t>(d)];
      if ((bits & (alive_bit | seen_bit)) == alive_bit) {
        bits &= static_cast<uint8_t>(~alive_bit);
        if (progress_due(++removed)) report_progress("removing bad states, %s removed", removed);
        requeue_preds(d);
        dropped = true;
      }
      bits &= static_cast<uint8_t>(~seen_bit);
    }
    if (!dropped) break;
  }
  std::vector<uint32_t>().swap(work);
  if (!(status[0] & alive_bit)) return;
  // Dropping unreachable states cannot hurt the rest: a reachable state's
  // successors are reachable, and so are the paths from it to a mark.
  status[0] |= seen_bit;
  stack.push_back(0);
  spread(stack, status, [&](uint64_t s, auto visit) {
    const std::size_t count = product.successors(product.code(s), list);
    for (std::size_t k = 0; k < count; ++k) visit(static_cast<uint64_t>(product.place(list[k].code)));
  });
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

core_status supcon(const tds& plant, const tds& spec, tds& result, supcon_counts* counts,
                   pair_map_mode mode) {
  check_tds(plant);
  check_tds(spec);
  if (!forcible_consistent(plant, spec)) return core_status::inconsistent_forcible;
  const progress_operation operation("Supcon");
  result = tds();
  product_maps maps;
  product_tally tally;
  meet_product_maps(plant.states, spec.states, maps, tally, mode);
  const std::size_t n = maps.state_to_pair.size();
  if (counts) {
    counts->product_states = static_cast<int64_t>(n);
    counts->product_transitions = static_cast<int64_t>(tally.transitions);
  }
  event_list forcible;
  for (uint16_t e : plant.forcible)
    if (tally.labels[e]) forcible.push_back(e);
  std::vector<uint8_t>& on_product = tally.labels;
  result.initial = plant.initial;  // results keep the first operand's initial word
  if (n == 0) return core_status::done;

  pair_table& table = maps.pair_to_state;
  const bool by_code = !table.hashed;
  if (by_code && table.dense.size() > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
  label_set forcible_set;
  for (uint16_t e : forcible) forcible_set.set(e);
  product_reader product{plant.states, spec.states, maps, plant.states.size(), by_code,
                         has_repeated_label(plant.states) || has_repeated_label(spec.states), {}, {}, {}, {}, {}, {}};
  {
    auto even = [](uint16_t e) { return !is_controllable(e); };
    auto any = [](uint16_t) { return true; };
    auto ruled = [&](uint16_t e) { return !is_controllable(e) || forcible_set.test(e); };
    make_component_lists(plant.states, false, even, product.plant_even);
    make_component_lists(spec.states, false, even, product.spec_even);
    make_component_lists(plant.states, true, any, product.plant_into);
    make_component_lists(spec.states, true, any, product.spec_into);
    make_component_lists(plant.states, true, ruled, product.plant_ruled_into);
    make_component_lists(spec.states, true, ruled, product.spec_ruled_into);
  }
  std::vector<pair_code>& codes = maps.state_to_pair;
  std::vector<uint8_t> status;
  const uint64_t places = product.places();
  reserve_large(status, static_cast<std::size_t>(places));
  status.assign(static_cast<std::size_t>(places), 0);
  if (by_code) {
    for (std::size_t c = 0; c < places; ++c) status[c] = table.dense[c] >= 0 ? alive_bit | queued_bit : 0;
  } else {
    std::fill(status.begin(), status.end(), alive_bit | queued_bit);
  }
  // The fixpoint trims as it goes, and dropping states that are not
  // reachable or coreachable beforehand would not change what it keeps, so
  // no separate trim runs first.
  fixpoint(product, forcible_set, status);
  if (!(status[0] & seen_bit)) {
    result.forcible.clear();
    return core_status::done;
  }

  // New numbers: by code in the dense map itself, where the pairs can follow
  // their states at once; else beside the states, and the pairs follow once
  // the hashed map (which reads them) is done with.
  std::vector<int32_t> numbers;
  int32_t kept = 0;
  if (by_code) {
    for (std::size_t i = 0; i < n; ++i) {
      const pair_code c = codes[i];
      const bool keep = status[static_cast<std::size_t>(c)] & seen_bit;
      table.dense[static_cast<std::size_t>(c)] = keep ? kept : -1;
      if (keep) codes[static_cast<std::size_t>(kept++)] = c;
    }
  } else {
    reserve_large(numbers, n);
    numbers.resize(n);
    for (std::size_t i = 0; i < n; ++i) numbers[i] = status[i] & seen_bit ? kept++ : -1;
  }
  std::vector<uint8_t>().swap(status);
  auto number_of_code = [&](pair_code c) {
    return by_code ? table.dense[static_cast<std::size_t>(c)] : numbers[static_cast<std::size_t>(find_code_state(maps, c))];
  };
  resize_states(result.states, kept);
  std::vector<met_pair> met;
  std::vector<des_tran> list;
  auto make_record = [&](int32_t to, pair_code c) {
    des_state& s = result.states[static_cast<std::size_t>(to)];
    if (pair_marked(plant.states, spec.states, product.n1, c)) s.status = marked_flag;
    const std::size_t count = merge_components(plant.states, spec.states, product.n1, c, met);
    list.clear();
    for (std::size_t k = 0; k < count; ++k) {
      const int32_t target = number_of_code(met[k].code);
      if (target >= 0) list.push_back(des_tran{target, met[k].event});
    }
    // As in the product: only repeated labels leave targets out of order.
    auto not_ascending = [](const des_tran& x, const des_tran& y) { return !tran_less(x, y); };
    if (std::adjacent_find(list.begin(), list.end(), not_ascending) != list.end()) {
      std::sort(list.begin(), list.end(), tran_less);
      list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    if (!list.empty()) s.trans.assign(list.begin(), list.end());
  };
  if (by_code) {
    for (int32_t to = 0; to < kept; ++to) make_record(to, codes[static_cast<std::size_t>(to)]);
  } else {
    for (std::size_t i = 0; i < n; ++i)
      if (numbers[i] >= 0) make_record(numbers[i], codes[i]);
    for (std::size_t i = 0; i < n; ++i)
      if (numbers[i] >= 0) codes[static_cast<std::size_t>(numbers[i])] = codes[i];
  }
  std::vector<int32_t>().swap(numbers);
  release_pair_to_state(maps);
  codes.resize(static_cast<std::size_t>(kept));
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
  if (!plant.states.empty() && plant.states[0].has_origin) copy_timer_data(result.states, plant.states, codes);
  result.forcible = std::move(forcible);
  check_tds(result);
  return core_status::done;
}
