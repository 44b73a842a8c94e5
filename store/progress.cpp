// Progress of long computations: the sink handed by the caller.
#include "store/progress.h"

progress_sink* progress_detail::handed = nullptr;

progress_scope::progress_scope(progress_sink& sink) : previous(progress_detail::handed) {
  progress_detail::handed = &sink;
}

progress_scope::~progress_scope() { progress_detail::handed = previous; }
