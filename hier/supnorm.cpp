// Supnorm: the order in which products, complements and the projection meet.
//
// Every step is one landed operation, each near linear in its own input and
// output; the chain keeps no more than three automata alive at once (the
// meet M, the plant, and the one being built). Running out of memory in any
// step throws std::bad_alloc through the chain to the frame.
#include "hier/supnorm.h"

#include <chrono>
#include <ctime>
#include <new>

#include "hier/project.h"
#include "ops/minstate.h"
#include "ops/products.h"
#include "ops/reach.h"
#include "ops/selfloop.h"
#include "store/invariants.h"

namespace {

class step_clock {
 public:
  explicit step_clock(std::vector<supnorm_step>* steps) : steps_(steps) {}
  void done(const char* name, const state_array& states) {
    if (steps_ == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    const std::clock_t cpu_now = std::clock();
    steps_->push_back(supnorm_step{name, static_cast<int64_t>(states.size()),
                                   static_cast<int64_t>(count_transitions(states)),
                                   std::chrono::duration<double>(now - since_).count(),
                                   static_cast<double>(cpu_now - cpu_since_) / CLOCKS_PER_SEC});
    since_ = now;
    cpu_since_ = cpu_now;
  }

 private:
  std::vector<supnorm_step>* steps_;
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
  std::clock_t cpu_since_ = std::clock();
};

// The labels of the plant that also label the automaton: the auxiliary list
// that makes a complement's label set exactly the automaton's own labels.
event_list shared_labels(const event_list& plant_labels, const state_array& states) {
  event_list plant_only, own_only, shared = used_events(states);
  event_difference(shared, plant_labels, own_only, plant_only);
  event_remove(shared, own_only);
  return shared;
}

state_array meet_of(const state_array& first, const state_array& second) {
  state_array product;
  product_maps maps;
  meet_product(first, second, product, maps);
  return product;  // the pair maps go with `maps`
}

}  // namespace

tds supnorm_core(const tds& legal, const state_array& plant, const event_list& null_labels,
                 std::vector<supnorm_step>* steps) {
  check_tds(legal);
  check_model(plant);
  check_events(null_labels);
  step_clock clock(steps);
  event_list none;
  const event_list plant_labels = used_events(plant);

  const state_array meet = meet_of(legal.states, plant);
  clock.done("meet", meet);

  // Every label of the meet missing at a state leads to the marked dump, so
  // the complement marks exactly the strings over those labels the meet
  // does not mark.
  state_array other = meet;
  complement_des(other, shared_labels(plant_labels, meet));
  reach_tds(other, none);
  clock.done("complement of meet", other);

  // Marked plant strings over the meet's labels outside the legal language.
  other = meet_of(plant, other);
  clock.done("plant meet complement", other);

  project_events(null_labels, other, none);
  clock.done("projection", other);

  selfloop_events(other, null_labels);
  clock.done("inverse projection", other);

  complement_des(other, shared_labels(plant_labels, other));
  clock.done("complement", other);

  tds result;
  result.initial = legal.initial;
  result.states = meet_of(meet, other);
  other = state_array();
  clock.done("meet with complement", result.states);

  trim_tds(result.states, none);
  reach_tds(result.states, none);
  minimize_states(result.states);
  clock.done("trimmed and minimized", result.states);

  result.forcible = legal.forcible;
  prune_event_list(result.forcible, used_events(result.states));
  return result;
}
