// Structural soundness of a stored TDS.
#include "ops/sanity.h"

bool tds_sane(const state_array& states) {
  const int64_t count = static_cast<int64_t>(states.size());
  for (const des_state& s : states)
    for (const des_tran& t : s.trans)
      if (t.event > max_user_event || t.target < 0 || t.target >= count) return false;
  return true;
}
