// Convert and Allevents: relabelling, the determinizing repair, all events.
//
// The repair gives each appended state N only the transition it stands for,
// (f, g), and the marking of its state j. Nothing else is needed: N is
// entered from j alone, by a label the projection erases, so every subset
// that holds N holds j and all of j's other moves. Copying j's other
// transitions into N as well would change no projected behaviour, but would
// make N inherit j's later repeated labels and repair them again, doubling
// the appended states for every repeated label of one state.
#include "hier/convert.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <vector>

#include "hier/project.h"
#include "ops/reach.h"
#include "store/invariants.h"

determinism_test is_deterministic(const state_array& states) {
  const int64_t n = static_cast<int64_t>(states.size());
  determinism_test test;
  for (const des_state& s : states) {
    for (std::size_t i = 0; i < s.trans.size(); ++i) {
      if (i > 0 && s.trans[i].event == s.trans[i - 1].event) {
        test.verdict = determinism::nondeterministic;
        return test;
      }
      if (s.trans[i].target < 0 || s.trans[i].target >= n) {
        test.verdict = determinism::target_out_of_range;
        test.bad_target = s.trans[i].target;
        return test;
      }
    }
  }
  return test;
}

core_status fix_semideterminism(state_array& states, repair_mode mode, event_list& null_labels) {
  std::vector<bool> used(label_space, false);
  for (uint16_t e : used_events(states)) used[e] = true;
  // Only the operand's states can hold repeated labels: appended states get
  // one transition each.
  const std::size_t n = states.size();
  std::vector<des_tran> kept, fresh;
  for (std::size_t j = 0; j < n; ++j) {
    const std::vector<des_tran>& trans = states[j].trans;
    bool repeats = false;
    for (std::size_t i = 1; i < trans.size() && !repeats; ++i)
      repeats = trans[i].event == trans[i - 1].event &&
                !(mode == repair_mode::keep_zero && trans[i].event == tick_event);
    if (!repeats) continue;
    // j keeps the first transition under each label; every further one goes
    // to a new state behind the next fresh label of j. Appending moves the
    // records, so j's list is taken out first.
    const std::vector<des_tran> original = std::move(states[j].trans);
    const uint16_t marking = states[j].status & marked_flag;
    kept.clear();
    fresh.clear();
    uint32_t m = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
      const des_tran t = original[i];
      if (i == 0 || t.event != original[i - 1].event ||
          (mode == repair_mode::keep_zero && t.event == tick_event)) {
        kept.push_back(t);
        continue;
      }
      while (m <= max_fresh_label && used[m]) ++m;
      if (m > max_fresh_label) return core_status::labels_exhausted;
      const int32_t added = static_cast<int32_t>(states.size());
      des_state appended;
      appended.status = marking;
      appended.trans.push_back(t);
      states.push_back(std::move(appended));
      fresh.push_back(des_tran{added, static_cast<uint16_t>(m)});
      insert_event(null_labels, static_cast<uint16_t>(m));
      ++m;
    }
    std::vector<des_tran>& rebuilt = states[j].trans;
    rebuilt.clear();
    std::merge(kept.begin(), kept.end(), fresh.begin(), fresh.end(), std::back_inserter(rebuilt),
               tran_less);
  }
  return core_status::done;
}

convert_outcome convert_labels(const state_array& operand, const label_pairs& pairs,
                               state_array& result, event_list& null_labels) {
  check_pairs(pairs);
  convert_outcome outcome;
  result.clear();
  null_labels.clear();
  if (operand.empty()) return outcome;
  // The pairs are sorted by old and then new label, so the first pair of an
  // old label carries its smallest new label, the one that applies.
  std::vector<uint16_t> image(label_space);
  for (std::size_t e = 0; e < label_space; ++e) image[e] = static_cast<uint16_t>(e);
  // A pair outside the labels a user types (a request made without the
  // dialog) names no label and is passed over.
  auto typed = [](int32_t label) { return label >= 0 && label <= max_user_event; };
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if ((i == 0 || pairs[i].first != pairs[i - 1].first) && typed(pairs[i].first) &&
        typed(pairs[i].second))
      image[static_cast<uint16_t>(pairs[i].first)] = static_cast<uint16_t>(pairs[i].second);

  if (!can_allocate(operand.size(), sizeof(des_state))) throw std::bad_alloc();
  result.resize(operand.size());
  for (std::size_t s = 0; s < operand.size(); ++s) {
    result[s].status = operand[s].status & static_cast<uint16_t>(~scratch_flags);
    std::vector<des_tran>& trans = result[s].trans;
    trans.reserve(operand[s].trans.size());
    for (const des_tran& t : operand[s].trans) trans.push_back(des_tran{t.target, image[t.event]});
    std::sort(trans.begin(), trans.end(), tran_less);
    trans.erase(std::unique(trans.begin(), trans.end()), trans.end());
  }

  const determinism_test test = is_deterministic(result);
  if (test.verdict == determinism::target_out_of_range) {
    outcome.status = core_status::target_out_of_range;
    outcome.bad_target = test.bad_target;
  } else if (test.verdict == determinism::nondeterministic) {
    for (const des_state& state : result)
      for (std::size_t k = 1; k < state.trans.size(); ++k)
        if (state.trans[k].event == state.trans[k - 1].event) {
          ++outcome.nondeterministic_states;
          break;
        }
    const std::size_t before = result.size();
    if (fix_semideterminism(result, repair_mode::all_labels, null_labels) != core_status::done)
      outcome.status = core_status::labels_exhausted;
    outcome.repair_added = static_cast<int64_t>(result.size() - before);
  }
  return outcome;
}

convert_outcome convert_tds(const tds& operand, const label_pairs& pairs, tds& result) {
  result.initial = operand.initial;
  event_list null_labels;
  convert_outcome outcome = convert_labels(operand.states, pairs, result.states, null_labels);
  if (outcome.status != core_status::done) return outcome;
  if (!null_labels.empty()) {
    event_list no_forcible;
    project_events(null_labels, result.states, no_forcible);
  }
  result.forcible = operand.forcible;
  prune_event_list(result.forcible, used_events(result.states));
  check_tds(result);
  return outcome;
}

state_array allevents_core(const state_array& operand) {
  state_array result(1);
  result[0].status = marked_flag;
  for (uint16_t e : used_events(operand)) result[0].trans.push_back(des_tran{0, e});
  return result;
}

tds allevents_tds(const tds& operand) {
  tds result;
  result.initial = operand.initial;
  result.states = allevents_core(operand.states);
  result.forcible = operand.forcible;
  prune_event_list(result.forcible, used_events(result.states));
  return result;
}
