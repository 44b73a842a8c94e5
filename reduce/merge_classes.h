// Merging by classes: every merge attempt decided by congruence closure over the classes it touches.
//
// What an attempt by pairs does, said of classes: on success the classes
// after it are the coarsest ones that join i and j and are closed under
// common labels (two states of one class lead, under a label both have, to
// states of one class), since every pair the wait list takes is forced so
// and every pair it takes has its successors walked, class members included.
// It fails when that closure must join a class below i, or when two states
// it joins from different classes are not control consistent. So the
// attempt is decided on classes: a union-find over the classes of the
// attempt, each carrying the labels its members enable and disable, their
// (T, M) flags and, per label, one successor; a union checks the two sides
// and queues the successors of their common labels. The work is that of the
// classes touched, not of the pairs of their members, which the wait list
// would hold one by one (n * n of them when most states merge, as they do in
// Localize).
//
// Invariant: between attempts, each class's facts are the union of its
// members' (labels, flags) and its successor list holds one transition per
// label of its members, ascending by label. Valid on a deterministic
// supervisor only, where it gives the classes merging by pairs gives.
#pragma once

#include <cstdint>

#include "reduce/classes.h"
#include "reduce/operands.h"

// Every attempt (i, j), i ascending and then j, of states that represent
// their classes and are control consistent; `steps` grows by the classes
// the attempts join. Out of memory throws std::bad_alloc; a progress
// listener may stop it.
void merge_by_classes(const control_sets& sets, class_partition& classes, uint64_t& steps);
