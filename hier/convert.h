// Relabelling of events (Convert), the determinizing repair it shares with
// the high-level generator, and the all-events automaton.
//
// Relabelling can give a state two transitions under one label. The repair
// keeps the first and moves every further one behind a fresh label of its
// own (a label no transition used before the repair); erasing the fresh
// labels by projection then merges the targets, so the projected behaviour
// is the relabelled one, deterministic.
#pragma once

#include <cstdint>

#include "store/core_status.h"
#include "store/model.h"

// Fresh labels never reach a file (the projection erases them), so they may
// run past the labels a user types; 1023 is the projection's own mark of an
// erased transition and stays out of reach.
constexpr uint16_t max_fresh_label = 1022;

enum class determinism { deterministic, nondeterministic, target_out_of_range };

struct determinism_test {
  determinism verdict = determinism::deterministic;
  int32_t bad_target = 0;  // the target met, for target_out_of_range
};

// States in order, transitions in list order: a label equal to the one
// before it in the same state answers nondeterministic at once; before that,
// a target outside 0..n-1 answers target_out_of_range.
determinism_test is_deterministic(const state_array& states);

// all_labels repairs every repeated label (Convert); keep_zero leaves
// repeated transitions labelled 0 alone, since the caller erases label 0
// anyway (the high-level generator).
enum class repair_mode { all_labels, keep_zero };

// The repair, in place: in each state j, j keeps the first transition under
// each label, and every further transition (f, g) under the same label moves
// to a new appended state N (j's marking, the one transition (f, g)) that j
// enters by its next fresh label m (fresh labels count from 0 in each state,
// skipping every label used at the start; one fresh label may serve several
// states). Each fresh label used is inserted into `null_labels`.
// labels_exhausted when a state needs a fresh label above max_fresh_label:
// the automaton is then left part way and must not be used. Throws
// std::bad_alloc.
core_status fix_semideterminism(state_array& states, repair_mode mode, event_list& null_labels);

// Relabelling pairs (old, new), sorted by old and then new label; a label
// takes the new label of its first pair, labels without a pair stay.
using label_pairs = pair_list;

struct convert_outcome {
  core_status status = core_status::done;
  int32_t bad_target = 0;  // for target_out_of_range
  // When the relabelling gave states a repeated label: how many states, and
  // how many states the repair appended (before the projection minimized).
  int64_t nondeterministic_states = 0;
  int64_t repair_added = 0;
};

// The relabelled automaton: every state keeps its status (marking and vocal
// output; scratch flags cleared), loses its timer data, and gets its
// relabelled transitions sorted, equal ones once. When a label repeats in a
// state, the repair runs in the all-labels mode and `null_labels` receives
// its fresh labels (otherwise it is left empty). On a refusal `result` is
// not to be used. Throws std::bad_alloc.
convert_outcome convert_labels(const state_array& operand, const label_pairs& pairs,
                               state_array& result, event_list& null_labels);

// Convert of a TDS: the relabelling; when it needed the repair, the
// projection erasing the fresh labels (reached and minimized); the forcible
// list of the operand, labels unchanged, cut to the labels of the result.
// Throws std::bad_alloc when memory runs out.
convert_outcome convert_tds(const tds& operand, const label_pairs& pairs, tds& result);

// One marked state with a selfloop on every label of the operand, ascending.
state_array allevents_core(const state_array& operand);
// The same with the operand's forcible list cut to those labels.
tds allevents_tds(const tds& operand);
