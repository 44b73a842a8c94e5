// The predicates of the model's rules behind the debug checks.
#include "store/invariants.h"

#include <algorithm>
#include <cstddef>

namespace {

template <class T, class Less>
bool strictly_ascending(const T* first, const T* last, Less less) {
  // Comparing neighbours is enough because the order is transitive. Equal neighbours fail too,
  // since neither is less than the other, so a pass also rules out duplicates. Lists of zero or
  // one element pass.
  for (const T* p = first; p + 1 < last; ++p)
    if (!less(p[0], p[1])) return false;
  return true;
}

}  // namespace

bool trans_sorted(const state_array& states) {
  for (const des_state& s : states)
    if (!strictly_ascending(s.trans.data(), s.trans.data() + s.trans.size(), tran_less)) return false;
  return true;
}

bool targets_in_range(const state_array& states) {
  // Signed 64 bits keep the comparison with a signed target free of unsigned conversion. With n =
  // 3, targets 0 to 2 pass while -1 and 3 fail.
  const int64_t n = static_cast<int64_t>(states.size());
  for (const des_state& s : states)
    for (const des_tran& t : s.trans)
      if (t.target < 0 || t.target >= n) return false;
  return true;
}

bool model_holds(const state_array& states) { return trans_sorted(states) && targets_in_range(states); }

bool deterministic(const state_array& states) {
  // Only adjacent transitions are compared, so the answer relies on trans_sorted: events 1, 2, 1
  // would pass here unnoticed.
  for (const des_state& s : states)
    for (std::size_t k = 1; k < s.trans.size(); ++k)
      if (s.trans[k].event == s.trans[k - 1].event) return false;
  return true;
}

bool pairs_sorted(const pair_list& list) {
  return strictly_ascending(list.data(), list.data() + list.size(), [](const pair_entry& x, const pair_entry& y) {
    return x.first != y.first ? x.first < y.first : x.second < y.second;
  });
}

bool quads_sorted(const quad_list& list) {
  return strictly_ascending(list.data(), list.data() + list.size(), [](const quad_entry& x, const quad_entry& y) {
    if (x.a != y.a) return x.a < y.a;
    if (x.b != y.b) return x.b < y.b;
    if (x.c != y.c) return x.c < y.c;
    return x.d < y.d;
  });
}

bool events_sorted(const event_list& list) {
  return strictly_ascending(list.data(), list.data() + list.size(),
                            [](uint16_t a, uint16_t b) { return a < b; });
}

bool states_sorted(const state_list& list) {
  return strictly_ascending(list.data(), list.data() + list.size(),
                            [](int32_t a, int32_t b) { return a < b; });
}

bool bounds_sorted(const time_bound_list& bounds) {
  return strictly_ascending(bounds.data(), bounds.data() + bounds.size(),
                            [](const time_bound& a, const time_bound& b) { return a.event < b.event; });
}

bool tds_holds(const tds& automaton) {
  // A forcible label that no transition carries is accepted; only the list's own order counts.
  return model_holds(automaton.states) && events_sorted(automaton.forcible);
}

bool ads_holds(const ads& automaton) {
  return model_holds(automaton.states) && bounds_sorted(automaton.bounds);
}

bool control_holds(const tds& control) {
  if (control.initial != -1 || !control.forcible.empty()) return false;
  const auto by_event = [](const des_tran& a, const des_tran& b) { return a.event < b.event; };
  for (const des_state& s : control.states) {
    const std::size_t forced = vocal_field(s);
    // Must come before the subtraction below, which is unsigned and would wrap to a huge length.
    if (forced > s.trans.size()) return false;
    for (const des_tran& t : s.trans)
      if (t.target != 0) return false;
    // Covers only the disabled part: labels 3, 7, 5 with one forced check 3, 7 and leave the 5
    // free to stand out of order.
    if (!strictly_ascending(s.trans.data(), s.trans.data() + (s.trans.size() - forced), by_event))
      return false;
    // Sorting a copy brings repeats together across both parts while the record keeps its stored
    // order. Labels 3, 7, 3 with one forced pass the prefix check but fail here as 3, 3, 7.
    std::vector<des_tran> labels = s.trans;
    std::sort(labels.begin(), labels.end(), by_event);
    if (!strictly_ascending(labels.data(), labels.data() + labels.size(), by_event)) return false;
  }
  return true;
}
