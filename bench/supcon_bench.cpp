// Timing of meet_product, sync_product and Supcon on a scalable plant family.
//
// k machines in a line, machine i idle (marked) or working, start_i = 10i+1
// (controllable) and finish_i = 10i+2; buffer i between machines i and i+1
// holds at most c parts, filled by finish_i and emptied by start_(i+1). The
// plant is the product of the machines (2^k states), the specification the
// product of the k-1 buffers ((c+1)^(k-1) states) with selfloops on start_1
// and finish_k. Their product has 2^k (c+1)^(k-1) states, of which Supcon
// keeps 2 (2c+1)^(k-1).
//
// Usage: supcon_bench [k_from [k_to [c [phase]]]]   (defaults 6 12 1, all
// phases; phase is meet, sync or supcon)
// Each measurement runs in a child process of its own, so that the peak
// resident size printed belongs to that one computation; B/state is that
// size per state of the product (the one Supcon explored, or the result of
// meet and sync). A supervisor too large for a file is named as the Supcon
// dialog names it.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ops/products.h"
#include "ops/supcon.h"
#include "bench/bench_util.h"
#include "store/model.h"

namespace {

using namespace bench;

enum phase { meet_phase, sync_phase, supcon_phase, phase_count };
const char* const phase_names[phase_count] = {"meet_product", "sync_product", "supcon"};

struct measurement {
  int64_t states = 0;       // result of the phase
  int64_t transitions = 0;
  int64_t explored = 0;     // supcon: states of the product it searched
  double seconds = 0;      // wall clock
  double cpu = 0;          // user + system time of the process
  double peak = 0;
  int ok = 0;
};

measurement run_phase(int k, int capacity, phase which) {
  measurement m;
  tds plant, spec;
  if (!build_family(k, capacity, plant, spec)) return m;
  double cpu_begin = cpu_seconds();
  auto begin = std::chrono::steady_clock::now();
  tds result;
  supcon_counts counts;
  bool done = false;
  if (which == meet_phase) {
    product_maps maps;
    meet_product(plant.states, spec.states, result.states, maps);
    done = true;
  } else if (which == sync_phase) {
    product_maps maps;
    sync_product(plant, spec, result, maps);
    done = true;
  } else {
    done = supcon(plant, spec, result, &counts) == core_status::done;
  }
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  m.cpu = cpu_seconds() - cpu_begin;
  m.peak = peak_mb();
  m.states = static_cast<int64_t>(result.states.size());
  m.transitions = count_transitions(result.states);
  m.explored = counts.product_states;
  int64_t product = power(2, k) * power(capacity + 1, k - 1);
  int64_t kept = 2 * power(2 * capacity + 1, k - 1);
  if (which == supcon_phase)
    m.ok = done && m.explored == product && m.states == kept;
  else
    m.ok = done && m.states == product;
  return m;
}

// Runs one phase in a child and reads its measurement back through a pipe.
bool run_in_child(int k, int capacity, phase which, measurement& m) {
  return bench::run_in_child([&] { return run_phase(k, capacity, which); }, m);
}

}  // namespace

int main(int argc, char** argv) {
  int k_from = argc > 1 ? std::atoi(argv[1]) : 6;
  int k_to = argc > 2 ? std::atoi(argv[2]) : 12;
  int capacity = argc > 3 ? std::atoi(argv[3]) : 1;
  int only = -1;
  if (argc > 4) {
    for (int p = 0; p < phase_count; ++p)
      if (std::strncmp(argv[4], phase_names[p], std::strlen(argv[4])) == 0) only = p;
    if (only < 0) {
      std::fprintf(stderr, "unknown phase %s\n", argv[4]);
      return 2;
    }
  }
  if (k_from < 2 || k_to < k_from || k_to > 40 || capacity < 1 || capacity > 50) {
    std::fprintf(stderr, "usage: supcon_bench [k_from>=2 [k_to [c>=1 [meet|sync|supcon]]]]\n");
    return 2;
  }
  bool all_ok = true;
  std::printf("%-13s %3s %3s %10s %9s %11s %8s %8s %8s %7s %6s %s\n", "phase", "k", "c", "explored",
              "states", "transitions", "wall_s", "cpu_s", "peak_MB", "B/state", "growth", "check");
  for (int p = 0; p < phase_count; ++p) {
    if (only >= 0 && p != only) continue;
    double previous = 0;
    for (int k = k_from; k <= k_to; ++k) {
      measurement m;
      if (!run_in_child(k, capacity, static_cast<phase>(p), m)) {
        std::printf("%-13s %3d %3d  child failed\n", phase_names[p], k, capacity);
        all_ok = false;
        break;
      }
      // Growth in processor time: the wall clock on a shared machine says
      // more about the neighbours than about the computation.
      std::string growth = previous > 0 ? std::to_string(m.cpu / previous).substr(0, 5) : "-";
      const int64_t product = p == supcon_phase ? m.explored : m.states;
      const double per_state = product > 0 ? m.peak * 1048576.0 / static_cast<double>(product) : 0;
      std::printf("%-13s %3d %3d %10lld %9lld %11lld %8.3f %8.3f %8.1f %7.1f %6s %s\n", phase_names[p], k,
                  capacity, static_cast<long long>(product), static_cast<long long>(m.states),
                  static_cast<long long>(m.transitions), m.seconds, m.cpu, m.peak, per_state,
                  growth.c_str(), m.ok ? "ok" : "MISMATCH");
      if (p == supcon_phase && m.states > max_file_states)
        std::printf("SUP has %lld states; a file holds at most %ld. SUP was not filed.\n",
                    static_cast<long long>(m.states), static_cast<long>(max_file_states));
      std::fflush(stdout);
      all_ok = all_ok && m.ok;
      previous = m.cpu;
    }
  }
  return all_ok ? 0 : 1;
}
