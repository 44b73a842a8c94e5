// Explanations: why Supcon removed states, why two automata conflict, where a
// supervisor is uncontrollable, each with the shortest event string that shows it.
//
// Strings are found breadth-first from state 0 in the order the product is
// numbered and each state's transitions are stored (ascending label), so the
// same operands always give the same string; every search is linear in the
// product's size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ops/graph.h"
#include "ops/products.h"
#include "store/model.h"

using event_string = std::vector<uint16_t>;

// Breadth-first from state 0 over the transitions `usable(state, tran)` lets
// through, states in the order they are found and each state's transitions in
// stored order: the shortest string to the first state found for which
// `wanted(state)` holds (state 0 itself included). False when none is found.
template <class Usable, class Wanted>
bool shortest_string(const flat_graph& graph, Usable usable, Wanted wanted, event_string& events,
                     int32_t* found = nullptr) {
  events.clear();
  const std::size_t n = graph_states(graph);
  if (n == 0) return false;
  std::vector<int32_t> parent(n, -1), queue;
  std::vector<uint16_t> via(n, 0);
  std::vector<uint8_t> seen(n, 0);
  queue.reserve(1024);
  seen[0] = 1;
  queue.push_back(0);
  int32_t hit = -1;
  for (std::size_t head = 0; head < queue.size() && hit < 0; ++head) {
    const int32_t p = queue[head];
    if (wanted(p)) {
      hit = p;
      break;
    }
    for (uint64_t k = graph.start[p]; k < graph.start[p + 1]; ++k) {
      const des_tran& t = graph.trans[k];
      if (t.target < 0 || static_cast<std::size_t>(t.target) >= n || seen[t.target] || !usable(p, t)) continue;
      seen[t.target] = 1;
      parent[t.target] = p;
      via[t.target] = t.event;
      queue.push_back(t.target);
    }
  }
  if (hit < 0) return false;
  for (int32_t s = hit; s != 0; s = parent[s]) events.push_back(via[s]);
  std::reverse(events.begin(), events.end());
  if (found) *found = hit;
  return true;
}

// Every transition may be used.
struct any_transition {
  bool operator()(int32_t, const des_tran&) const { return true; }
};

// The labels separated by blanks ("" for the empty string); with `width` > 0
// cut to at most `width` characters, ending in "..." when cut.
std::string string_text(const event_string& events, std::size_t width = 0);

// --- Supcon ---------------------------------------------------------------------

// Why a product state was removed: by the controllability rule for an even
// label other than tick that the plant allows there; by tick not preempted
// by a forcible event; because no marked state can be reached from it; or
// cut off from the initial state by the other removals.
enum class removal_rule : uint8_t { kept, uncontrollable, tick, blocking, unreachable };
constexpr int removal_rule_count = 5;

struct rule_witness {
  int64_t removed = 0;   // product states removed by the rule
  bool found = false;    // a string to one of them (always, when removed > 0)
  event_string events;   // the shortest string to the lowest-numbered of them
  uint16_t event = 0;    // the label that state fails on (uncontrollable rule)
};

struct supcon_explanation {
  int64_t product_states = 0;
  int64_t kept = 0;
  rule_witness rules[removal_rule_count];  // indexed by removal_rule
  // When the initial state is removed: the rule of the first removal that
  // led to it, its label, and the shortest string from the initial state to
  // that state along events a supervisor could not prevent there (labels
  // with fewer kept targets than the plant allows, each into a state
  // removed before the one it leaves).
  bool empty = false;
  removal_rule first_rule = removal_rule::kept;
  uint16_t first_event = 0;
  event_string first_string;
};

// Runs the fixpoint of Supcon again on the product of plant and spec,
// recording for each removed state the rule that removed it. The states it
// keeps are those Supcon keeps. Forcible consistency is the caller's to
// check. Out of memory throws std::bad_alloc.
supcon_explanation explain_supcon(const tds& plant, const tds& spec);

// --- Nonconflict ------------------------------------------------------------------

// The shortest string of the meet of the two after which no state marked in
// both can be reached. False when they do not conflict.
bool conflict_string(const state_array& first, const state_array& second, event_string& events);

// --- Condat -------------------------------------------------------------------------

// Where the control data of `supervisor` over `plant` (forcible: the plant's
// list) first fail the controllability verdict: the lowest supervisor state
// that disables an even label other than tick that the plant allows, or tick
// with no label forced, that label (the lowest such), and the shortest string
// of the product to a pair of that supervisor state where the plant allows
// the label and the supervisor does not. False when controllable.
struct condat_culprit {
  int32_t state = 0;
  uint16_t event = 0;
  event_string events;
};
bool condat_culprit_of(const state_array& plant, const state_array& supervisor, const event_list& forcible,
                       condat_culprit& culprit);

// --- Forcible events ------------------------------------------------------------------

// Where two operands' forcible events disagree, on the labels both use (a
// label only one operand uses does not count): the labels forcible in the
// first and not in the second, and the other way round, ascending.
struct forcible_clash {
  event_list first_only, second_only;
};
forcible_clash forcible_differences(const tds& first, const tds& second);
forcible_clash forcible_differences(const ads& first, const ads& second);
