// Timing of Complement, Selfloop and Mutex on large products.
//
//   complement  complement_des and the cut to the reachable part, on the meet
//               of plant and specification of the machine-buffer family
//               (k = 10, c = 1: 524,288 states)
//   selfloop    selfloop_events of three new labels on the same product
//   mutex       Sync of two lines of k machines with disjoint labels (2^2k
//               states, 1,048,576 for k = 10), the exclusion of `pairs`
//               random state pairs and the cut to the reachable part
//
// Usage: label_ops_bench [k [pairs...]]   (defaults 10, then 10 and 10000)
// Each measurement runs in a child process of its own, so that the peak
// resident size printed belongs to that one computation; the time is that of
// the operation alone, the operands being built before the clock starts.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/bench_util.h"
#include "ops/mutex.h"
#include "ops/products.h"
#include "ops/reach.h"
#include "ops/selfloop.h"
#include "store/model.h"

namespace {

using namespace bench;

struct measurement {
  int64_t operand_states = 0;
  int64_t states = 0;  // result
  int64_t transitions = 0;
  int64_t excluded = 0;  // mutex: product states met by the pairs
  int64_t removed = 0;   // mutex: states removed by the exclusion
  double seconds = 0;      // wall clock
  double cpu = 0;          // user + system time of the operation
  double product_seconds = 0;  // mutex: the Sync before the exclusion
  double peak = 0;
  int ok = 0;
};

using clock_type = std::chrono::steady_clock;

// Wall clock and processor time from one starting point.
struct stopwatch {
  clock_type::time_point wall = clock_type::now();
  double cpu = cpu_seconds();
};

double since(clock_type::time_point begin) {
  return std::chrono::duration<double>(clock_type::now() - begin).count();
}

void finish(measurement& m, const state_array& states, const stopwatch& begin) {
  m.seconds = since(begin.wall);
  m.cpu = cpu_seconds() - begin.cpu;
  m.states = static_cast<int64_t>(states.size());
  m.transitions = count_transitions(states);
  m.peak = peak_mb();
}

bool family_product(int k, tds& product) {
  tds plant, spec;
  product_maps maps;
  if (!build_family(k, 1, plant, spec)) return false;
  meet_product(plant.states, spec.states, product.states, maps);
  return true;
}

measurement run_complement(int k) {
  measurement m;
  tds product;
  if (!family_product(k, product)) return m;
  m.operand_states = static_cast<int64_t>(product.states.size());
  const int64_t operand_transitions = count_transitions(product.states);
  stopwatch begin;
  complement_des(product.states, event_list{997});
  reach_tds(product.states, product.forcible);
  finish(m, product.states, begin);
  // Every state lacks 997 at least, so the dump state is added, with a
  // selfloop on each of the 2k labels and 997.
  event_list labels = used_events(product.states);
  // The product is deterministic, so the complement has one transition per
  // state and label.
  m.ok = m.states == m.operand_states + 1 && labels.size() == static_cast<std::size_t>(2 * k + 1) &&
         m.transitions == m.states * (2 * k + 1) && operand_transitions < m.transitions;
  return m;
}

measurement run_selfloop(int k) {
  measurement m;
  tds product;
  if (!family_product(k, product)) return m;
  m.operand_states = static_cast<int64_t>(product.states.size());
  const int64_t operand_transitions = count_transitions(product.states);
  stopwatch begin;
  event_union(product.forcible, event_list{995});
  selfloop_events(product.states, event_list{993, 995, 996});
  finish(m, product.states, begin);
  m.ok = m.transitions == operand_transitions + 3 * m.operand_states;
  return m;
}

tds machine_line(int first, int k) {
  std::vector<tds> machines;
  for (int i = first; i < first + k; ++i) machines.push_back(machine(i));
  tds line;
  sync_all(std::move(machines), line);
  return line;
}

measurement run_mutex(int k, int pairs) {
  measurement m;
  tds first = machine_line(1, k), second = machine_line(k + 1, k);
  std::mt19937 random(1);
  pair_list excluded;
  const uint32_t n1 = static_cast<uint32_t>(first.states.size());
  const uint32_t n2 = static_cast<uint32_t>(second.states.size());
  // Pairs off state 0 of either operand: (0, 0) would empty the result at once.
  while (static_cast<int64_t>(excluded.size()) < pairs)
    insert_pair(excluded, static_cast<int32_t>(1 + random() % (n1 - 1)),
                static_cast<int32_t>(1 + random() % (n2 - 1)));
  stopwatch begin;
  tds product;
  product_maps maps;
  sync_product(first, second, product, maps);
  m.product_seconds = cpu_seconds() - begin.cpu;
  m.operand_states = static_cast<int64_t>(product.states.size());
  begin = stopwatch();
  mutex_counts counts = mutex_exclude(product.states, product.forcible, maps, excluded);
  reach_tds(product.states, product.forcible);
  finish(m, product.states, begin);
  m.excluded = counts.excluded;
  m.removed = counts.removed;
  m.ok = counts.excluded == pairs && m.states <= m.operand_states - counts.removed;
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const int k = argc > 1 ? std::atoi(argv[1]) : 10;
  std::vector<int> pair_counts;
  for (int a = 2; a < argc; ++a) pair_counts.push_back(std::atoi(argv[a]));
  if (pair_counts.empty()) pair_counts = {10, 10000};
  if (k < 2 || k > 10) {
    std::fprintf(stderr, "usage: label_ops_bench [k in 2..10 [pairs...]]\n");
    return 2;
  }
  bool all_ok = true;
  std::printf("%-10s %3s %7s %9s %9s %11s %9s %9s %8s %8s %8s %s\n", "operation", "k", "pairs",
              "operand", "states", "transitions", "excluded", "removed", "wall_s", "cpu_s", "peak_MB",
              "check");
  auto show = [&](const char* name, int pairs, bool ran, const measurement& m) {
    if (!ran) {
      std::printf("%-10s %3d  child failed\n", name, k);
      all_ok = false;
      return;
    }
    std::printf("%-10s %3d %7d %9lld %9lld %11lld %9lld %9lld %8.3f %8.3f %8.1f %s", name, k, pairs,
                static_cast<long long>(m.operand_states), static_cast<long long>(m.states),
                static_cast<long long>(m.transitions), static_cast<long long>(m.excluded),
                static_cast<long long>(m.removed), m.seconds, m.cpu, m.peak, m.ok ? "ok" : "MISMATCH");
    if (m.product_seconds > 0) std::printf("  (Sync before it: %.3f cpu_s)", m.product_seconds);
    std::printf("\n");
    std::fflush(stdout);
    all_ok = all_ok && m.ok;
  };
  measurement m;
  show("complement", 0, run_in_child([&] { return run_complement(k); }, m), m);
  show("selfloop", 0, run_in_child([&] { return run_selfloop(k); }, m), m);
  for (int pairs : pair_counts)
    show("mutex", pairs, run_in_child([&] { return run_mutex(k, pairs); }, m), m);
  return all_ok ? 0 : 1;
}
