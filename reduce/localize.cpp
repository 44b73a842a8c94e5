// Localization: control data of the two controllers, the two reductions, their files.
#include "reduce/localize.h"

#include <unistd.h>

#include <new>

#include "ops/products.h"
#include "ops/reach.h"
#include "store/io_desff.h"

namespace {

bool has_label(const des_tran* trans, uint64_t count, uint16_t label) {
  for (uint64_t k = 0; k < count; ++k)
    if (trans[k].event == label) return true;
  return false;
}

// Counts of an automaton written by this module, read back as any reader would.
void count_result(const state_array& states, int32_t& count, long& transitions) {
  count = static_cast<int32_t>(states.size());
  transitions = count_transitions(states);
}

}  // namespace

event_list localize_forcible(const tds& plant, const tds& supervisor, const event_list& events) {
  event_list fset = plant.forcible;
  prune_event_list(fset, used_events(supervisor.states));
  prune_event_list(fset, events);
  return fset;
}

bool localize_control_data(const tds& plant, const tds& supervisor, const event_list& events,
                           tds& event_control, tds& tick_control) {
  tick_control = tds();
  tick_control.initial = -1;
  if (!reduction_control_data(plant.states, supervisor.states, &events, event_control)) return false;
  const event_list fset = localize_forcible(plant, supervisor, events);
  flat_product product;
  if (!meet_product_flat(plant.states, supervisor.states, product)) return false;
  try {
    tick_control.states.resize(supervisor.states.size());
    const int32_t m = flat_state_count(product);
    for (int32_t j = 0; j < m; ++j) {
      const des_state& x1 = plant.states[static_cast<std::size_t>(first_component(product.maps, j))];
      std::vector<des_tran>& record =
          tick_control.states[static_cast<std::size_t>(second_component(product.maps, j))].trans;
      const des_tran* trans = product.trans.data() + product.start[j];
      const uint64_t count = product.start[j + 1] - product.start[j];
      const bool tick_at_plant = has_label(x1.trans.data(), x1.trans.size(), tick_event);
      if (!tick_at_plant || has_label(trans, count, tick_event)) continue;
      insert_tran(record, tick_event, 0);
      bool forcing = false;
      for (uint64_t k = 0; k < count && !forcing; ++k) forcing = has_event(fset, trans[k].event);
      if (count > 0 && !forcing) delete_tran(record, tick_event, 0);
    }
  } catch (const std::bad_alloc&) {
    mem_error = 1;
    free_flat_product(product);
    event_control = tds();
    tick_control = tds();
    return false;
  }
  free_flat_product(product);
  return true;
}

std::string localize_temp_base(const localize_names& names) {
  return names.dir + names.event_controller + "tmp";
}

localize_status localize_prepare(const localize_names& names, const tds& plant,
                                 const tds& supervisor, const event_list& events) {
  if (!forcible_consistent(plant, supervisor)) return localize_status::inconsistent_forcible;
  tds event_control, tick_control;
  if (!localize_control_data(plant, supervisor, events, event_control, tick_control) || mem_error)
    return localize_status::out_of_memory;
  if (write_tds(event_control, -1, localize_temp_base(names)) == 0) {
    if (mem_error) return localize_status::out_of_memory;
    return localize_status::no_control_data;
  }
  if (write_tds(tick_control, -1, names.dir + names.tick_controller) == 0) {
    ::unlink((localize_temp_base(names) + ".DAT").c_str());
    if (mem_error) return localize_status::out_of_memory;
    return localize_status::no_control_data;
  }
  return localize_status::done;
}

localize_status localize_generate(const localize_names& names, localize_outcome& outcome) {
  outcome = localize_outcome();
  const std::string plant = names.dir + names.plant + ".TDS";
  const std::string supervisor = names.dir + names.supervisor + ".TDS";
  const std::string event_data = localize_temp_base(names) + ".DAT";
  const std::string tick_data = names.dir + names.tick_controller + ".DAT";
  reduction event_result, tick_result;
  outcome.event_code =
      reduce_supervisor_files(plant, supervisor, event_data, "", reduce_mode::localize, event_result);
  ::unlink(event_data.c_str());
  outcome.tick_code =
        reduce_supervisor_files(plant, supervisor, tick_data, "", reduce_mode::localize, tick_result);
  if (mem_error) return localize_status::out_of_memory;
  if (outcome.event_code != reduce_done || outcome.tick_code != reduce_done)
    return localize_status::not_generated;

  // The controllers carry the supervisor's forcible list.
  tds supervisor_tds;
  int32_t code = 0;
  if (!read_tds(supervisor_tds, code, names.dir + names.supervisor)) {
    outcome.event_code = reduce_no_file + supervisor_code_offset;
    return localize_status::not_generated;
  }
  tds event_controller, tick_controller;
  event_controller.states = result_automaton(event_result);
  event_controller.forcible = supervisor_tds.forcible;
  tick_controller.states = result_automaton(tick_result);
  tick_controller.forcible = std::move(supervisor_tds.forcible);
  free_states(supervisor_tds.states);
  if (write_tds(event_controller, 0, names.dir + names.event_controller) == 0 ||
      write_tds(tick_controller, 0, names.dir + names.tick_controller) == 0) {
    if (mem_error) return localize_status::out_of_memory;
    outcome.event_code = reduce_no_file;
    return localize_status::not_generated;
  }
  count_result(event_controller.states, outcome.event_states, outcome.event_transitions);
  count_result(tick_controller.states, outcome.tick_states, outcome.tick_transitions);
  return localize_status::done;
}
