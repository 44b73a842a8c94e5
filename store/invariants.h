// The model's rules and the core's stated invariants, checked at the entry of public functions in debug builds.
//
// Each `..._holds` predicate says whether data keep one rule of store/model.h;
// it is linear in the data and always compiled, so tests can ask it. The
// `check_...` forms assert the predicate and are empty under NDEBUG: a
// release build never pays for them, while the Debug build (the sanitizer
// run of .ci/run among them) stops at the first function handed data its
// contract rules out. Checks state only what a function's contract promises
// at entry: functions that exist to detect broken data (readers,
// operand_is_sound, determinism tests) are never checked for it.
#pragma once

#include <cassert>

#include "store/model.h"

// Each state's transitions strictly ascending by event and then target (so
// no two are equal). Targets are not looked at.
bool trans_sorted(const state_array& states);
// Every target lies in 0..n-1.
bool targets_in_range(const state_array& states);
// Both of the above: the rules of an automaton in memory.
bool model_holds(const state_array& states);
// No state has two transitions under one label.
bool deterministic(const state_array& states);
// Ascending and free of duplicates.
bool pairs_sorted(const pair_list& list);
bool quads_sorted(const quad_list& list);
bool events_sorted(const event_list& list);
bool states_sorted(const state_list& list);
// Ascending by event, one bound per event.
bool bounds_sorted(const time_bound_list& bounds);
// A TDS or ADS as the model keeps it: its states and its side list.
bool tds_holds(const tds& automaton);
bool ads_holds(const ads& automaton);
// Control data: initial word -1, no forcible list, and per record the
// disabled labels ascending, then the vocal-field count of forced labels in
// the order they were found, no label twice in a record, every target 0.
bool control_holds(const tds& control);

inline void check_model([[maybe_unused]] const state_array& states) { assert(model_holds(states)); }
// For writers, which show a loaded automaton as it is, targets and all.
inline void check_sorted([[maybe_unused]] const state_array& states) { assert(trans_sorted(states)); }
inline void check_deterministic([[maybe_unused]] const state_array& states) { assert(deterministic(states)); }
inline void check_events([[maybe_unused]] const event_list& list) { assert(events_sorted(list)); }
inline void check_states([[maybe_unused]] const state_list& list) { assert(states_sorted(list)); }
inline void check_bounds([[maybe_unused]] const time_bound_list& bounds) { assert(bounds_sorted(bounds)); }
inline void check_tds([[maybe_unused]] const tds& automaton) { assert(tds_holds(automaton)); }
inline void check_ads([[maybe_unused]] const ads& automaton) { assert(ads_holds(automaton)); }
inline void check_pairs([[maybe_unused]] const pair_list& list) { assert(pairs_sorted(list)); }
inline void check_quads([[maybe_unused]] const quad_list& list) { assert(quads_sorted(list)); }
inline void check_control([[maybe_unused]] const tds& control) { assert(control_holds(control)); }
