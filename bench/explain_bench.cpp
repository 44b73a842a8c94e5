// Timing of the explanations and of verify against Supcon itself, on the
// plant family of supcon_bench (k machines, buffers of capacity c).
//
// Usage: explain_bench [k [c]]   (defaults 12 1)
// Each phase runs in a child process of its own: supcon, explain (Supcon's
// removals with their strings), verify (the supervisor against the plant
// alone) and verify+spec (within the specification and supremal, which runs
// Supcon once more). Each line gives its ratio to Supcon's processor time.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "bench/bench_util.h"
#include "ops/explain.h"
#include "ops/supcon.h"
#include "ops/verify.h"
#include "store/model.h"

namespace {

using namespace bench;

enum phase { supcon_phase, explain_phase, verify_phase, verify_spec_phase, phase_count };
const char* const phase_names[phase_count] = {"supcon", "explain", "verify", "verify+spec"};

struct measurement {
  int64_t kept = 0;
  double seconds = 0, cpu = 0, peak = 0;
  int ok = 0;
};

measurement run_phase(int k, int capacity, phase which) {
  measurement m;
  tds plant, spec, sup;
  if (!build_family(k, capacity, plant, spec)) return m;
  // The supervisor to verify is made before the clock starts.
  if (which == verify_phase || which == verify_spec_phase) supcon(plant, spec, sup);
  const int64_t kept = 2 * power(2 * capacity + 1, k - 1);
  const double cpu_begin = cpu_seconds();
  const auto begin = std::chrono::steady_clock::now();
  if (which == supcon_phase) {
    supcon(plant, spec, sup);
    m.kept = static_cast<int64_t>(sup.states.size());
    m.ok = m.kept == kept;
  } else if (which == explain_phase) {
    const supcon_explanation why = explain_supcon(plant, spec);
    m.kept = why.kept;
    m.ok = m.kept == kept && why.rules[static_cast<int>(removal_rule::uncontrollable)].found;
  } else {
    verify_report report;
    const bool done = verify_supervisor(plant, sup, which == verify_spec_phase ? &spec : nullptr, report) ==
                      core_status::done;
    m.kept = static_cast<int64_t>(sup.states.size());
    m.ok = done && report.all_hold();
  }
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  m.cpu = cpu_seconds() - cpu_begin;
  m.peak = peak_mb();
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const int k = argc > 1 ? std::atoi(argv[1]) : 12;
  const int capacity = argc > 2 ? std::atoi(argv[2]) : 1;
  if (k < 2 || k > 20 || capacity < 1 || capacity > 50) {
    std::fprintf(stderr, "usage: explain_bench [k (2..20) [c>=1]]\n");
    return 2;
  }
  std::printf("%-12s %3s %3s %9s %8s %8s %8s %6s %s\n", "phase", "k", "c", "kept", "wall_s", "cpu_s", "peak_MB",
              "ratio", "check");
  bool all_ok = true;
  double supcon_cpu = 0;
  for (int p = 0; p < phase_count; ++p) {
    measurement m;
    if (!bench::run_in_child([&] { return run_phase(k, capacity, static_cast<phase>(p)); }, m)) {
      std::printf("%-12s %3d %3d  child failed\n", phase_names[p], k, capacity);
      all_ok = false;
      continue;
    }
    if (p == supcon_phase) supcon_cpu = m.cpu;
    std::printf("%-12s %3d %3d %9lld %8.3f %8.3f %8.1f %6.2f %s\n", phase_names[p], k, capacity,
                static_cast<long long>(m.kept), m.seconds, m.cpu, m.peak, supcon_cpu > 0 ? m.cpu / supcon_cpu : 0.0,
                m.ok ? "ok" : "MISMATCH");
    std::fflush(stdout);
    all_ok = all_ok && m.ok;
  }
  return all_ok ? 0 : 1;
}
