// Localization: control data of the two controllers and the two reductions.
#include "reduce/localize.h"

#include "ops/products.h"
#include "ops/reach.h"

namespace {

bool has_label(const des_tran* trans, uint64_t count, uint16_t label) {
  for (uint64_t k = 0; k < count; ++k)
    if (trans[k].event == label) return true;
  return false;
}

}  // namespace

event_list localize_forcible(const tds& plant, const tds& supervisor, const event_list& events) {
  event_list fset = plant.forcible;
  prune_event_list(fset, used_events(supervisor.states));
  prune_event_list(fset, events);
  return fset;
}

// Event control comes straight from reduction_control_data; tick control is worked out here by
// visiting each meet state and editing the record of its supervisor component. Several meet states
// can share one record, so the order of the visits affects the result.
void localize_control_data(const tds& plant, const tds& supervisor, const event_list& events,
                           tds& event_control, tds& tick_control) {
  tick_control = tds();
  tick_control.initial = -1;
  reduction_control_data(plant.states, supervisor.states, &events, event_control);
  const event_list fset = localize_forcible(plant, supervisor, events);
  flat_product product;
  meet_product_flat(plant.states, supervisor.states, product);
  {
    tick_control.states.resize(supervisor.states.size());
    const int32_t m = flat_state_count(product);
    for (int32_t j = 0; j < m; ++j) {
      const des_state& x1 = plant.states[static_cast<std::size_t>(first_component(product.maps, j))];
      std::vector<des_tran>& record =
          tick_control.states[static_cast<std::size_t>(second_component(product.maps, j))].trans;
      const des_tran* trans = product.trans.data() + product.start[j];
      const uint64_t count = product.start[j + 1] - product.start[j];
      const bool tick_at_plant = has_label(x1.trans.data(), x1.trans.size(), tick_event);
      // Tick counts as disabled at a meet state when the plant component has it and the meet state
      // does not; other meet states leave the record untouched.
      if (!tick_at_plant || has_label(trans, count, tick_event)) continue;
      insert_tran(record, tick_event, 0);
      bool forcing = false;
      for (uint64_t k = 0; k < count && !forcing; ++k) forcing = has_event(fset, trans[k].event);
      // Inserting and then deleting is not the same as inserting on a condition: the deletion also
      // undoes a tick left by an earlier meet state. If meet states 3 and 8 share a supervisor
      // state, and only 3 enables a label of fset, 3 puts tick in and 8 removes it. A meet state
      // with no transitions at all keeps it.
      if (count > 0 && !forcing) delete_tran(record, tick_event, 0);
    }
  }
}

bool localize_controllers(tds& plant, tds& supervisor, const tds& event_control,
                          const tds& tick_control, localize_outcome& outcome) {
  outcome = localize_outcome();
  reduction_graph plant_graph, supervisor_graph;
  const core_status status = make_reduction_operands(plant.states, supervisor.states, plant_graph,
                                                     supervisor_graph, outcome.failure_code);
  reduction event_result, tick_result;
  if (status != core_status::done) {
    // Without operands neither reduction runs, so both report the same status, and failure_code
    // stays as make_reduction_operands left it.
    outcome.event_status = outcome.tick_status = status;
  } else {
    disabled_table disabled;
    make_disabled_table(event_control.states, supervisor_graph.states, disabled);
    outcome.event_status = reduce_supervisor(plant_graph, supervisor_graph, disabled, reduce_mode::localize,
                                             event_result);
    // One table serves both reductions in turn, so the event reduction must have finished before
    // the table is refilled from the tick data.
    make_disabled_table(tick_control.states, supervisor_graph.states, disabled);
    // Runs even when the event reduction failed, so that the caller learns how each of them ended.
    outcome.tick_status = reduce_supervisor(plant_graph, supervisor_graph, disabled, reduce_mode::localize,
                                            tick_result);
    outcome.failure_code = event_result.failure_code != 0 ? event_result.failure_code : tick_result.failure_code;
  }
  // Both must succeed before either controller is filled; otherwise the two stay as the reset at
  // the top left them, even if one reduction was done.
  if (outcome.event_status != core_status::done || outcome.tick_status != core_status::done) return false;
  // The controllers carry the supervisor's forcible list.
  outcome.event_controller.states = result_automaton(event_result);
  outcome.event_controller.forcible = supervisor.forcible;
  outcome.tick_controller.states = result_automaton(tick_result);
  outcome.tick_controller.forcible = supervisor.forcible;
  return true;
}
