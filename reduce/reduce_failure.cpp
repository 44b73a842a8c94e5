// Reduction failures told from the data: a supervisor state that cannot be
// reached, or a supervisor that allows what its plant cannot do.
#include "reduce/reduce_failure.h"

#include <cstdio>

#include "ops/graph.h"
#include "ops/products.h"
#include "reduce/supreduce.h"

namespace {

std::string formatted(const char* format, long a, long b = 0) {
  char line[128];
  std::snprintf(line, sizeof line, format, a, b);
  return line;
}

// A transition to a state outside the automaton, or -1.
long outside_target(const state_array& states) {
  for (std::size_t s = 0; s < states.size(); ++s)
    for (const des_tran& t : states[s].trans)
      if (t.target < 0 || static_cast<std::size_t>(t.target) >= states.size()) return static_cast<long>(s);
  return -1;
}

}  // namespace

reduce_failure explain_reduce_failure(const state_array& plant, const state_array& supervisor, int code) {
  reduce_failure out;
  if (code == reduce_unreachable && !supervisor.empty()) {
    // The reduction maps each supervisor state to the plant state it stands
    // for, along strings from the initial state.
    flat_graph sup;
    make_flat_graph(supervisor, sup);
    std::vector<uint8_t> reached(supervisor.size(), 0);
    reached[0] = 1;
    reach_forward(sup, reached);
    for (std::size_t s = 0; s < supervisor.size(); ++s)
      if (!reached[s]) {
        out.lines = {formatted("Supervisor state %ld cannot be reached from the supervisor's initial state,",
                               static_cast<long>(s)),
                     "so no plant state stands for it."};
        return out;
      }
    // A label the supervisor allows where the plant, after the same string,
    // cannot follow it.
    flat_product product;
    meet_product_flat(plant, supervisor, product, pair_map_mode::hashed);
    release_pair_to_state(product.maps);
    int32_t at = -1;
    uint16_t label = 0;
    auto beyond_plant = [&](int32_t p) {
      const des_state& x = plant[static_cast<std::size_t>(first_component(product.maps, p))];
      const des_state& y = supervisor[static_cast<std::size_t>(second_component(product.maps, p))];
      for (const des_tran& t : y.trans) {
        bool follows = false;
        for (const des_tran& u : x.trans) follows = follows || u.event == t.event;
        if (!follows) {
          label = t.event;
          return true;
        }
      }
      return false;
    };
    if (!plant.empty() && shortest_string(product, any_transition{}, beyond_plant, out.events, &at)) {
      beyond_plant(at);
      out.lines = {formatted("The supervisor is not within the plant's behaviour: supervisor state %ld allows",
                             static_cast<long>(second_component(product.maps, at))),
                   formatted("event %ld, which the plant does not, after this string:", label)};
      out.has_string = true;
      return out;
    }
  }
  if (code == reduce_bad_operand && outside_target(plant) >= 0) {
    out.lines = {formatted("Plant state %ld has a transition to a state the plant does not have.", outside_target(plant))};
    return out;
  }
  if (code == reduce_bad_operand + supervisor_code_offset && outside_target(supervisor) >= 0) {
    out.lines = {formatted("Supervisor state %ld has a transition to a state the supervisor does not have.",
                           outside_target(supervisor))};
    return out;
  }
  out.lines = {formatted("Internal error %ld", code)};
  return out;
}
