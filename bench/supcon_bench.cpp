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
// resident size printed belongs to that one computation.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ops/products.h"
#include "ops/supcon.h"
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

int64_t power(int64_t base, int exp) {
  int64_t r = 1;
  while (exp-- > 0) r *= base;
  return r;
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
    done = meet_product(plant.states, spec.states, result.states, maps);
  } else if (which == sync_phase) {
    product_maps maps;
    done = sync_product(plant, spec, result, maps);
  } else {
    done = supcon(plant, spec, result, &counts) == supcon_status::done;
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
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    measurement r = run_phase(k, capacity, which);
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
  std::printf("%-13s %3s %3s %10s %9s %11s %8s %8s %8s %6s %s\n", "phase", "k", "c", "explored",
              "states", "transitions", "wall_s", "cpu_s", "peak_MB", "growth", "check");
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
      std::printf("%-13s %3d %3d %10lld %9lld %11lld %8.3f %8.3f %8.1f %6s %s\n", phase_names[p], k,
                  capacity, static_cast<long long>(p == supcon_phase ? m.explored : m.states),
                  static_cast<long long>(m.states), static_cast<long long>(m.transitions),
                  m.seconds, m.cpu, m.peak, growth.c_str(), m.ok ? "ok" : "MISMATCH");
      std::fflush(stdout);
      all_ok = all_ok && m.ok;
      previous = m.cpu;
    }
  }
  return all_ok ? 0 : 1;
}
