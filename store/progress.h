// Progress of long computations. The core counts what it has done and says
// so every few thousand steps; the shell decides whether and how to show it.
// With no listener set a report costs one test.
#pragma once

#include <cstdint>

// `what` names the unit counted ("states explored").
using progress_listener = void (*)(const char* what, uint64_t count);
void set_progress_listener(progress_listener listener);

extern progress_listener current_progress_listener;
inline void report_progress(const char* what, uint64_t count) {
  if (current_progress_listener != nullptr) current_progress_listener(what, count);
}

// Steps between two reports in the hot loops: often enough for a few
// reports a second, rare enough to cost nothing.
constexpr uint64_t progress_step = 1 << 16;
