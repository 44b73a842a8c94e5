// Plain forms of Outconsis and Hiconsis, written the simple way: the
// transitions entering a state found by scanning the whole automaton, and
// N(t) and A(i) searched afresh for every transition considered. The fast
// core must give the same automaton byte for byte. The two optional mends
// can be switched off to show what they mend.
#pragma once

#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "hier/hiconsis.h"
#include "ops/minstate.h"
#include "ops/reach.h"
#include "store/model.h"

// Gives slow, direct forms of the two consistency operations for the tests to compare the fast
// core with. plain_outconsis labels states from the transitions entering them, splits those with
// conflicting labels and repeats until a pass changes nothing, then trims and minimizes.
// plain_hiconsis runs it first, gives fresh outputs to silent states where the output and
// admissible sets require it, and runs it again so that the new outputs get their digits too.
// These options steer the labelling passes.
struct plain_options {
  bool copy_leaves_initial = true;  // the copy of state 0 enters itself, not 0
  bool resplit_from_zero = true;    // a split state conflicting again starts at label 0
  int max_passes = 100000;          // labelling passes before giving up
};

// False when the passes did not settle within max_passes (the automaton is
// then left part way).
inline bool plain_outconsis(state_array& states, event_list& forcible, plain_options options = {}) {
  // Output digits start at 0 to agree with the labels below; whenever a label changes, the digit
  // is retagged with it.
  for (des_state& s : states) retag_output(s, 0);
  bool entered = false;
  for (const des_state& s : states)
    for (const des_tran& t : s.trans) entered = entered || t.target == 0;
  if (!states.empty() && entered) {
    const int32_t n = static_cast<int32_t>(states.size());
    des_state copy;
    copy.status = states[0].status & static_cast<uint16_t>(~(reached_flag | coreachable_flag));
    copy.trans = states[0].trans;
    states.push_back(copy);
    // With n + 1 the copy is a source too: for a selfloop on 0, the copy's own transition is
    // turned from 0 to itself, so nothing enters 0 any more.
    const int32_t sources = options.copy_leaves_initial ? n + 1 : n;
    for (int32_t s = 0; s < sources; ++s) {
      // The events are collected first because the edits below change the list being walked.
      std::vector<uint16_t> events;
      for (const des_tran& t : states[s].trans)
        if (t.target == 0) events.push_back(t.event);
      for (uint16_t e : events) {
        delete_tran(states[s].trans, e, 0);
        insert_tran(states[s].trans, e, n);
      }
    }
  }
  // A label is 0 or 1 when the entering transitions agree and 2 when they conflict. twin links the
  // two halves of a split state both ways.
  std::vector<unsigned> label(states.size(), 0), split(states.size(), 0);
  std::vector<int32_t> twin(states.size(), 0);
  // An odd event carries 1. An even one carries 0 out of a vocal state and otherwise passes on the
  // label of its silent source, which may be 2.
  auto value = [&](int32_t s, uint16_t e) -> unsigned {
    if (e & 1) return 1;
    return is_vocal(states[s]) ? 0 : label[s];
  };
  // Redirects the transitions into x that carry 1. They are gathered before the first move, so the
  // edits do not disturb the scan.
  auto move_value_one = [&](int32_t x, int32_t to) {
    std::vector<std::pair<int32_t, uint16_t>> moves;
    for (int32_t s = 0; s < static_cast<int32_t>(states.size()); ++s)
      for (const des_tran& t : states[s].trans)
        if (t.target == x && value(s, t.event) == 1) moves.push_back({s, t.event});
    for (auto [s, e] : moves) {
      delete_tran(states[s].trans, e, x);
      insert_tran(states[s].trans, e, to);
    }
  };
  for (int pass = 0;; ++pass) {
    if (pass == options.max_passes) return false;
    bool changed = false;
    // Labels change in place, so later states in the same sweep see the new ones. A state that
    // nothing enters gets 0.
    for (int32_t i = 0; i < static_cast<int32_t>(states.size()); ++i) {
      bool any = false;
      unsigned common = 0;
      for (int32_t s = 0; s < static_cast<int32_t>(states.size()); ++s)
        for (const des_tran& t : states[s].trans) {
          if (t.target != i) continue;
          unsigned v = value(s, t.event);
          if (!any) common = v;
          else if (v != common) common = 2;
          any = true;
        }
      if (common != label[i]) {
        label[i] = common;
        changed = true;
        retag_output(states[i], common);
      }
    }
    if (!changed) break;
    // Twins appended during this round lie beyond count and are not looked at until they have been
    // labelled.
    const int32_t count = static_cast<int32_t>(states.size());
    for (int32_t x = 0; x < count; ++x) {
      if (label[x] != 2) continue;
      // The pair already exists, so no third state is made; the entries carrying 1 go to the other
      // half.
      if (split[x]) {
        if (options.resplit_from_zero) {
          label[x] = 0;
          retag_output(states[x], 0);
        }
        move_value_one(x, twin[x]);
        continue;
      }
      const int32_t y = static_cast<int32_t>(states.size());
      states.emplace_back();
      label.push_back(1);
      split.push_back(1);
      twin.push_back(x);
      split[x] = 1;
      twin[x] = y;
      label[x] = 0;
      retag_output(states[x], 0);
      // x has just been retagged with digit 0, so adding 1 to its output gives the twin digit 1:
      // 400 becomes 401.
      states[y].status = states[x].status & marked_flag;
      if (is_vocal(states[x])) set_vocal_field(states[y], vocal_field(states[x]) + 1);
      // Saved first, since move_value_one may redirect x's own selfloops. In the twin, a selfloop
      // of x turns to the twin if it carries 1, by an odd event or out of a silent state, and
      // otherwise enters x.
      const std::vector<des_tran> before = states[x].trans;
      move_value_one(x, y);
      for (const des_tran& t : before) {
        int32_t target = t.target;
        if (target == x && ((t.event & 1) || !is_vocal(states[y]))) target = y;
        insert_tran(states[y].trans, t.event, target);
      }
    }
  }
  reach_tds(states, forcible);
  minimize_states(states);
  return true;
}

