// Higen: relabelling by target outputs, marking, repair and projection.
//
// A vocal, unmarked state of H is marked when a marked silent state lies in
// its silent neighbourhood (state 0 left out, vocal states not crossed).
// That is one backward sweep: the silent states other than 0 from which a
// marked silent state (other than 0) is reached through such states.
#include "hier/higen.h"

#include <algorithm>
#include <vector>

#include "hier/convert.h"
#include "hier/project.h"
#include "ops/graph.h"
#include "ops/products.h"
#include "ops/reach.h"

namespace {

// States 1.. that are silent and reach a marked silent state through silent
// states other than 0.
std::vector<uint8_t> reaches_silent_mark(const state_array& states) {
  const std::size_t n = states.size();
  std::vector<uint8_t> silent_inner(n, 0), reaches(n, 0);
  for (std::size_t s = 1; s < n; ++s) silent_inner[s] = is_vocal(states[s]) ? 0 : 1;
  for (std::size_t s = 0; s < n; ++s) reaches[s] = silent_inner[s] && is_marked(states[s]) ? 1 : 0;
  reverse_graph reverse;
  make_reverse_graph(states, reverse);
  reach_backward(reverse, reaches, &silent_inner);
  return reaches;
}

}  // namespace

core_status higen_core(state_array& states, event_list& null_labels) {
  null_labels.clear();
  const std::size_t n = states.size();
  if (n == 0) return core_status::done;
  const std::vector<uint8_t> reaches = reaches_silent_mark(states);
  std::vector<uint16_t> status(n);
  for (std::size_t i = 0; i < n; ++i) {
    bool marked = is_marked(states[i]);
    if (i > 0 && !marked && is_vocal(states[i]))
      for (const des_tran& t : states[i].trans)
        marked = marked || (t.target != 0 && reaches[static_cast<std::size_t>(t.target)]);
    status[i] = marked ? marked_flag : 0;
  }
  std::vector<uint16_t> output(n);
  for (std::size_t i = 0; i < n; ++i) output[i] = static_cast<uint16_t>(vocal_field(states[i]));
  for (std::size_t i = 0; i < n; ++i) {
    des_state& s = states[i];
    for (des_tran& t : s.trans) t.event = output[static_cast<std::size_t>(t.target)];
    std::sort(s.trans.begin(), s.trans.end(), tran_less);
    s.trans.erase(std::unique(s.trans.begin(), s.trans.end()), s.trans.end());
    s.status = status[i];
    s.has_timers = false;
    s.timers.clear();
    s.has_origin = false;
    s.origin = 0;
  }
  null_labels.push_back(tick_event);
  if (is_deterministic(states).verdict == determinism::deterministic) return core_status::done;
  return fix_semideterminism(states, repair_mode::keep_zero, null_labels);
}

core_status higen_tds(tds& automaton) {
  event_list null_labels;
  if (higen_core(automaton.states, null_labels) != core_status::done) return core_status::labels_exhausted;
  // The forcible list goes as the projection leaves it: its reach cuts the
  // labels of the states it removes, and a reach that removes nothing keeps
  // the list whole, as Project does.
  event_remove(automaton.forcible, null_labels);
  project_events(null_labels, automaton.states, automaton.forcible);
  return core_status::done;
}
