// Localization: a supervisor split into an event controller and a tick controller.
//
// Both controllers are reductions of the supervisor (DES2) over the plant
// (DES1) without the marking rule, each from control data of its own: the
// event controller keeps the distinctions that matter for the listed events,
// the tick controller those that matter for preempting tick by the listed
// forcible events. Everything is computed in memory; the caller files the
// tick control data and the two controllers.
#pragma once

#include "reduce/supreduce.h"
#include "store/model.h"

// Fset: the plant's forcible labels that the supervisor uses and the list names.
event_list localize_forcible(const tds& plant, const tds& supervisor, const event_list& events);

// Both control data of the meet of plant and supervisor, one record per
// supervisor state: the events of the list that the supervisor disables;
// and tick where the supervisor disables it while a label of Fset is
// enabled to preempt it, or nothing at all is enabled. Meet states are taken
// in order, so a later one of the same supervisor state, with tick disabled
// and no label of Fset enabled, takes the tick out again.
void localize_control_data(const tds& plant, const tds& supervisor, const event_list& events,
                           tds& event_control, tds& tick_control);

struct localize_outcome {
  // How the two reductions ended (both always run), and the failure code of
  // the event reduction's refusal, else of the tick reduction's, else 0.
  core_status event_status = core_status::done;
  core_status tick_status = core_status::done;
  int failure_code = 0;
  tds event_controller, tick_controller;  // filled when both ended done
};

// Runs both reductions in Localize mode, releasing the states of plant and
// supervisor once their working copies are made. True when both succeed;
// the controllers then carry the supervisor's forcible list.
bool localize_controllers(tds& plant, tds& supervisor, const tds& event_control,
                          const tds& tick_control, localize_outcome& outcome);
