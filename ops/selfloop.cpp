// Selfloop and Complement.
#include "ops/selfloop.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "ops/reach.h"
#include "store/invariants.h"

event_list state_labels(const des_state& state) {
  event_list labels;
  for (const des_tran& t : state.trans)
    if (labels.empty() || labels.back() != t.event) labels.push_back(t.event);
  return labels;
}

event_list missing_labels(const event_list& labels, const event_list& present) {
  event_list missing;
  std::set_difference(labels.begin(), labels.end(), present.begin(), present.end(),
                      std::back_inserter(missing));
  return missing;
}

namespace {

// The labels of `all` that the sorted transition list does not carry, into
// `missing` (cleared first). One merge over both lists, no allocation once
// `missing` has grown to the label count.
void lacking(const event_list& all, const std::vector<des_tran>& trans, event_list& missing) {
  missing.clear();
  auto t = trans.begin();
  for (uint16_t e : all) {
    while (t != trans.end() && t->event < e) ++t;
    if (t == trans.end() || t->event != e) missing.push_back(e);
  }
}

}  // namespace

void complement_des(state_array& states, const event_list& auxiliary) {
  check_model(states);
  event_list labels = used_events(states);
  for (uint16_t e : auxiliary) insert_event(labels, e);

  const int32_t dump = static_cast<int32_t>(states.size());
  bool dump_needed = states.empty();
  event_list missing;
  missing.reserve(labels.size());
  std::vector<des_tran> merged;
  for (des_state& s : states) {
    s.status ^= marked_flag;
    s.has_origin = false;
    s.origin = 0;
    s.has_timers = false;
    std::vector<timer_entry>().swap(s.timers);
    lacking(labels, s.trans, missing);
    if (missing.empty()) continue;
    dump_needed = true;
    // The dump state's number is above every target, so each new transition
    // goes after all of the state's transitions with a smaller label.
    merged.clear();
    merged.reserve(s.trans.size() + missing.size());
    auto t = s.trans.begin();
    for (uint16_t e : missing) {
      while (t != s.trans.end() && t->event < e) merged.push_back(*t++);
      merged.push_back(des_tran{dump, e});
    }
    merged.insert(merged.end(), t, s.trans.end());
    s.trans.assign(merged.begin(), merged.end());
  }
  if (!dump_needed) return;

  des_state dump_state;
  dump_state.status = marked_flag;
  dump_state.trans.reserve(labels.size());
  for (uint16_t e : labels) dump_state.trans.push_back(des_tran{dump, e});
  states.push_back(std::move(dump_state));
}

const time_bound* conflicting_bound(const time_bound_list& bounds, const time_bound_list& added) {
  for (const time_bound& b : added) {
    const time_bound* old = find_time_bound(bounds, b.event);
    if (old != nullptr && std::max(old->lower, b.lower) > std::min(old->upper, b.upper)) return &b;
  }
  return nullptr;
}
