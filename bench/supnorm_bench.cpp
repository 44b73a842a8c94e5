// Timing of Supnorm on the machine-buffer family.
//
// TDS2, the plant, is the Sync of k machines (start_i = 10i+1, finish_i =
// 10i+2, idle marked); TDS1, the legal language, is the Sync of the k-1
// buffers of capacity c with selfloops on the machine events they lack
// (start_1 and finish_k); the null list holds the finish events of the first
// two machines. Each size runs in a child process of its own, so the peak
// resident size printed belongs to that computation; building the operands
// is not counted. Every intermediate of the chain is printed with its size
// and the seconds spent on it, so that a step growing faster than its input
// and output shows.
//
// Usage: supnorm_bench [k_from [k_to [c]]]   (defaults 6 10 1, even k only)

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_util.h"
#include "hier/supnorm.h"
#include "store/model.h"

namespace {

using namespace bench;

constexpr int max_steps = 12;

struct measurement {
  int64_t plant_states = 0, plant_transitions = 0;
  int64_t legal_states = 0, legal_transitions = 0;
  int step_count = 0;
  char step_names[max_steps][32] = {};
  int64_t step_states[max_steps] = {};
  int64_t step_transitions[max_steps] = {};
  double step_seconds[max_steps] = {};
  double step_cpu[max_steps] = {};
  double seconds = 0;  // wall clock of the whole chain
  double cpu = 0;
  double peak = 0;
  int ok = 0;
};

measurement run_size(int k, int capacity) {
  measurement m;
  tds plant, legal;
  if (!build_family(k, capacity, plant, legal)) return m;
  m.plant_states = static_cast<int64_t>(plant.states.size());
  m.plant_transitions = count_transitions(plant.states);
  m.legal_states = static_cast<int64_t>(legal.states.size());
  m.legal_transitions = count_transitions(legal.states);
  const event_list null_labels = {finish_label(1), finish_label(2)};
  std::vector<supnorm_step> steps;
  double cpu_begin = cpu_seconds();
  auto begin = std::chrono::steady_clock::now();
  tds result = supnorm_core(legal, plant.states, null_labels, &steps);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  m.cpu = cpu_seconds() - cpu_begin;
  m.peak = peak_mb();
  for (const supnorm_step& s : steps) {
    if (m.step_count == max_steps) break;
    std::snprintf(m.step_names[m.step_count], sizeof m.step_names[0], "%s", s.name);
    m.step_states[m.step_count] = s.states;
    m.step_transitions[m.step_count] = s.transitions;
    m.step_seconds[m.step_count] = s.seconds;
    m.step_cpu[m.step_count] = s.cpu_seconds;
    ++m.step_count;
  }
  m.ok = !result.states.empty();
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  int k_from = argc > 1 ? std::atoi(argv[1]) : 6;
  int k_to = argc > 2 ? std::atoi(argv[2]) : 10;
  int capacity = argc > 3 ? std::atoi(argv[3]) : 1;
  if (k_from < 3 || k_to < k_from || k_to > 30 || capacity < 1 || capacity > 50) {
    std::fprintf(stderr, "usage: supnorm_bench [k_from>=3 [k_to [c>=1]]]\n");
    return 2;
  }
  bool all_ok = true;
  for (int k = k_from; k <= k_to; k += 2) {
    measurement m;
    if (!run_in_child([&] { return run_size(k, capacity); }, m)) {
      std::printf("k=%d c=%d  child failed\n", k, capacity);
      all_ok = false;
      continue;
    }
    std::printf("k=%d c=%d  plant %lld states %lld transitions, legal %lld states %lld transitions\n",
                k, capacity, static_cast<long long>(m.plant_states),
                static_cast<long long>(m.plant_transitions), static_cast<long long>(m.legal_states),
                static_cast<long long>(m.legal_transitions));
    for (int i = 0; i < m.step_count; ++i)
      std::printf("  %-24s %9lld states %10lld transitions %8.3f s wall %8.3f s cpu\n",
                  m.step_names[i], static_cast<long long>(m.step_states[i]),
                  static_cast<long long>(m.step_transitions[i]), m.step_seconds[i], m.step_cpu[i]);
    std::printf("  total %.3f s wall, %.3f s cpu, peak %.1f MB  %s\n\n", m.seconds, m.cpu, m.peak,
                m.ok ? "ok" : "FAILED");
    all_ok = all_ok && m.ok;
  }
  return all_ok ? 0 : 1;
}