// A vocal state is reached from `s` by even transitions through silent ones.
inline bool plain_to_output(const state_array& states, int32_t s) {
  if (is_vocal(states[s])) return true;
  std::set<int32_t> seen{s};
  std::vector<int32_t> stack{s};
  while (!stack.empty()) {
    int32_t u = stack.back();
    stack.pop_back();
    for (const des_tran& t : states[u].trans) {
      if (t.event & 1) continue;
      if (is_vocal(states[t.target])) return true;
      if (seen.insert(t.target).second) stack.push_back(t.target);
    }
  }
  return false;
}

// Collects the first vocal states met from s over silent ones, by odd and even events alike; a
// vocal s yields just itself.
inline std::set<int32_t> plain_output_set(const state_array& states, int32_t s) {
  if (is_vocal(states[s])) return {s};
  std::set<int32_t> found, seen{s};
  std::vector<int32_t> stack{s};
  while (!stack.empty()) {
    int32_t u = stack.back();
    stack.pop_back();
    for (const des_tran& t : states[u].trans) {
      if (is_vocal(states[t.target])) found.insert(t.target);
      else if (seen.insert(t.target).second) stack.push_back(t.target);
    }
  }
  return found;
}

inline bool plain_considered(const state_array& states, const des_tran& t) {
  return (t.event & 1) && plain_to_output(states, t.target);
}

inline std::set<int32_t> plain_admissible(const state_array& states, int32_t i) {
  std::set<int32_t> admitted, entered;
  if (!is_vocal(states[i])) entered.insert(i);
  std::vector<des_tran> path;
  std::function<void(int32_t)> search = [&](int32_t u) {
    for (const des_tran& t : states[u].trans) {
      if (is_vocal(states[t.target])) {
        // Only success is remembered: a target refused along one path may still be admitted along
        // another.
        if (admitted.count(t.target)) continue;
        bool ok = true;
        path.push_back(t);
        // The path already includes the final step. Each considered step on it must lead to this
        // one output and no other.
        for (const des_tran& step : path)
          if (plain_considered(states, step) &&
              plain_output_set(states, step.target) != std::set<int32_t>{t.target})
            ok = false;
        path.pop_back();
        if (ok) admitted.insert(t.target);
        continue;
      }
      // A silent state is entered once, so it is judged along the first path that reaches it.
      if (!entered.insert(t.target).second) continue;
      path.push_back(t);
      search(t.target);
      path.pop_back();
    }
  };
  search(i);
  return admitted;
}

// True on overflow.
inline bool plain_hiconsis(state_array& states, event_list& forcible) {
  plain_outconsis(states, forcible);
  std::set<unsigned> used;
  for (const des_state& s : states) {
    // Outputs of three digits are reduced to their base, so 401 counts as 40.
    unsigned o = vocal_field(s);
    used.insert(o >= 100 ? o / 10 : o);
  }
  unsigned candidate = 10;
  // A new output changes the sets of other transitions, so sweeps repeat until one adds nothing.
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t i = 0; i < static_cast<int32_t>(states.size()); ++i)
      for (std::size_t k = 0; k < states[i].trans.size(); ++k) {
        const des_tran t = states[i].trans[k];
        if (!plain_considered(states, t)) continue;
        std::set<int32_t> n = plain_output_set(states, t.target);
        std::set<int32_t> a = plain_admissible(states, i);
        if (!n.empty() && std::includes(a.begin(), a.end(), n.begin(), n.end())) continue;
        while (used.count(candidate)) ++candidate;
        if (candidate >= 100) return true;
        // The target is silent here: a vocal one has only itself as output set, and the direct
        // step into it admits it.
        set_vocal_field(states[t.target], candidate);
        used.insert(candidate);
        changed = true;
      }
  }
  plain_outconsis(states, forcible);
  return false;
}
