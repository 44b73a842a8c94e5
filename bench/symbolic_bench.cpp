// Timing of Supcon on components (symbolic engine) on the machine-buffer
// family of bench_util.h, with exact counts checked against the closed form
// 2 (2c+1)^(k-1) states; and a timed family on which both engines must give
// byte-identical files.
//
// Usage: symbolic_bench [k_from [k_to [c]]]      (defaults 13 20 1)
//        symbolic_bench timed [k_from [k_to]]    (defaults 2 6)
//        symbolic_bench write DIR k c            the family's component files
//                                                in DIR, for timing the command
// The family's components: machines M1..Mk, buffers B1..B(k-1) and ENDS, one
// state with selfloops on start_1 and finish_k (the specification leaves the
// line's two ends free). Each measurement runs in a child process of its own,
// so that the peak resident size belongs to that one computation.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "store/io_desff.h"
#include "store/model.h"
#include "symbolic/component_supcon.h"

namespace {

using namespace bench;

struct family {
  std::vector<tds> plants, specs;
};

tds ends(int k) {
  tds e;
  e.states.resize(1);
  e.states[0].status = marked_flag;
  insert_tran(e.states[0].trans, start_label(1), 0);
  insert_tran(e.states[0].trans, finish_label(k), 0);
  return e;
}

family untimed_family(int k, int capacity) {
  family f;
  for (int i = 1; i <= k; ++i) f.plants.push_back(machine(i));
  for (int i = 1; i < k; ++i) f.specs.push_back(buffer(i, capacity));
  f.specs.push_back(ends(k));
  return f;
}

// Machines with time: idle (marked) may wait (tick) or start; starting is
// forcible; a working machine finishes after one or two ticks (a deadline:
// no third tick). Buffers of one place between them, ENDS as above, and a
// tick selfloop on every buffer so that time runs in the specification.
family timed_family(int k) {
  family f;
  for (int i = 1; i <= k; ++i) {
    tds m;
    m.states.resize(3);
    m.states[0].status = marked_flag;
    insert_tran(m.states[0].trans, tick_event, 0);
    insert_tran(m.states[0].trans, start_label(i), 1);
    insert_tran(m.states[1].trans, tick_event, 2);
    insert_tran(m.states[2].trans, tick_event, 2 + 0);
    insert_tran(m.states[2].trans, finish_label(i), 0);
    insert_tran(m.states[1].trans, finish_label(i), 0);
    m.states[2].trans.erase(m.states[2].trans.begin());  // the deadline: no tick at state 2
    m.forcible = {start_label(i)};
    f.plants.push_back(std::move(m));
  }
  for (int i = 1; i < k; ++i) {
    tds b = buffer(i, 1);
    for (des_state& s : b.states) insert_tran(s.trans, tick_event, static_cast<int32_t>(&s - b.states.data()));
    b.forcible = {start_label(i + 1)};  // forcible wherever it is used
    f.specs.push_back(std::move(b));
  }
  tds e = ends(k);
  insert_tran(e.states[0].trans, tick_event, 0);
  e.forcible = {start_label(1)};
  f.specs.push_back(std::move(e));
  return f;
}

std::vector<const tds*> pointers(const std::vector<tds>& parts) {
  std::vector<const tds*> p;
  for (const tds& t : parts) p.push_back(&t);
  return p;
}

big_count closed_form(int k, int capacity) {
  big_count n = big_from(2);
  for (int i = 1; i < k; ++i) big_multiply(n, static_cast<uint32_t>(2 * capacity + 1));
  return n;
}

struct measurement {
  char states[64];
  char transitions[64];
  double seconds = 0, cpu = 0, peak = 0;
  int ok = 0;
};

measurement run_family(int k, int capacity) {
  measurement m{};
  const family f = untimed_family(k, capacity);
  const double cpu_begin = cpu_seconds();
  const auto begin = std::chrono::steady_clock::now();
  tds result;
  component_counts counts;
  const core_status status =
      symbolic_supcon(pointers(f.plants), pointers(f.specs), symbolic_options(), result, counts);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  m.cpu = cpu_seconds() - cpu_begin;
  m.peak = peak_mb();
  std::snprintf(m.states, sizeof m.states, "%s", big_text(counts.states).c_str());
  std::snprintf(m.transitions, sizeof m.transitions, "%s", big_text(counts.transitions).c_str());
  m.ok = status == core_status::done && big_equal(counts.states, closed_form(k, capacity));
  if (k == 20 && capacity == 1) m.ok = m.ok && big_text(counts.transitions) == "21695547384";
  if (counts.built) m.ok = m.ok && big_equal(counts.states, big_from(result.states.size())) &&
                           big_equal(counts.transitions, big_from(count_transitions(result.states)));
  return m;
}

std::string file_bytes(const tds& t, const std::string& base) {
  write_tds(t, t.initial, base);
  std::FILE* file = std::fopen((base + ".TDS").c_str(), "rb");
  std::string bytes;
  if (file == nullptr) return bytes;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
  std::fclose(file);
  std::remove((base + ".TDS").c_str());
  return bytes;
}

measurement run_timed(int k) {
  measurement m{};
  const family f = timed_family(k);
  tds symbolic, explicit_result;
  component_counts counts;
  const auto begin = std::chrono::steady_clock::now();
  const core_status status =
      symbolic_supcon(pointers(f.plants), pointers(f.specs), symbolic_options(), symbolic, counts);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const auto explicit_begin = std::chrono::steady_clock::now();
  const core_status explicit_status = explicit_supcon(pointers(f.plants), pointers(f.specs), explicit_result);
  m.cpu = std::chrono::duration<double>(std::chrono::steady_clock::now() - explicit_begin).count();
  m.peak = peak_mb();
  std::snprintf(m.states, sizeof m.states, "%s", big_text(counts.states).c_str());
  std::snprintf(m.transitions, sizeof m.transitions, "%s", big_text(counts.transitions).c_str());
  const std::string base = "/tmp/symbolic_bench_" + std::to_string(getpid());
  m.ok = status == core_status::done && explicit_status == core_status::done &&
         file_bytes(symbolic, base + "_s") == file_bytes(explicit_result, base + "_e");
  return m;
}

// Files hold labels up to 999, so a line longer than 99 machines is filed
// with start_i = 2i - 1 and finish_i = 2i (same counts, other labels).
void compact_labels(tds& t) {
  for (des_state& s : t.states)
    for (des_tran& tr : s.trans) tr.event = static_cast<uint16_t>(2 * (tr.event / 10) - (tr.event % 10 == 1 ? 1 : 0));
}

int write_family(const char* dir, int k, int capacity) {
  family f = untimed_family(k, capacity);
  if (finish_label(k) > max_user_event)
    for (std::vector<tds>* side : {&f.plants, &f.specs})
      for (tds& t : *side) compact_labels(t);
  std::string plants, specs;
  for (int i = 1; i <= k; ++i) {
    std::string name = "M";
    name += std::to_string(i);
    write_tds(f.plants[static_cast<std::size_t>(i - 1)], 0, std::string(dir) + "/" + name);
    if (i > 1) plants += ",";
    plants += name;
  }
  for (int i = 1; i <= k; ++i) {
    std::string name = i < k ? "B" : "ENDS";
    if (i < k) name += std::to_string(i);
    write_tds(f.specs[static_cast<std::size_t>(i - 1)], 0, std::string(dir) + "/" + name);
    if (i > 1) specs += ",";
    specs += name;
  }
  std::printf("vork -d %s supcon --components %s %s SUP\n", dir, plants.c_str(), specs.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "write") == 0) {
    if (argc != 5) return 2;
    return write_family(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  const bool timed = argc > 1 && std::strcmp(argv[1], "timed") == 0;
  const int shift = timed ? 1 : 0;
  const int k_from = argc > 1 + shift ? std::atoi(argv[1 + shift]) : timed ? 2 : 13;
  const int k_to = argc > 2 + shift ? std::atoi(argv[2 + shift]) : timed ? 6 : 20;
  const int capacity = !timed && argc > 3 ? std::atoi(argv[3]) : 1;
  if (k_from < 2 || k_to < k_from || k_to > 102 || capacity < 1 || capacity > 50) {
    std::fprintf(stderr, "usage: symbolic_bench [k_from>=2 [k_to<=102 [c>=1]]] | timed [k_from [k_to]]\n");
    return 2;
  }
  bool all_ok = true;
  if (timed)
    std::printf("%3s %12s %14s %10s %10s %8s %s\n", "k", "states", "transitions", "symbolic_s", "explicit_s",
                "peak_MB", "files");
  else
    std::printf("%3s %3s %50s %52s %8s %8s %8s %s\n", "k", "c", "states", "transitions", "wall_s", "cpu_s",
                "peak_MB", "check");
  for (int k = k_from; k <= k_to; ++k) {
    measurement m{};
    const bool done = run_in_child([&] { return timed ? run_timed(k) : run_family(k, capacity); }, m);
    if (!done) {
      std::printf("%3d  child failed\n", k);
      all_ok = false;
      break;
    }
    if (timed)
      std::printf("%3d %12s %14s %10.3f %10.3f %8.1f %s\n", k, m.states, m.transitions, m.seconds, m.cpu, m.peak,
                  m.ok ? "identical" : "DIFFER");
    else
      std::printf("%3d %3d %50s %52s %8.3f %8.3f %8.1f %s\n", k, capacity, m.states, m.transitions, m.seconds,
                  m.cpu, m.peak, m.ok ? "ok" : "MISMATCH");
    std::fflush(stdout);
    all_ok = all_ok && m.ok;
  }
  return all_ok ? 0 : 1;
}
