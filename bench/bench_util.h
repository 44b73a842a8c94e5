// Shared pieces of the timing programs: the untimed machine-buffer family,
// processor time and peak memory, and running one measurement in a child.
//
// The family: k machines in a line, machine i idle (marked) or working,
// start_i = 10i+1 (controllable) and finish_i = 10i+2; buffer i between
// machines i and i+1 holds at most c parts, filled by finish_i and emptied
// by start_(i+1). The plant is the product of the machines (2^k states), the
// specification the product of the k-1 buffers ((c+1)^(k-1) states) with
// selfloops on start_1 and finish_k.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "ops/products.h"
#include "reduce/supreduce.h"
#include "store/model.h"

namespace bench {

inline uint16_t start_label(int i) { return static_cast<uint16_t>(10 * i + 1); }
inline uint16_t finish_label(int i) { return static_cast<uint16_t>(10 * i + 2); }

inline tds machine(int i) {
  tds m;
  m.states.resize(2);
  m.states[0].status = marked_flag;
  m.states[0].trans.push_back(des_tran{1, start_label(i)});
  m.states[1].trans.push_back(des_tran{0, finish_label(i)});
  return m;
}

inline tds buffer(int i, int capacity) {
  tds b;
  b.states.resize(static_cast<std::size_t>(capacity) + 1);
  b.states[0].status = marked_flag;
  for (int level = 0; level <= capacity; ++level) {
    if (level < capacity) insert_tran(b.states[level].trans, finish_label(i), level + 1);
    if (level > 0) insert_tran(b.states[level].trans, start_label(i + 1), level - 1);
  }
  return b;
}

// The Sync of all parts, in order.
inline bool sync_all(std::vector<tds> parts, tds& out) {
  out = std::move(parts[0]);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    tds next;
    product_maps maps;
    sync_product(out, parts[i], next, maps);
    out = std::move(next);
  }
  return true;
}

inline bool build_family(int k, int capacity, tds& plant, tds& spec) {
  std::vector<tds> machines, buffers;
  for (int i = 1; i <= k; ++i) machines.push_back(machine(i));
  for (int i = 1; i < k; ++i) buffers.push_back(buffer(i, capacity));
  if (!sync_all(std::move(machines), plant) || !sync_all(std::move(buffers), spec)) return false;
  selfloop_events(spec.states, event_list{start_label(1), finish_label(k)});
  return true;
}

inline int64_t power(int64_t base, int exp) {
  int64_t r = 1;
  while (exp-- > 0) r *= base;
  return r;
}

// User and system time of this process.
inline double cpu_seconds() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Peak resident size of this process in megabytes.
inline double peak_mb() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// Runs `measure` in a child process, so that the peak resident size it
// reports belongs to that one computation, and reads its plain-data result
// back through a pipe. False when the child failed.
template <class Measurement, class Measure>
bool run_in_child(Measure measure, Measurement& m) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    Measurement r = measure();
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

// Two reductions agree: the same automaton, marks and lower bound.
inline bool same_reduction(const reduction& a, const reduction& b) {
  if (a.result.size() != b.result.size() || a.slb != b.slb) return false;
  for (std::size_t s = 0; s < a.result.size(); ++s)
    if (a.result[s].status != b.result[s].status || !(a.result[s].trans == b.result[s].trans)) return false;
  return true;
}

}  // namespace bench
