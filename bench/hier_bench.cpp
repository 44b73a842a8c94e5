// Timing of the hierarchy chain: Vocalize, Outconsis, Hiconsis and Higen on
// a vocalized line of stations.
//
// Station j has `size` silent states: a chain k -> k+1 (labels 9 and 10 by
// turns) and three more transitions per state to random states of the same
// station (distinct labels 1..8). Three random states of each station leave
// it for the next station's first state, by label 11 or 12 at random; the
// last station leads back to the first. Every leaving transition is
// vocalized with the station's output 10 + j mod 90, so each station entry
// gets one copy, and Outconsis splits the copies entered both ways.
// Hiconsis starts from the vocalized automaton (it runs Outconsis first),
// Higen from Hiconsis's result.
//
// Usage: hier_bench [stations [size]]   (defaults 50 120)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "hier/hiconsis.h"
#include "hier/higen.h"
#include "hier/vocalize.h"
#include "store/model.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void build_line(int stations, int size, state_array& states, vocal_list& entries) {
  std::mt19937 rng(2026);
  const int32_t n = static_cast<int32_t>(stations) * size;
  states.assign(static_cast<std::size_t>(n), des_state{});
  std::uniform_int_distribution<int> local(0, size - 1);
  for (int j = 0; j < stations; ++j) {
    const int32_t first = j * size;
    const int32_t next = ((j + 1) % stations) * size;
    for (int k = 0; k < size; ++k) {
      std::vector<des_tran>& trans = states[static_cast<std::size_t>(first + k)].trans;
      if (k + 1 < size) insert_tran(trans, static_cast<uint16_t>(9 + k % 2), first + k + 1);
      for (int extra = 0; extra < 3; ++extra) {
        const uint16_t label = static_cast<uint16_t>(1 + (k * 3 + extra * 5 + j) % 8);
        int32_t ignored = 0;
        if (!find_target(states[static_cast<std::size_t>(first + k)], label, ignored))
          insert_tran(trans, label, first + local(rng));
      }
    }
    states[static_cast<std::size_t>(first + size - 1)].status = marked_flag;
    for (int exit = 0; exit < 3; ++exit) {
      const int32_t source = first + local(rng);
      const uint16_t label = static_cast<uint16_t>(11 + rng() % 2);
      int32_t ignored = 0;
      if (find_target(states[static_cast<std::size_t>(source)], label, ignored)) continue;
      insert_tran(states[static_cast<std::size_t>(source)].trans, label, next);
      insert_quad(entries, source, label, next, static_cast<int16_t>(10 + j % 90));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int stations = argc > 1 ? std::atoi(argv[1]) : 50;
  const int size = argc > 2 ? std::atoi(argv[2]) : 120;
  state_array states;
  vocal_list entries;
  build_line(stations, size, states, entries);
  std::printf("operand: %zu states, %ld transitions, %zu entries\n", states.size(),
              count_transitions(states), entries.size());

  auto start = std::chrono::steady_clock::now();
  vocalize_core(states, entries);
  const double vocalize_time = seconds_since(start);
  std::printf("vocalize:  %8.3f s  %zu states, %ld vocal\n", vocalize_time, states.size(),
              count_vocal_states(states));

  state_array outconsis = states;
  event_list forcible;
  start = std::chrono::steady_clock::now();
  outconsis_core(outconsis, forcible);
  const double outconsis_time = seconds_since(start);
  std::printf("outconsis: %8.3f s  %zu states, %ld vocal\n", outconsis_time, outconsis.size(),
              count_vocal_states(outconsis));

  start = std::chrono::steady_clock::now();
  const bool overflow = hiconsis_core(states, forcible);
  const double hiconsis_time = seconds_since(start);
  std::printf("hiconsis:  %8.3f s  %zu states, %ld vocal%s\n", hiconsis_time, states.size(),
              count_vocal_states(states), overflow ? ", overflow" : "");

  tds high;
  high.states = std::move(states);
  start = std::chrono::steady_clock::now();
  const core_status status = higen_tds(high);
  const double higen_time = seconds_since(start);
  std::printf("higen:     %8.3f s  %zu states, %ld transitions%s\n", higen_time,
              high.states.size(), count_transitions(high.states),
              status == core_status::done ? "" : ", refused");
  std::printf("chain:     %8.3f s\n", vocalize_time + outconsis_time + hiconsis_time + higen_time);
  return 0;
}
