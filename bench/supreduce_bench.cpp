// Timing of Supreduce on the Supcon results of a scalable plant family.
//
// The family is that of supcon_bench: k machines in a line with buffers of
// capacity c between them (start_i = 10i+1, finish_i = 10i+2). Supcon keeps
// 2 (2c+1)^(k-1) states of the product: with c = 1, 162, 486, 1458, 4374,
// 13122, 39366 and 118098 supervisor states for k = 5 to 11. Building the
// family, Supcon and the control data are not timed; the reduction (merging,
// result and lower bound) is, in a child process of its own so that the peak
// resident size printed is that of one reduction (the building of the family
// included). With `pairs` the reduction is also run with merges decided pair
// by pair, timed, and its result compared; with budget=MB the lower bound
// keeps at most that many megabytes of its table (the rest computed when
// needed) instead of its automatic budget.
//
// Usage: supreduce_bench [k_from [k_to [c]]] [pairs] [budget=MB]   (defaults 5 11 1)

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ops/products.h"
#include "ops/supcon.h"
#include "reduce/supreduce.h"
#include "bench/bench_util.h"
#include "store/model.h"

namespace {

using namespace bench;

struct measurement {
  int64_t supervisor = 0;
  int64_t result = 0;
  long slb = 0;
  double ratio = 0;
  double seconds = 0;
  double cpu = 0;
  double peak = 0;
  core_status status = core_status::empty_operand;  // until the reduction has run
  double pairs_seconds = 0;
  int same = -1;  // by pairs: 1 when the result is the same
};

measurement run(int k, int capacity, bool pairs, std::size_t budget) {
  measurement m;
  tds plant, spec, sup, control;
  if (!build_family(k, capacity, plant, spec)) return m;
  if (supcon(plant, spec, sup) != core_status::done) return m;
  reduction_control_data(plant.states, sup.states, nullptr, control);
  reduction_graph g_plant, g_sup;
  disabled_table disabled;
  make_disabled_table(control.states, static_cast<int32_t>(sup.states.size()), disabled);
  if (make_reduction_graph(plant.states, true, g_plant) != core_status::done ||
      make_reduction_graph(sup.states, false, g_sup) != core_status::done)
    return m;
  m.supervisor = static_cast<int64_t>(sup.states.size());
  double cpu_begin = cpu_seconds();
  auto begin = std::chrono::steady_clock::now();
  reduction out;
  m.status = reduce_supervisor(g_plant, g_sup, disabled, reduce_mode::supreduce, out, wait_membership::automatic,
                               merge_method::automatic, budget);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  m.cpu = cpu_seconds() - cpu_begin;
  m.peak = peak_mb();

  m.result = out.result_states;
  m.slb = out.slb;
  m.ratio = out.ratio;
  if (pairs) {
    reduction by_pairs;
    begin = std::chrono::steady_clock::now();
    const core_status status = reduce_supervisor(g_plant, g_sup, disabled, reduce_mode::supreduce, by_pairs,
                                                 wait_membership::automatic, merge_method::pairs);
    m.pairs_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    m.same = status == m.status && same_reduction(out, by_pairs) ? 1 : 0;
  }
  return m;
}

bool run_in_child(int k, int capacity, bool pairs, std::size_t budget, measurement& m) {
  return bench::run_in_child([&] { return run(k, capacity, pairs, budget); }, m);
}

}  // namespace

int main(int argc, char** argv) {
  int numbers[3] = {5, 11, 1};  // k_from, k_to, c
  int given = 0;
  bool pairs = false, usage = false;
  std::size_t budget = automatic_lower_bound_budget;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "pairs") == 0) pairs = true;
    else if (std::strncmp(argv[a], "budget=", 7) == 0) budget = std::strtoull(argv[a] + 7, nullptr, 10) << 20;
    else if (given < 3) numbers[given++] = std::atoi(argv[a]);
    else usage = true;
  }
  const int k_from = numbers[0], k_to = numbers[1], capacity = numbers[2];
  if (usage || k_from < 2 || k_to < k_from || k_to > 20 || capacity < 1 || capacity > 50) {
    std::fprintf(stderr, "usage: supreduce_bench [k_from>=2 [k_to [c>=1]]] [pairs] [budget=MB]\n");
    return 2;
  }
  if (budget == automatic_lower_bound_budget)
    std::printf("lower bound budget automatic (2048 MB, or a quarter of free memory if more)\n");
  else
    std::printf("lower bound budget %zu MB\n", budget >> 20);
  bool all_ok = true;
  std::printf("%3s %3s %11s %8s %5s %10s %8s %8s %8s %s\n", "k", "c", "supervisor", "result", "slb",
              "ratio", "wall_s", "cpu_s", "peak_MB", "code");
  for (int k = k_from; k <= k_to; ++k) {
    measurement m;
    if (!run_in_child(k, capacity, pairs, budget, m)) {
      std::printf("%3d %3d  child failed\n", k, capacity);
      all_ok = false;
      break;
    }
    std::printf("%3d %3d %11lld %8lld %5ld %10.6f %8.3f %8.3f %8.1f %d\n", k, capacity,
                static_cast<long long>(m.supervisor), static_cast<long long>(m.result), m.slb,
                m.ratio, m.seconds, m.cpu, m.peak, static_cast<int>(m.status));
    if (pairs) std::printf("    by pairs: %.3f s, %s\n", m.pairs_seconds, m.same == 1 ? "same result" : "DIFFERENT");
    std::fflush(stdout);
    all_ok = all_ok && m.status == core_status::done && m.same != 0;
  }
  return all_ok ? 0 : 1;
}
