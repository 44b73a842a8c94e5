// Timing of Supreduce on the Supcon results of a scalable plant family.
//
// The family is that of supcon_bench: k machines in a line with buffers of
// capacity c between them (start_i = 10i+1, finish_i = 10i+2). Supcon keeps
// 2 (2c+1)^(k-1) states of the product: with c = 1, 162, 486, 1458, 4374 and
// 13122 supervisor states for k = 5 to 9. Building the family, Supcon and
// the control data are not timed; the reduction (merging, result and lower
// bound) is, in a child process of its own so that the peak resident size
// printed is that of one reduction.
//
// Usage: supreduce_bench [k_from [k_to [c]]]   (defaults 5 8 1)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ops/products.h"
#include "ops/supcon.h"
#include "reduce/supreduce.h"
#include "store/model.h"

namespace {

uint16_t start_label(int i) { return static_cast<uint16_t>(10 * i + 1); }
uint16_t finish_label(int i) { return static_cast<uint16_t>(10 * i + 2); }

tds machine(int i) {
  tds m;
  m.states.resize(2);
  m.states[0].status = marked_flag;
  m.states[0].trans.push_back(des_tran{1, start_label(i)});
  m.states[1].trans.push_back(des_tran{0, finish_label(i)});
  return m;
}

tds buffer(int i, int capacity) {
  tds b;
  b.states.resize(static_cast<std::size_t>(capacity) + 1);
  b.states[0].status = marked_flag;
  for (int level = 0; level <= capacity; ++level) {
    if (level < capacity) insert_tran(b.states[level].trans, finish_label(i), level + 1);
    if (level > 0) insert_tran(b.states[level].trans, start_label(i + 1), level - 1);
  }
  return b;
}

bool sync_all(std::vector<tds> parts, tds& out) {
  out = std::move(parts[0]);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    tds next;
    product_maps maps;
    if (!sync_product(out, parts[i], next, maps)) return false;
    out = std::move(next);
  }
  return true;
}

bool build_family(int k, int capacity, tds& plant, tds& spec) {
  std::vector<tds> machines, buffers;
  for (int i = 1; i <= k; ++i) machines.push_back(machine(i));
  for (int i = 1; i < k; ++i) buffers.push_back(buffer(i, capacity));
  if (!sync_all(std::move(machines), plant) || !sync_all(std::move(buffers), spec)) return false;
  selfloop_events(spec.states, event_list{start_label(1), finish_label(k)});
  return true;
}

double cpu_seconds() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peak_mb() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

struct measurement {
  int64_t supervisor = 0;
  int64_t result = 0;
  long slb = 0;
  double ratio = 0;
  double seconds = 0;
  double cpu = 0;
  double peak = 0;
  int code = -100;
};

measurement run(int k, int capacity) {
  measurement m;
  tds plant, spec, sup, control;
  if (!build_family(k, capacity, plant, spec)) return m;
  if (supcon(plant, spec, sup) != supcon_status::done) return m;
  if (!reduction_control_data(plant.states, sup.states, nullptr, control)) return m;
  reduction_graph g_plant, g_sup;
  disabled_table disabled;
  if (!make_reduction_graph(plant.states, true, g_plant) ||
      !make_reduction_graph(sup.states, false, g_sup) ||
      !make_disabled_table(control.states, static_cast<int32_t>(sup.states.size()), disabled))
    return m;
  m.supervisor = static_cast<int64_t>(sup.states.size());
  double cpu_begin = cpu_seconds();
  auto begin = std::chrono::steady_clock::now();
  reduction out;
  m.code = reduce_supervisor(g_plant, g_sup, disabled, reduce_mode::supreduce, out);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  m.cpu = cpu_seconds() - cpu_begin;
  m.peak = peak_mb();
  m.result = out.result_states;
  m.slb = out.slb;
  m.ratio = out.ratio;
  return m;
}

bool run_in_child(int k, int capacity, measurement& m) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    measurement r = run(k, capacity);
    ssize_t w = write(fds[1], &r, sizeof r);
    _exit(w == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  close(fds[1]);
  ssize_t got = read(fds[0], &m, sizeof m);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return got == static_cast<ssize_t>(sizeof m) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int k_from = argc > 1 ? std::atoi(argv[1]) : 5;
  int k_to = argc > 2 ? std::atoi(argv[2]) : 8;
  int capacity = argc > 3 ? std::atoi(argv[3]) : 1;
  if (k_from < 2 || k_to < k_from || k_to > 20 || capacity < 1 || capacity > 50) {
    std::fprintf(stderr, "usage: supreduce_bench [k_from>=2 [k_to [c>=1]]]\n");
    return 2;
  }
  bool all_ok = true;
  std::printf("%3s %3s %11s %8s %5s %10s %8s %8s %8s %s\n", "k", "c", "supervisor", "result", "slb",
              "ratio", "wall_s", "cpu_s", "peak_MB", "code");
  for (int k = k_from; k <= k_to; ++k) {
    measurement m;
    if (!run_in_child(k, capacity, m)) {
      std::printf("%3d %3d  child failed\n", k, capacity);
      all_ok = false;
      break;
    }
    std::printf("%3d %3d %11lld %8lld %5ld %10.6f %8.3f %8.3f %8.1f %d\n", k, capacity,
                static_cast<long long>(m.supervisor), static_cast<long long>(m.result), m.slb,
                m.ratio, m.seconds, m.cpu, m.peak, m.code);
    std::fflush(stdout);
    all_ok = all_ok && m.code == reduce_done;
  }
  return all_ok ? 0 : 1;
}
