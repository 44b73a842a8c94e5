// Bounded-length languages of small automata, by simulating sets of states:
// the reference against which relabelling, projection and Supnorm results
// are checked string by string.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "store/model.h"
#include "tests/test_random.h"

using word = std::vector<uint16_t>;

struct word_language {
  std::set<word> closed;  // strings leading somewhere from state 0
  std::set<word> marked;  // strings leading to a marked state
};

// The states reached from `from` by erased labels alone, `from` included.
inline std::set<int32_t> silent_closure(const state_array& states, std::set<int32_t> from,
                                        const event_list& erased) {
  std::vector<int32_t> stack(from.begin(), from.end());
  while (!stack.empty()) {
    int32_t x = stack.back();
    stack.pop_back();
    for (const des_tran& t : states[x].trans)
      if (has_event(erased, t.event) && from.insert(t.target).second) stack.push_back(t.target);
  }
  return from;
}

// Every string of at most `max_length` labels not in `erased`, of the
// automaton whose `erased` transitions are silent (nondeterminism allowed).
inline word_language language_upto(const state_array& states, const event_list& erased,
                                   int max_length) {
  word_language lang;
  if (states.empty()) return lang;
  event_list labels;
  for (const des_state& s : states)
    for (const des_tran& t : s.trans)
      if (!has_event(erased, t.event)) insert_event(labels, t.event);
  struct item {
    word w;
    std::set<int32_t> at;
  };
  std::vector<item> frontier{{{}, silent_closure(states, {0}, erased)}};
  for (int length = 0; !frontier.empty(); ++length) {
    std::vector<item> next;
    for (const item& it : frontier) {
      lang.closed.insert(it.w);
      for (int32_t s : it.at)
        if (is_marked(states[s])) lang.marked.insert(it.w);
      if (length == max_length) continue;
      for (uint16_t e : labels) {
        std::set<int32_t> moved;
        for (int32_t s : it.at)
          for (const des_tran& t : states[s].trans)
            if (t.event == e) moved.insert(t.target);
        if (moved.empty()) continue;
        item grown{it.w, silent_closure(states, moved, erased)};
        grown.w.push_back(e);
        next.push_back(std::move(grown));
      }
    }
    frontier = std::move(next);
  }
  return lang;
}

// A random automaton of `n` states over `labels`, each state with up to
// `fanout` transitions; `deterministic` keeps one target per label.
inline state_array random_states(test_random& rng, int32_t n, const event_list& labels,
                                 int fanout, bool deterministic) {
  state_array states(n);
  for (int32_t s = 0; s < n; ++s) {
    if (rng.chance(40)) states[s].status = marked_flag;
    for (int k = rng.between(0, fanout); k > 0; --k) {
      uint16_t e = labels[static_cast<std::size_t>(rng.below(static_cast<int64_t>(labels.size())))];
      int32_t ignored = 0;
      if (deterministic && find_target(states[s], e, ignored)) continue;
      insert_tran(states[s].trans, e, rng.below(n));
    }
  }
  return states;
}
