// Verify: whether a supervisor, however it was made, is a proper one for its
// plant (and, given the specification, the supremal one), each property with
// the shortest string that shows it false.
#pragma once

#include <cstdint>

#include "ops/explain.h"
#include "store/core_status.h"
#include "store/model.h"

// One property. A false one carries the shortest string that shows it; what
// the string shows is told by `kind` (see verify_report).
struct property_verdict {
  bool holds = true;
  int kind = 0;
  uint16_t event = 0;  // controllability: the label refused after the string
  event_string events;
};

// The behaviour checked is that of the supervisor in closed loop with the
// plant: their meet, numbered as products are.
//  controllable   kind 1: after the string the plant allows the uncontrollable
//                 label `event` and the supervisor refuses it; kind 2: the
//                 plant allows tick there, the supervisor refuses it and
//                 enables no forcible label of the plant.
//  nonblocking    after the string no state marked in both can be reached.
//  within         (with a specification) kind 1: the string (its last label
//                 included) is in the closed loop and not in the specification's
//                 language; kind 2: the string is marked by the closed loop and
//                 not by the specification.
//  supremal       (with a specification) the closed and marked languages of the
//                 closed loop equal those of Supcon(plant, specification);
//                 kind 1: the string is in Supcon's closed language only;
//                 kind 2: in the closed loop's only; kind 3: marked by Supcon's
//                 result only; kind 4: marked by the closed loop only.
struct verify_report {
  property_verdict controllable, nonblocking, within, supremal;
  bool with_spec = false;
  bool all_hold() const {
    return controllable.holds && nonblocking.holds && (!with_spec || (within.holds && supremal.holds));
  }
};

// The check, by its own search of the closed loop (Supcon is run only for
// the supremality against the specification). Refused, with nothing decided,
// when the plant's and the specification's forcible events disagree. Out of
// memory throws std::bad_alloc.
core_status verify_supervisor(const tds& plant, const tds& supervisor, const tds* spec, verify_report& report);
