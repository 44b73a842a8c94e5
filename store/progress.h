// Progress of long computations. The core counts what it has done and says
// so every few thousand steps, naming the phase it is in; the shell decides
// whether and how to show it. With no listener set a report costs one test.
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
void set_progress_listener(progress_listener listener);

extern progress_listener current_progress_listener;
extern const char* current_progress_operation;
inline void report_progress(const char* phase, uint64_t count) {
  if (current_progress_listener != nullptr)
    current_progress_listener(progress_point{current_progress_operation, phase, count});
}

// Names the operation of the phases reported while it lives (a product
// walked for Supcon reports as Supcon's); the one before comes back after.
struct progress_operation {
  const char* previous;
  explicit progress_operation(const char* name) : previous(current_progress_operation) {
    current_progress_operation = name;
  }
  ~progress_operation() { current_progress_operation = previous; }
  progress_operation(const progress_operation&) = delete;
  progress_operation& operator=(const progress_operation&) = delete;
};

// Steps between two reports in the hot loops: often enough for a few
// reports a second, rare enough to cost nothing.
constexpr uint64_t progress_step = 1 << 16;

// True on the steps at which a hot loop reports.
inline bool progress_due(uint64_t step) { return (step & (progress_step - 1)) == 0 && step > 0; }
