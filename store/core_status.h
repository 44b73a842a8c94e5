// How a computation of the core ends: done, or the reason it refused.
//
// Every computation that can refuse its operands answers with one of these,
// so that the shell and the command line map a reason to its message (and
// the command line to its exit status) in one way. Data that a message needs
// beyond the reason (a bad target, a failure code) travel with the result.
#pragma once

enum class core_status {
  done,
  inconsistent_forcible,  // operands disagree on which labels are forcible
  bounds_violated,        // a shared label whose lower bound exceeds its upper bound
  too_large,              // more states than a file can hold
  labels_exhausted,       // no free label left for a new event
  target_out_of_range,    // a transition or a requested target outside the automaton
  empty_operand,          // an operand of 0 states: nothing to compute
  own_result,             // the operand is already its own result (a supervisor too small to reduce)
  unreachable,            // a state the computation cannot account for from the initial state
};
