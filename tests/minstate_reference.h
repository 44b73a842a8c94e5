// Plain pairwise state minimization, the reference for the refinement.
//
// Every first state of a class is compared with every later state of the same
// transition count, mark and vocal output, by a depth-first search over state
// pairs in which a pair met again counts as equivalent; the quotient is built
// by sorted insertion of every member's transitions.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "store/model.h"

namespace minstate_reference {

inline bool same_output(const des_state& a, const des_state& b) {
  return is_marked(a) == is_marked(b) && vocal_field(a) == vocal_field(b);
}

// The caller has found equal transition counts, marks and vocal outputs.
inline bool ref_states_equivalent(const state_array& states, int32_t a, int32_t b) {
  struct frame {
    int32_t x, y;
    std::size_t k;
  };
  std::vector<std::pair<int32_t, int32_t>> assumed;  // sorted
  auto is_assumed = [&](int32_t x, int32_t y) {
    return std::binary_search(assumed.begin(), assumed.end(), std::make_pair(x, y));
  };
  std::vector<frame> stack;
  int32_t x = a, y = b;
  std::size_t k = 0;
  for (;;) {
    if (k < states[x].trans.size()) {
      const des_tran& tx = states[x].trans[k];
      const des_tran& ty = states[y].trans[k];
      if (tx.event != ty.event) return false;
      auto pair = std::make_pair(x, y);
      auto at = std::lower_bound(assumed.begin(), assumed.end(), pair);
      if (at == assumed.end() || *at != pair) assumed.insert(at, pair);
      int32_t p = tx.target, q = ty.target;
      if (p == q || is_assumed(p, q)) {
        ++k;
        continue;
      }
      if (!same_output(states[p], states[q]) || states[p].trans.size() != states[q].trans.size())
        return false;
      stack.push_back(frame{x, y, k});
      x = p;
      y = q;
      k = 0;
      continue;
    }
    if (stack.empty()) return true;
    x = stack.back().x;
    y = stack.back().y;
    k = stack.back().k + 1;
    stack.pop_back();
  }
}

inline void ref_minimize(state_array& states) {
  const int32_t n = static_cast<int32_t>(states.size());
  if (n == 0) return;
  std::vector<int32_t> class_of(n);
  std::vector<char> assigned(n, 0);
  int32_t next = 0, classes = n;
  for (int32_t a = 0; a < n; ++a) {
    if (assigned[a]) continue;
    class_of[a] = next++;
    assigned[a] = 1;
    for (int32_t b = a + 1; b < n; ++b) {
      if (states[a].trans.size() != states[b].trans.size()) continue;
      if (!same_output(states[a], states[b])) continue;
      if (states[a].trans.empty() || ref_states_equivalent(states, a, b)) {
        class_of[b] = class_of[a];
        assigned[b] = 1;
        --classes;
      }
    }
  }
  if (classes == n) return;
  state_array quotient(classes);
  for (int32_t s = 0; s < n; ++s) {
    des_state& to = quotient[class_of[s]];
    to.status = static_cast<uint16_t>(states[s].status & ~(reached_flag | coreachable_flag));
    for (const des_tran& t : states[s].trans) insert_tran(to.trans, t.event, class_of[t.target]);
  }
  states = quotient;
}

}  // namespace minstate_reference
