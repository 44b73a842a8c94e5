// Verify: the closed loop of plant and supervisor searched on its own, its
// languages compared with the specification's and with Supcon's result.
#include "ops/verify.h"

#include <numeric>

#include "ops/supcon.h"
#include "store/invariants.h"
#include "store/progress.h"

namespace {

// The closed loop's states as records, numbered as in the flat product.
state_array records_of(const flat_graph& graph) {
  keep_map same(graph_states(graph));
  std::iota(same.begin(), same.end(), 0);
  state_array states;
  compact_to_records(graph, same, states);
  return states;
}

// The shortest of two kinds of difference, each found by its own search:
// one shown by the string to a state (`state_kind`(t) nonzero: the kind),
// one by that string and one label more (`label_kind`(t, label) nonzero);
// the form with a label wins a tie.
template <class StateKind, class LabelKind>
void shortest_difference(const flat_graph& graph, StateKind state_kind, LabelKind label_kind,
                         property_verdict& verdict) {
  event_string marked_string, closed_string;
  int32_t marked_at = -1, closed_at = -1;
  uint16_t label = 0;
  const bool marked = shortest_string(graph, any_transition{}, [&](int32_t t) { return state_kind(t) != 0; },
                                      marked_string, &marked_at);
  const bool closed = shortest_string(graph, any_transition{}, [&](int32_t t) { return label_kind(t, label) != 0; },
                                      closed_string, &closed_at);
  if (!marked && !closed) return;
  verdict.holds = false;
  if (closed && (!marked || closed_string.size() + 1 <= marked_string.size())) {
    verdict.kind = label_kind(closed_at, label);
    closed_string.push_back(label);
    verdict.events = std::move(closed_string);
  } else {
    verdict.kind = state_kind(marked_at);
    verdict.events = std::move(marked_string);
  }
}

// The lowest label of state a's list that state b's list lacks, or -1.
int missing_label(const des_tran* a, std::size_t na, const des_tran* b, std::size_t nb) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < na; ++i) {
    while (j < nb && b[j].event < a[i].event) ++j;
    if (j < nb && b[j].event == a[i].event) continue;
    return a[i].event;
  }
  return -1;
}

void check_controllable(const tds& plant, const flat_product& loop, property_verdict& verdict) {
  const std::size_t n = graph_states(loop);
  std::vector<uint8_t> is_forcible(label_space, 0);
  for (uint16_t e : plant.forcible) is_forcible[e] = 1;
  // Per state: 0 when the rule holds, else 1 + the kind, with the label.
  std::vector<uint8_t> fails(n, 0);
  std::vector<uint16_t> label(n, 0);
  for (std::size_t p = 0; p < n; ++p) {
    const std::vector<des_tran>& x = plant.states[first_component(loop.maps, static_cast<int32_t>(p))].trans;
    const des_tran* q = loop.trans.data() + loop.start[p];
    const std::size_t nq = loop.start[p + 1] - loop.start[p];
    std::size_t j = 0;
    bool tick_refused = false;
    for (std::size_t i = 0; i < x.size() && !fails[p]; ++i) {
      const uint16_t e = x[i].event;
      if (is_controllable(e)) continue;
      while (j < nq && q[j].event < e) ++j;
      if (j < nq && q[j].event == e) {
        ++j;
        continue;
      }
      if (e == tick_event) {
        tick_refused = true;
      } else {
        fails[p] = 1;
        label[p] = e;
      }
    }
    if (fails[p] || !tick_refused) continue;
    bool forced = false;
    for (std::size_t k = 0; k < nq && !forced; ++k) forced = is_forcible[q[k].event] != 0;
    if (!forced) fails[p] = 2;
  }
  int32_t at = -1;
  if (!shortest_string(loop, any_transition{}, [&](int32_t s) { return fails[s] != 0; }, verdict.events, &at))
    return;
  verdict.holds = false;
  verdict.kind = fails[at];
  verdict.event = fails[at] == 1 ? label[at] : tick_event;
}

