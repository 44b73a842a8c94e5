// Timing of the timed graph and of Supcon on its result, on a scalable family.
//
// Machine i is an activity graph with states idle (0, marked) and working,
// start_i = 10i+1 from idle to working with bounds [0, infinity] (forcible)
// and finish_i = 10i+2 back with bounds [1, 3]. The plant ATG is the Comp of
// k machines (2^k states); in its timed graph each machine is idle or working
// with 3, 2, 1 or 0 ticks left, so it has 5^k states and
// 4k 5^(k-1) + 4^k transitions (start from idle and finish from the last
// three working states; tick unless some machine is at its deadline).
// Supcon runs that TTG under k-1 buffers of capacity 1 between neighbours
// (filled by finish_i, emptied by start_(i+1)), with tick, start_1 and
// finish_k selflooped at every state; the buffers declare the starts
// forcible, as the plant does.
//
// Usage: timed_bench [k_from [k_to [timed|supcon]]]   (defaults: the timed
// graph for k = 4 to 10, Supcon for k = 4 to 8)
// Each measurement runs in a child process of its own, so that the peak
// resident size printed belongs to that one computation.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "ops/products.h"
#include "ops/supcon.h"
#include "ops/timed_graph.h"
#include "store/model.h"

namespace {

using namespace bench;

ads machine(int i) {
  ads m;
  m.states.resize(2);
  m.states[0].status = marked_flag;
  m.states[0].trans.push_back(des_tran{1, start_label(i)});
  m.states[1].trans.push_back(des_tran{0, finish_label(i)});
  m.bounds.push_back(time_bound{start_label(i), 0, max_time_bound, 1});
  m.bounds.push_back(time_bound{finish_label(i), 1, 3, 0});
  return m;
}

tds buffer(int i) {
  tds b;
  b.states.resize(2);
  b.states[0].status = marked_flag;
  b.states[0].trans.push_back(des_tran{1, finish_label(i)});
  b.states[1].trans.push_back(des_tran{0, start_label(i + 1)});
  return b;
}

bool plant_atg(int k, ads& plant) {
  plant = machine(1);
  for (int i = 2; i <= k; ++i) {
    ads next, m = machine(i);
    product_maps maps;
    if (comp_product(plant, m, next, maps) != core_status::done) return false;
    plant = std::move(next);
  }
  return true;
}

bool buffer_spec(int k, tds& spec) {
  spec = buffer(1);
  for (int i = 2; i < k; ++i) {
    tds next, b = buffer(i);
    product_maps maps;
    sync_product(spec, b, next, maps);
    spec = std::move(next);
  }
  selfloop_events(spec.states, event_list{tick_event, start_label(1), finish_label(k)});
  return true;
}

enum phase { timed_phase, supcon_phase, phase_count };
const char* const phase_names[phase_count] = {"timed_graph", "supcon"};

struct measurement {
  int64_t atg_states = 0;
  int64_t ttg_states = 0;    // the timed graph (the plant, for supcon)
  int64_t ttg_transitions = 0;
  int64_t explored = 0;      // supcon: states of the product it searched
  int64_t states = 0;        // supcon: result
  int64_t transitions = 0;
  double seconds = 0;        // wall clock of the timed phase
  double cpu = 0;            // user + system time of the process in that phase
  double peak = 0;
  int ok = 0;
};

measurement run_phase(int k, phase which) {
  measurement m;
  ads atg;
  if (!plant_atg(k, atg)) return m;
  m.atg_states = static_cast<int64_t>(atg.states.size());
  tds ttg;
  double cpu_begin = cpu_seconds();
  auto begin = std::chrono::steady_clock::now();
  timed_graph(atg, true, ttg);
  const bool done = true;
  if (which == timed_phase) {
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    m.cpu = cpu_seconds() - cpu_begin;
  }
  m.ttg_states = static_cast<int64_t>(ttg.states.size());
  m.ttg_transitions = count_transitions(ttg.states);
  m.ok = done && m.atg_states == power(2, k) && m.ttg_states == power(5, k) &&
         m.ttg_transitions == 4 * k * power(5, k - 1) + power(4, k);
  if (which == supcon_phase && m.ok) {
    tds spec, result;
    if (!buffer_spec(k, spec)) return m;
    spec.forcible = ttg.forcible;  // the starts, forcible in both
    cpu_begin = cpu_seconds();
    begin = std::chrono::steady_clock::now();
    supcon_counts counts;
    m.ok = supcon(ttg, spec, result, &counts) == core_status::done && !result.states.empty();
    m.explored = counts.product_states;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    m.cpu = cpu_seconds() - cpu_begin;
    m.states = static_cast<int64_t>(result.states.size());
    m.transitions = count_transitions(result.states);
  }
  m.peak = peak_mb();
  return m;
}

// Runs one phase in a child and reads its measurement back through a pipe.
bool run_in_child(int k, phase which, measurement& m) {
  return bench::run_in_child([&] { return run_phase(k, which); }, m);
}

}  // namespace

int main(int argc, char** argv) {
  int k_from = argc > 1 ? std::atoi(argv[1]) : 0;
  int k_to = argc > 2 ? std::atoi(argv[2]) : 0;
  int only = -1;
  if (argc > 3) {
    for (int p = 0; p < phase_count; ++p)
      if (std::strncmp(argv[3], phase_names[p], std::strlen(argv[3])) == 0) only = p;
    if (only < 0) {
      std::fprintf(stderr, "unknown phase %s\n", argv[3]);
      return 2;
    }
  }
  if ((argc > 1 && (k_from < 2 || k_from > 12)) || (argc > 2 && (k_to < k_from || k_to > 12))) {
    std::fprintf(stderr, "usage: timed_bench [k_from>=2 [k_to<=12 [timed|supcon]]]\n");
    return 2;
  }
  bool all_ok = true;
  std::printf("%-12s %3s %6s %9s %11s %10s %9s %11s %8s %8s %8s %6s %s\n", "phase", "k", "atg",
              "ttg", "ttg_trans", "explored", "states", "transitions", "wall_s", "cpu_s", "peak_MB", "growth", "check");
  for (int p = 0; p < phase_count; ++p) {
    if (only >= 0 && p != only) continue;
    const int from = argc > 1 ? k_from : 4;
    const int to = argc > 2 ? k_to : (p == timed_phase ? 10 : 8);
    double previous = 0;
    for (int k = from; k <= to; ++k) {
      measurement m;
      if (!run_in_child(k, static_cast<phase>(p), m)) {
        std::printf("%-12s %3d  child failed\n", phase_names[p], k);
        all_ok = false;
        break;
      }
      // Growth in processor time: the wall clock on a shared machine says
      // more about the neighbours than about the computation.
      std::string growth = previous > 0 ? std::to_string(m.cpu / previous).substr(0, 5) : "-";
      std::printf("%-12s %3d %6lld %9lld %11lld %10lld %9lld %11lld %8.3f %8.3f %8.1f %6s %s\n",
                  phase_names[p], k, static_cast<long long>(m.atg_states),
                  static_cast<long long>(m.ttg_states), static_cast<long long>(m.ttg_transitions),
                  static_cast<long long>(m.explored), static_cast<long long>(m.states), static_cast<long long>(m.transitions), m.seconds,
                  m.cpu, m.peak, growth.c_str(), m.ok ? "ok" : "MISMATCH");
      std::fflush(stdout);
      all_ok = all_ok && m.ok;
      previous = m.cpu;
    }
  }
  return all_ok ? 0 : 1;
}
