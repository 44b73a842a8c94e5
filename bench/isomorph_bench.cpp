// Timing of Isomorph on two renumbered copies of one large automaton.
//
// The cases, each of n states (state 0 and a random renumbering of the rest):
//   deterministic     every state reachable from 0 by a spanning tree of
//                     distinct labels, plus up to three random transitions
//                     of labels 1..3; the greedy search finds the renumbering
//   nondeterministic  three random transitions per state over labels 0..2,
//                     targets anywhere, a third of the states marked: the
//                     greedy search fails and the complete search decides
//   symmetric         state 0 fans out by one label to n/2 identical dead
//                     ends and a chain of the rest: classes of thousands of
//                     interchangeable states
// Each case runs in a child process of its own; building the operands is not
// counted.
//
// Usage: isomorph_bench [n [case]]   (defaults 100000, all cases)

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "bench/bench_util.h"
#include "ops/isomorph.h"
#include "store/model.h"

namespace {

enum bench_case { deterministic_case, nondeterministic_case, symmetric_case, case_count };
const char* const case_names[case_count] = {"deterministic", "nondeterministic", "symmetric"};

state_array build(bench_case which, int32_t n, std::mt19937& rng) {
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  state_array s(static_cast<std::size_t>(n));
  if (which == deterministic_case) {
    for (int32_t i = 1; i < n; ++i)
      insert_tran(s[pick(0, i - 1)].trans, static_cast<uint16_t>(10 + i % 900), i);
    for (int32_t i = 0; i < n; ++i)
      for (uint16_t e = 1; e <= 3; ++e)
        if (pick(0, 1) == 0) insert_tran(s[i].trans, e, pick(0, n - 1));
  } else if (which == nondeterministic_case) {
    for (int32_t i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) insert_tran(s[i].trans, static_cast<uint16_t>(pick(0, 2)), pick(0, n - 1));
  } else {
    const int32_t fan = n / 2;
    for (int32_t i = 1; i <= fan; ++i) s[0].trans.push_back(des_tran{i, 1});
    for (int32_t i = fan + 1; i + 1 < n; ++i) s[i].trans.push_back(des_tran{i + 1, 2});
  }
  for (int32_t i = 0; i < n; ++i)
    if (pick(0, 2) == 0) s[i].status |= marked_flag;
  return s;
}

state_array renumbered(const state_array& s, const std::vector<int32_t>& perm) {
  state_array r(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    r[perm[i]].status = s[i].status;
    for (const des_tran& t : s[i].trans) r[perm[i]].trans.push_back(des_tran{perm[t.target], t.event});
  }
  for (des_state& state : r) std::sort(state.trans.begin(), state.trans.end(), tran_less);
  return r;
}

struct measurement {
  int64_t transitions = 0;
  double cpu = 0;
  double peak = 0;
  int isomorphic = 0;
  int moved = 0;  // states the correspondence renumbers
};

measurement run_case(bench_case which, int32_t n) {
  measurement m;
  std::mt19937 rng(1);
  tds a, b;
  a.states = build(which, n, rng);
  std::vector<int32_t> perm(static_cast<std::size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin() + 1, perm.end(), rng);
  b.states = renumbered(a.states, perm);
  m.transitions = count_transitions(a.states);
  std::vector<int32_t> corr;
  const double start = bench::cpu_seconds();
  m.isomorphic = is_isomorphic(a, b, corr) ? 1 : 0;
  m.cpu = bench::cpu_seconds() - start;
  m.peak = bench::peak_mb();
  for (std::size_t i = 0; i < corr.size(); ++i) m.moved += corr[i] != static_cast<int32_t>(i) ? 1 : 0;
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t n = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::printf("%-17s %9s %11s %8s %8s %10s\n", "case", "states", "transitions", "cpu s", "peak MB", "verdict");
  for (int c = 0; c < case_count; ++c) {
    if (argc > 2 && std::strcmp(argv[2], case_names[c]) != 0) continue;
    measurement m;
    const bench_case which = static_cast<bench_case>(c);
    if (!bench::run_in_child([&] { return run_case(which, n); }, m)) {
      std::printf("%-17s failed\n", case_names[c]);
      continue;
    }
    std::printf("%-17s %9d %11lld %8.3f %8.1f %10s\n", case_names[c], n, static_cast<long long>(m.transitions),
                m.cpu, m.peak, m.isomorphic ? "isomorphic" : "NOT");
  }
  return 0;
}
