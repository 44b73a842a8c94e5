// What is wrong with the data when a reduction (Supreduce, Localize) fails,
// as sentences for the closing screen.
#pragma once

#include <string>
#include <vector>

#include "ops/explain.h"
#include "store/model.h"

struct reduce_failure {
  std::vector<std::string> lines;
  bool has_string = false;  // the lines end with "after this string:", shown below them
  event_string events;
};

// The sentences for the failure code of a refused reduction (reduce/supreduce.h)
// over this plant and supervisor; "Internal error N" for a code without one.
reduce_failure explain_reduce_failure(const state_array& plant, const state_array& supervisor, int code);
