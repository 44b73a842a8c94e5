// Progress of long computations. The core counts what it has done and says
// so every few thousand steps, naming the phase it is in; the caller that
// runs it hands the sink the reports go to and decides whether and how to
// show them. With no sink handed a report costs one test.
//
// A listener may also end the computation: it throws computation_stopped,
// which the core lets pass like an allocation failure (everything it holds
// is released on the way out) and only the procedure frame catches.
#pragma once

#include <cstdint>

struct computation_stopped {};

// `phase` is a printf format with one %s, where the count goes
// ("product %s states"); within one phase the count never falls.
// `operation` names the computation the phase belongs to ("Supcon"), or is
// null when none said so.
struct progress_point {
  const char* operation;
  const char* phase;
  uint64_t count;
};
using progress_listener = void (*)(const progress_point& point);

// Where the reports go: the caller's listener (none: reports are dropped)
// and the operation the phases belong to, which progress_operation names.
struct progress_sink {
  progress_listener listener = nullptr;
  const char* operation = nullptr;
};

// Hands `sink` to the computations run while the scope lives, the caller
// keeping it; the sink handed before comes back after.
class progress_scope {
 public:
  explicit progress_scope(progress_sink& sink);
  ~progress_scope();
  progress_scope(const progress_scope&) = delete;
  progress_scope& operator=(const progress_scope&) = delete;

 private:
  progress_sink* previous;
};

namespace progress_detail {
// The sink of the innermost progress_scope, or null; only the scope sets it.
extern progress_sink* handed;
}  // namespace progress_detail

inline void report_progress(const char* phase, uint64_t count) {
  const progress_sink* sink = progress_detail::handed;
  if (sink != nullptr && sink->listener != nullptr) sink->listener(progress_point{sink->operation, phase, count});
}

// Names the operation of the phases reported while it lives (a product
// walked for Supcon reports as Supcon's); the one before comes back after.
struct progress_operation {
  progress_sink* sink;
  const char* previous;
  explicit progress_operation(const char* name)
      : sink(progress_detail::handed), previous(sink != nullptr ? sink->operation : nullptr) {
    if (sink != nullptr) sink->operation = name;
  }
  ~progress_operation() {
    if (sink != nullptr) sink->operation = previous;
  }
  progress_operation(const progress_operation&) = delete;
  progress_operation& operator=(const progress_operation&) = delete;
};

// Steps between two reports in the hot loops: often enough for a few
// reports a second, rare enough to cost nothing.
constexpr uint64_t progress_step = 1 << 16;

// True on the steps at which a hot loop reports.
inline bool progress_due(uint64_t step) { return (step & (progress_step - 1)) == 0 && step > 0; }
