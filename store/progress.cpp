// Progress of long computations.
#include "store/progress.h"

// Defines the globals report_progress reads; with the listener null, reports do nothing.
progress_listener current_progress_listener = nullptr;
const char* current_progress_operation = nullptr;

void set_progress_listener(progress_listener listener) { current_progress_listener = listener; }
