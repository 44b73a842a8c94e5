// Timing of minimize_states and of the projection on the machine-buffer family.
//
// The family is that of supcon_bench: k machines in a line (start_i = 10i+1,
// finish_i = 10i+2, idle marked) and k-1 buffers of capacity c. The cases:
//   supervisor  Supcon of the plant under the buffer specification
//   product     the meet of plant and specification: 2^k (c+1)^(k-1) states
//   doubled     the product with every state twice, each transition led to
//               one of the two copies of its target: the copies merge pairwise
//   subsets     subset_project of the product erasing the finish labels of
//               every other machine (each subset a set of product states)
//   project     project_events of the product with the same null list
// Each case is minimized (or projected) once in a child process of its own,
// so that the peak resident size printed belongs to that computation alone;
// the time to build the operand is not counted.
//
// Usage: minstate_bench [k [c [case]]]   (defaults 10 1, all cases)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hier/project.h"
#include "ops/minstate.h"
#include "ops/products.h"
#include "ops/reach.h"
#include "ops/supcon.h"
#include "bench/bench_util.h"
#include "store/model.h"

namespace {

using namespace bench;

// State s and state s + n are both copies of old state s; which copy of its
// target a transition leads to follows a fixed pattern.
void double_states(state_array& states) {
  const int32_t n = static_cast<int32_t>(states.size());
  states.resize(2 * static_cast<std::size_t>(n));
  for (int32_t s = 0; s < n; ++s) {
    states[s + n].status = states[s].status;
    for (int copy = 1; copy >= 0; --copy) {  // copy 0 last: it rewrites the original
      std::vector<des_tran>& trans = states[s + copy * n].trans;
      trans = states[s].trans;
      for (des_tran& t : trans)
        if (((s * 7 + copy * 3 + t.event + t.target) >> 1) & 1) t.target += n;
      std::sort(trans.begin(), trans.end(), tran_less);
    }
  }
}

enum bench_case { supervisor_case, product_case, doubled_case, subsets_case, project_case, case_count };
const char* const case_names[case_count] = {"supervisor", "product", "doubled", "subsets", "project"};

struct measurement {
  int64_t states = 0;       // operand
  int64_t transitions = 0;
  int64_t labels = 0;
  int64_t result_states = 0;
  int64_t result_transitions = 0;
  double seconds = 0;  // wall clock
  double cpu = 0;      // user + system time of the process
  double peak = 0;
  int ok = 0;
};

measurement run_case(int k, int capacity, bench_case which) {
  measurement m;
  tds plant, spec, operand;
  if (!build_family(k, capacity, plant, spec)) return m;
  if (which == supervisor_case) {
    if (supcon(plant, spec, operand) != core_status::done) return m;
  } else if (which == doubled_case) {
    product_maps maps;
    meet_product(plant.states, spec.states, operand.states, maps);
    double_states(operand.states);
  } else {
    product_maps maps;
    meet_product(plant.states, spec.states, operand.states, maps);
  }
  free_states(plant.states);
  free_states(spec.states);
  m.states = static_cast<int64_t>(operand.states.size());
  m.transitions = count_transitions(operand.states);
  m.labels = static_cast<int64_t>(used_events(operand.states).size());
  event_list null_labels;
  for (int i = 1; i <= k; i += 2) null_labels.push_back(finish_label(i));

  double cpu_begin = cpu_seconds();
  auto begin = std::chrono::steady_clock::now();
  const bool done = true;
  if (which == subsets_case)
    subset_project(operand.states, null_labels);
  else if (which == project_case)
    project_events(null_labels, operand.states, operand.forcible);
  else
    minimize_states(operand.states);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  m.cpu = cpu_seconds() - cpu_begin;
  m.peak = peak_mb();
  m.result_states = static_cast<int64_t>(operand.states.size());
  m.result_transitions = count_transitions(operand.states);
  m.ok = done;
  return m;
}

// Runs one case in a child and reads its measurement back through a pipe.
bool run_in_child(int k, int capacity, bench_case which, measurement& m) {
  return bench::run_in_child([&] { return run_case(k, capacity, which); }, m);
}

}  // namespace

int main(int argc, char** argv) {
  int k = argc > 1 ? std::atoi(argv[1]) : 10;
  int capacity = argc > 2 ? std::atoi(argv[2]) : 1;
  int only = -1;
  if (argc > 3) {
    for (int c = 0; c < case_count; ++c)
      if (std::strncmp(argv[3], case_names[c], std::strlen(argv[3])) == 0) only = c;
    if (only < 0) {
      std::fprintf(stderr, "unknown case %s\n", argv[3]);
      return 2;
    }
  }
  if (k < 2 || k > 40 || capacity < 1 || capacity > 50) {
    std::fprintf(stderr,
                 "usage: minstate_bench [k>=2 [c>=1 [supervisor|product|doubled|subsets|project]]]\n");
    return 2;
  }
  bool all_ok = true;
  std::printf("%-11s %3s %3s %9s %11s %6s %9s %11s %8s %8s %8s %s\n", "case", "k", "c", "states",
              "transitions", "labels", "result", "result_tr", "wall_s", "cpu_s", "peak_MB", "check");
  for (int c = 0; c < case_count; ++c) {
    if (only >= 0 && c != only) continue;
    measurement m;
    if (!run_in_child(k, capacity, static_cast<bench_case>(c), m)) {
      std::printf("%-11s %3d %3d  child failed\n", case_names[c], k, capacity);
      all_ok = false;
      continue;
    }
    std::printf("%-11s %3d %3d %9lld %11lld %6lld %9lld %11lld %8.3f %8.3f %8.1f %s\n",
                case_names[c], k, capacity, static_cast<long long>(m.states),
                static_cast<long long>(m.transitions), static_cast<long long>(m.labels),
                static_cast<long long>(m.result_states),
                static_cast<long long>(m.result_transitions), m.seconds, m.cpu, m.peak,
                m.ok ? "ok" : "FAILED");
    std::fflush(stdout);
    all_ok = all_ok && m.ok;
  }
  return all_ok ? 0 : 1;
}