void check_nonblocking(const flat_product& loop, property_verdict& verdict) {
  std::vector<uint8_t> coreachable(loop.marked);
  {
    reverse_graph rev;
    make_reverse_graph(loop, rev);
    reach_backward(rev, coreachable);
  }
  if (shortest_string(loop, any_transition{}, [&](int32_t s) { return coreachable[s] == 0; }, verdict.events))
    verdict.holds = false;
}

const des_tran* trans_of(const flat_graph& g, int32_t s) { return g.trans.data() + g.start[s]; }
std::size_t count_of(const flat_graph& g, int32_t s) { return g.start[s + 1] - g.start[s]; }

void check_within(const flat_product& loop, const state_array& loop_states, const tds& spec,
                  property_verdict& verdict) {
  flat_product both;
  meet_product_flat(loop_states, spec.states, both, pair_map_mode::hashed);
  release_pair_to_state(both.maps);
  shortest_difference(
      both,
      [&](int32_t t) {
        return loop.marked[first_component(both.maps, t)] && !is_marked(spec.states[second_component(both.maps, t)])
                   ? 2 : 0;
      },
      [&](int32_t t, uint16_t& label) {
        const int32_t l = first_component(both.maps, t);
        const int e = missing_label(trans_of(loop, l), count_of(loop, l), trans_of(both, t), count_of(both, t));
        if (e < 0) return 0;
        label = static_cast<uint16_t>(e);
        return 1;
      },
      verdict);
}

void check_supremal(const flat_product& loop, const state_array& loop_states, const tds& best,
                    property_verdict& verdict) {
  const bool loop_empty = graph_states(loop) == 0, best_empty = best.states.empty();
  if (loop_empty || best_empty) {
    // The empty string tells an empty behaviour from one that is not.
    if (loop_empty != best_empty) {
      verdict.holds = false;
      verdict.kind = best_empty ? 2 : 1;
    }
    return;
  }
  flat_product both;
  meet_product_flat(loop_states, best.states, both, pair_map_mode::hashed);
  release_pair_to_state(both.maps);
  flat_graph result;
  make_flat_graph(best.states, result);
  // Supcon's label first on a tie of labels: kind 1; the closed loop's: kind 2.
  shortest_difference(
      both,
      [&](int32_t t) {
        const bool in_best = result.marked[second_component(both.maps, t)] != 0;
        return loop.marked[first_component(both.maps, t)] != in_best ? (in_best ? 3 : 4) : 0;
      },
      [&](int32_t t, uint16_t& label) {
        const int32_t l = first_component(both.maps, t), r = second_component(both.maps, t);
        const int only_best =
            missing_label(trans_of(result, r), count_of(result, r), trans_of(loop, l), count_of(loop, l));
        const int only_loop =
            missing_label(trans_of(loop, l), count_of(loop, l), trans_of(result, r), count_of(result, r));
        if (only_best < 0 && only_loop < 0) return 0;
        if (only_best >= 0 && (only_loop < 0 || only_best <= only_loop)) {
          label = static_cast<uint16_t>(only_best);
          return 1;
        }
        label = static_cast<uint16_t>(only_loop);
        return 2;
      },
      verdict);
}

}  // namespace

core_status verify_supervisor(const tds& plant, const tds& supervisor, const tds* spec, verify_report& report) {
  check_tds(plant);
  check_tds(supervisor);
  if (spec) check_tds(*spec);
  const progress_operation operation("Verify");
  report = verify_report();
  report.with_spec = spec != nullptr;
  if (spec && !forcible_consistent(plant, *spec)) return core_status::inconsistent_forcible;
  flat_product loop;
  // A supervisor's closed loop is about as large as the supervisor, far
  // below the pairs a dense map would clear; so are the products below.
  meet_product_flat(plant.states, supervisor.states, loop, pair_map_mode::hashed);
  release_pair_to_state(loop.maps);
  check_controllable(plant, loop, report.controllable);
  check_nonblocking(loop, report.nonblocking);
  if (!spec) return core_status::done;
  const state_array loop_states = records_of(loop);
  check_within(loop, loop_states, *spec, report.within);
  tds best;
  supcon(plant, *spec, best);
  check_supremal(loop, loop_states, best, report.supremal);
  return core_status::done;
}
