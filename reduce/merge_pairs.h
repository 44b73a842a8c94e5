// Merging by pairs: every merge attempt decided by a wait list of the state pairs it forces.
//
// Invariant: classes are only ever joined by a successful attempt, and an
// attempt on (i, j) succeeds exactly when every pair its wait list takes is
// control consistent and none joins a class below i. The order of every test
// is that of the plain algorithm (scans from the start, recursion in
// transition order), so the classes are those it gives; merging by classes
// (reduce/merge_classes.h) gives the same on a deterministic supervisor.
#pragma once

#include <cstdint>

#include "reduce/classes.h"
#include "reduce/operands.h"
#include "reduce/supreduce.h"

// Every attempt (i, j), i ascending and then j, of states that represent
// their classes and are control consistent; `steps` grows by the pairs the
// wait lists take. Out of memory throws std::bad_alloc; a progress listener
// may stop it.
void merge_by_pairs(const control_sets& sets, wait_membership membership, class_partition& classes,
                    uint64_t& steps);
