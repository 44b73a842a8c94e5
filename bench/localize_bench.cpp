// Timing of Localize beside Supreduce on the Supcon results of the
// machine-buffer family of supreduce_bench.
//
// For each k the supervisor is reduced once by Supreduce (merging, result
// and lower bound) and localized once for the start event of one machine
// (both reductions of Localize: event and tick controller). Building the
// family, Supcon and the control data are not timed; each computation runs
// in a child process of its own.
//
// With "pairs" as fourth argument, both reductions of Localize are also run
// with merges decided by the wait list of pairs, timed, and their results
// compared with the ones decided on classes (slow: minutes from k = 7 on).
//
// Usage: localize_bench [k_from [k_to [machine [pairs]]]]   (defaults 6 9 2)

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bench_util.h"
#include "ops/supcon.h"
#include "reduce/localize.h"
#include "reduce/supreduce.h"
#include "store/model.h"

namespace {

using namespace bench;

struct measurement {
  int64_t supervisor = 0;
  int64_t event_states = 0;
  int64_t tick_states = 0;
  double seconds = 0;
  core_status status = core_status::empty_operand;  // until the reductions have run
  bool same = false;  // by pairs: all results agree
};

bool supervisor_of(int k, tds& plant, tds& sup) {
  tds spec;
  return build_family(k, 1, plant, spec) && supcon(plant, spec, sup) == core_status::done;
}

measurement run_supreduce(int k) {
  measurement m;
  tds plant, sup, control;
  if (!supervisor_of(k, plant, sup)) return m;
  reduction_control_data(plant.states, sup.states, nullptr, control);
  reduction_graph g_plant, g_sup;
  disabled_table disabled;
  make_disabled_table(control.states, static_cast<int32_t>(sup.states.size()), disabled);
  if (make_reduction_graph(plant.states, true, g_plant) != core_status::done ||
      make_reduction_graph(sup.states, false, g_sup) != core_status::done)
    return m;
  m.supervisor = static_cast<int64_t>(sup.states.size());
  const auto begin = std::chrono::steady_clock::now();
  reduction out;
  m.status = reduce_supervisor(g_plant, g_sup, disabled, reduce_mode::supreduce, out);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  m.event_states = out.result_states;
  return m;
}

measurement run_localize(int k, int machine_index) {
  measurement m;
  tds plant, sup, event_control, tick_control;
  if (!supervisor_of(k, plant, sup)) return m;
  const event_list events{start_label(machine_index)};
  localize_control_data(plant, sup, events, event_control, tick_control);
  m.supervisor = static_cast<int64_t>(sup.states.size());
  const auto begin = std::chrono::steady_clock::now();
  localize_outcome outcome;
  localize_controllers(plant, sup, event_control, tick_control, outcome);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  m.status = outcome.event_status != core_status::done ? outcome.event_status : outcome.tick_status;
  m.event_states = static_cast<int64_t>(outcome.event_controller.states.size());
  m.tick_states = static_cast<int64_t>(outcome.tick_controller.states.size());
  return m;
}

// Both reductions by classes and by pairs.
measurement run_pairs(int k, int machine_index) {
  measurement m;
  tds plant, sup, event_control, tick_control;
  if (!supervisor_of(k, plant, sup)) return m;
  localize_control_data(plant, sup, event_list{start_label(machine_index)}, event_control, tick_control);
  m.supervisor = static_cast<int64_t>(sup.states.size());
  reduction_graph g_plant, g_sup;
  int failure_code = 0;
  if (make_reduction_operands(plant.states, sup.states, g_plant, g_sup, failure_code) != core_status::done) return m;
  bool same = true;
  for (const tds* control : {&event_control, &tick_control}) {
    disabled_table disabled;
    make_disabled_table(control->states, g_sup.states, disabled);
    reduction by_classes, by_pairs;
    const core_status status = reduce_supervisor(g_plant, g_sup, disabled, reduce_mode::localize, by_classes);
    const auto begin = std::chrono::steady_clock::now();
    same = reduce_supervisor(g_plant, g_sup, disabled, reduce_mode::localize, by_pairs,
                             wait_membership::automatic, merge_method::pairs) == status &&
           same && same_reduction(by_classes, by_pairs);
    m.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  m.same = same;
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const int k_from = argc > 1 ? std::atoi(argv[1]) : 6;
  const int k_to = argc > 2 ? std::atoi(argv[2]) : 9;
  const int machine_index = argc > 3 ? std::atoi(argv[3]) : 2;
  const bool pairs = argc > 4 && std::strcmp(argv[4], "pairs") == 0;
  if (k_from < 2 || k_to < k_from || k_to > 20 || machine_index < 1 || machine_index > k_from) {
    std::fprintf(stderr, "usage: localize_bench [k_from>=2 [k_to [machine<=k_from]]]\n");
    return 2;
  }
  bool all_ok = true;
  std::printf("%3s %11s %12s %12s %9s %9s %7s\n", "k", "supervisor", "supreduce_s", "localize_s",
              "event_st", "tick_st", "ratio");
  for (int k = k_from; k <= k_to; ++k) {
    measurement s, l;
    if (!run_in_child([&] { return run_supreduce(k); }, s) ||
        !run_in_child([&] { return run_localize(k, machine_index); }, l)) {
      std::printf("%3d  child failed\n", k);
      all_ok = false;
      break;
    }
    std::printf("%3d %11lld %12.3f %12.3f %9lld %9lld %7.2f\n", k, static_cast<long long>(s.supervisor),
                s.seconds, l.seconds, static_cast<long long>(l.event_states),
                static_cast<long long>(l.tick_states), s.seconds > 0 ? l.seconds / s.seconds : 0.0);
    std::fflush(stdout);
    all_ok = all_ok && s.status == core_status::done && l.status == core_status::done;
    if (pairs) {
      measurement p;
      if (!run_in_child([&] { return run_pairs(k, machine_index); }, p)) {
        std::printf("%3d  child failed\n", k);
        return 1;
      }
      std::printf("    by pairs: %.3f s, results %s\n", p.seconds, p.same ? "identical" : "DIFFERENT");
      all_ok = all_ok && p.same;
    }
  }
  return all_ok ? 0 : 1;
}
