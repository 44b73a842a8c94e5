// Localization: a supervisor split into an event controller and a tick controller.
//
// Both controllers are reductions of the supervisor (DES2) over the plant
// (DES1) without the marking rule, each from control data of its own: the
// event controller keeps the distinctions that matter for the listed events,
// the tick controller those that matter for preempting tick by the listed
// forcible events. Files: the tick control data stay as DES4's name with
// ".DAT"; the event control data live in a temporary file (DES3's name with
// "tmp" and ".DAT", a name no typed name can take, as typed names are upper
// case) that is removed whatever the outcome.
#pragma once

#include <string>

#include "reduce/supreduce.h"
#include "store/model.h"

// Fset: the plant's forcible labels that the supervisor uses and the list names.
event_list localize_forcible(const tds& plant, const tds& supervisor, const event_list& events);

// Both control data of the meet of plant and supervisor, one record per
// supervisor state: the events of the list that the supervisor disables;
// and tick where the supervisor disables it while a label of Fset is
// enabled to preempt it, or nothing at all is enabled. Meet states are taken
// in order, so a later one of the same supervisor state, with tick disabled
// and no label of Fset enabled, takes the tick out again. False and
// mem_error when memory ran out.
bool localize_control_data(const tds& plant, const tds& supervisor, const event_list& events,
                           tds& event_control, tds& tick_control);

// The files of one Localize run; `dir` ends with "/".
struct localize_names {
  std::string dir, plant, supervisor, event_controller, tick_controller;
};
std::string localize_temp_base(const localize_names& names);  // without ".DAT"

enum class localize_status {
  done,
  inconsistent_forcible,  // nothing written
  out_of_memory,          // mem_error set
  no_control_data,        // a control data file could not be written
  not_generated,          // a reduction failed: see the codes; DES3, DES4 untouched
};

struct localize_outcome {
  int event_code = 0;  // result codes of the two reductions (both always run)
  int tick_code = 0;
  int32_t event_states = 0, tick_states = 0;
  long event_transitions = 0, tick_transitions = 0;
};

// Given DES1 and DES2 as loaded from their files: checks their forcible
// events, writes the event control data (temporary) and the tick control data.
localize_status localize_prepare(const localize_names& names, const tds& plant,
                                 const tds& supervisor, const event_list& events);

// Runs both reductions and, when both succeed, writes DES3 and DES4 with
// DES2's forcible list. A failed reduction leaves DES3 and DES4 as they
// were. The temporary event control data file is removed in every case.
localize_status localize_generate(const localize_names& names, localize_outcome& outcome);
