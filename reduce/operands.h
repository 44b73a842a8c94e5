// The reduction's operand tables: per supervisor state its enabled labels E, its disabled labels D and its plant mark T.
//
// Invariant: for every supervisor state x, e_set[e_start[x] .. e_start[x+1])
// holds the labels of x's transitions (pseudo-label included) and
// d_set[d_start[x] .. d_start[x+1]) its disabled labels, each ascending
// without repeats; e_sig[x] (d_sig[x]) has bit e mod 64 set for each label e
// of the row and no other, so two rows whose signatures do not meet share no
// label. plant_marked[x] is the mark of the plant state x is mapped to, and
// sorted_events[x] is 1 exactly when x's transitions in `sup` are ascending
// by label. The tables do not change once built; `sup` outlives them.
#pragma once

#include <cstdint>
#include <vector>

#include "reduce/supreduce.h"

struct control_sets {
  const reduction_graph* sup = nullptr;
  reduce_mode mode = reduce_mode::supreduce;
  std::vector<uint8_t> plant_marked;   // T
  std::vector<uint8_t> sorted_events;  // 1 when the state's list is ascending by label
  std::vector<uint64_t> e_sig, d_sig;
  std::vector<uint64_t> e_start, d_start;
  std::vector<int32_t> e_set, d_set;
};

// The tables of `sup` with the plant marks already in `sets.plant_marked`
// (one per state) and the disabled labels of the control data.
void make_control_sets(const reduction_graph& sup, reduce_mode mode, const disabled_table& disabled,
                       control_sets& sets);

// True when no state has two transitions under one label.
bool deterministic(const control_sets& sets);

inline bool sorted_rows_meet(const int32_t* a, const int32_t* a_end, const int32_t* b, const int32_t* b_end) {
  while (a != a_end && b != b_end) {
    if (*a < *b) ++a;
    else if (*b < *a) ++b;
    else return true;
  }
  return false;
}

// x enables a label that y disables.
inline bool enables_disabled(const control_sets& sets, int32_t x, int32_t y) {
  if ((sets.e_sig[x] & sets.d_sig[y]) == 0) return false;
  return sorted_rows_meet(sets.e_set.data() + sets.e_start[x], sets.e_set.data() + sets.e_start[x + 1],
                          sets.d_set.data() + sets.d_start[y], sets.d_set.data() + sets.d_start[y + 1]);
}

// The control (and, in Supreduce mode, marking) rule for x and y sharing a class.
inline bool control_consistent(const control_sets& sets, int32_t x, int32_t y) {
  if (sets.mode == reduce_mode::supreduce && sets.plant_marked[x] == sets.plant_marked[y] &&
      sets.sup->marked[x] != sets.sup->marked[y])
    return false;
  return !enables_disabled(sets, x, y) && !enables_disabled(sets, y, x);
}
