// Vocalize: copies of vocalized targets and the redirection of the entries.
//
// The entries are bucketed by target once; the bucket of a state x, E(x),
// holds the entries into x in list order. The user's entries have sources
// below the state count n and the appended ones have copies (n and up) as
// sources, appended in increasing copy number and, per copy, in transition
// order, so both the list and every bucket stay sorted by appending alone.
// The lookup "first entry with source x, event e, target t" only ever meets
// the user's part of the list, since x < n.
#include "hier/vocalize.h"

#include <algorithm>
#include <new>

#include "ops/reach.h"
#include "store/invariants.h"

namespace {

bool same_key(const quad_entry& q, int32_t source, uint16_t event, int32_t target) {
  return q.a == source && q.b == event && q.c == target;
}

// The output of the first user entry (source, event, target), or -1.
int first_output(const vocal_list& entries, std::size_t user_count, int32_t source,
                 uint16_t event, int32_t target) {
  auto end = entries.begin() + static_cast<std::ptrdiff_t>(user_count);
  auto it = std::lower_bound(entries.begin(), end, quad_entry{source, event, target, INT16_MIN},
                             [](const quad_entry& x, const quad_entry& y) {
                               if (x.a != y.a) return x.a < y.a;
                               if (x.b != y.b) return x.b < y.b;
                               if (x.c != y.c) return x.c < y.c;
                               return x.d < y.d;
                             });
  return it != end && same_key(*it, source, event, target) ? it->d : -1;
}

}  // namespace

redirect_outcome redirect_tran(std::vector<des_tran>& trans, uint16_t event, int32_t from,
                               int32_t to) {
  const des_tran old_tran{from, event}, new_tran{to, event};
  auto at = std::lower_bound(trans.begin(), trans.end(), old_tran, tran_less);
  if (at == trans.end() || !(*at == old_tran)) return redirect_outcome::absent;
  auto there = std::lower_bound(trans.begin(), trans.end(), new_tran, tran_less);
  if (there != trans.end() && *there == new_tran) {
    trans.erase(at);
    return redirect_outcome::merged;
  }
  // Only the target changes, so the record moves within its event's run.
  at->target = to;
  while (at + 1 != trans.end() && tran_less(at[1], at[0])) {
    std::swap(at[0], at[1]);
    ++at;
  }
  while (at != trans.begin() && tran_less(at[0], at[-1])) {
    std::swap(at[0], at[-1]);
    --at;
  }
  return redirect_outcome::moved;
}

void vocalize_core(state_array& states, vocal_list& entries) {
  check_model(states);
  check_quads(entries);
  const int32_t n = static_cast<int32_t>(states.size());
  const std::size_t user_count = entries.size();
  std::vector<std::vector<quad_entry>> into(static_cast<std::size_t>(n));
  for (const quad_entry& q : entries)
    if (q.c >= 0 && q.c < n) into[static_cast<std::size_t>(q.c)].push_back(q);

  std::size_t copies = 0;
  std::vector<int16_t> outputs;
  for (const std::vector<quad_entry>& bucket : into) {
    outputs.clear();
    for (const quad_entry& q : bucket) outputs.push_back(q.d);
    std::sort(outputs.begin(), outputs.end());
    copies += static_cast<std::size_t>(std::unique(outputs.begin(), outputs.end()) - outputs.begin());
  }
  if (!can_allocate(static_cast<std::size_t>(n) + copies, sizeof(des_state))) throw std::bad_alloc();
  states.resize(static_cast<std::size_t>(n) + copies);

  int32_t m = n;
  for (int32_t x = 0; x < n; ++x) {
    std::vector<quad_entry>& ex = into[static_cast<std::size_t>(x)];
    if (ex.empty()) continue;
    outputs.clear();
    for (const quad_entry& q : ex) outputs.push_back(q.d);
    std::sort(outputs.begin(), outputs.end());
    outputs.erase(std::unique(outputs.begin(), outputs.end()), outputs.end());

    for (std::size_t k = 0; k < outputs.size(); ++k) {
      const int32_t copy = m + static_cast<int32_t>(k);
      des_state& c = states[static_cast<std::size_t>(copy)];
      c.status = states[static_cast<std::size_t>(x)].status & marked_flag;
      set_vocal_field(c, static_cast<unsigned>(outputs[k]));
      c.trans = states[static_cast<std::size_t>(x)].trans;
      for (const des_tran& t : c.trans) {
        const int output = first_output(entries, user_count, x, t.event, t.target);
        if (output < 0) continue;
        const quad_entry added{copy, t.event, t.target, static_cast<int16_t>(output)};
        entries.push_back(added);
        // An entry into a state already done names a transition redirected
        // before x was copied: it cannot occur, and would change nothing.
        if (t.target >= x && t.target < n) into[static_cast<std::size_t>(t.target)].push_back(added);
      }
    }
    for (std::size_t k = 0; k < outputs.size(); ++k) {
      const int32_t copy = m + static_cast<int32_t>(k);
      for (const quad_entry& q : ex) {
        if (q.d != outputs[k]) continue;
        std::vector<des_tran>& trans = states[static_cast<std::size_t>(q.a)].trans;
        if (redirect_tran(trans, q.b, x, copy) == redirect_outcome::absent)
          insert_tran(trans, q.b, copy);
      }
    }
    m += static_cast<int32_t>(outputs.size());
    std::vector<quad_entry>().swap(ex);
  }
  reach_states(states);
}
