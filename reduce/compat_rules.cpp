// The compatibility rules for the lower bound: rule labels, their rows, the successor columns, the order of rows.
#include "reduce/compat_rules.h"

#include <algorithm>
#include <new>

#include "store/model.h"

namespace {

// Successor columns cost 4 bytes per state and label: up to this many.
constexpr std::size_t max_columns = 64;

}  // namespace

// Starts from every state and strikes out whole rows: those disabling a label a enables, those
// enabling one it disables, and those whose flags clash. What remains agrees with consistent()
// called pair by pair, except that a itself is left out.
void consistent_row(const compat_rules& rel, int32_t a, const uint64_t* among, uint64_t* out) {
  std::fill(out, out + rel.words, ~uint64_t{0});
  // Bits past the last state must be clear, since callers count the set bits and use them as state
  // numbers. For n = 70 there are two words, and the last becomes (1 << 6) - 1 = 63, states 64 to
  // 69.
  if (rel.n % 64) out[rel.words - 1] = (uint64_t{1} << (rel.n % 64)) - 1;
  auto remove = [&](const uint64_t* row) {
    for (std::size_t w = 0; w < rel.words; ++w) out[w] &= ~row[w];
  };
  for (uint64_t k = rel.e_rule_start[a]; k < rel.e_rule_start[a + 1]; ++k)
    remove(rel.disabling.data() + static_cast<std::size_t>(rel.e_rule[k]) * rel.words);
  for (uint64_t k = rel.d_rule_start[a]; k < rel.d_rule_start[a + 1]; ++k)
    remove(rel.enabling.data() + static_cast<std::size_t>(rel.d_rule[k]) * rel.words);
  // Flipping the low bit keeps T and changes M: a state with flags 2 loses the states with flags
  // 3, while those with 0 or 1 stay.
  remove(rel.flag_rows.data() + static_cast<std::size_t>(rel.flags[a] ^ 1) * rel.words);
  if (among)
    for (std::size_t w = 0; w < rel.words; ++w) out[w] &= among[w];
  out[static_cast<std::size_t>(a) >> 6] &= ~(uint64_t{1} << (a & 63));
}

void make_compat_rules(const lower_bound_operand& op, compat_rules& rel) {
  const std::size_t m = rel.un();
  // Each state's slice is sorted within its own bounds, so sup.start indexes the sorted copy too.
  // The merge in each_common and the skipping of repeated labels below both rely on equal labels
  // being adjacent.
  rel.sorted = rel.sup.trans;
  for (std::size_t x = 0; x < m; ++x)
    std::stable_sort(rel.sorted.begin() + static_cast<std::ptrdiff_t>(rel.sup.start[x]),
                     rel.sorted.begin() + static_cast<std::ptrdiff_t>(rel.sup.start[x + 1]),
                     [](const reduction_tran& p, const reduction_tran& q) { return p.event < q.event; });

  // Rule labels.
  int32_t top = -1;
  for (int32_t e : op.d_set) top = std::max(top, e);
  // Maps a label's value to its rule number, -1 when no state disables it. A d_set of 7, 3, 7
  // gives label 7 number 0 and label 3 number 1, so rules ends at 2.
  std::vector<int32_t> rule_index(static_cast<std::size_t>(top + 1), -1);
  std::size_t rules = 0;
  for (int32_t e : op.d_set)
    if (e >= 0 && rule_index[static_cast<std::size_t>(e)] < 0)
      rule_index[static_cast<std::size_t>(e)] = static_cast<int32_t>(rules++);
  auto rule_of = [&](int32_t e) {
    return e >= 0 && e <= top ? rule_index[static_cast<std::size_t>(e)] : -1;
  };
  rel.mask_words = (rules + 63) / 64;
  if (!can_allocate(m, 2 * rel.mask_words * sizeof(uint64_t) + 64) ||
      !can_allocate(rules * 2 + 4, rel.words * sizeof(uint64_t)))
    throw std::bad_alloc();
  rel.e_mask.assign(m * rel.mask_words, 0);
  rel.d_mask.assign(m * rel.mask_words, 0);
  rel.flags.resize(m);
  rel.enabling.assign(rules * rel.words, 0);
  rel.disabling.assign(rules * rel.words, 0);
  rel.flag_rows.assign(4 * rel.words, 0);
  rel.e_rule_start.assign(m + 1, 0);
  rel.d_rule_start.assign(m + 1, 0);
  for (std::size_t x = 0; x < m; ++x) {
    const uint64_t bit = uint64_t{1} << (x & 63);
    const std::size_t word = x >> 6;
    rel.flags[x] = static_cast<uint8_t>(2 * (op.plant_marked[x] ? 1 : 0) + (rel.sup.marked[x] ? 1 : 0));
    rel.flag_rows[rel.flags[x] * rel.words + word] |= bit;
    for (uint64_t k = rel.sup.start[x]; k < rel.sup.start[x + 1]; ++k) {
      const int32_t r = rule_of(rel.sorted[k].event);
      // A repeated label sits right after its first occurrence here, so comparing with the
      // previous transition is enough to list each rule once per state.
      if (r < 0 || (k > rel.sup.start[x] && rel.sorted[k - 1].event == rel.sorted[k].event)) continue;
      rel.e_mask[x * rel.mask_words + static_cast<std::size_t>(r) / 64] |= uint64_t{1} << (r & 63);
      rel.enabling[static_cast<std::size_t>(r) * rel.words + word] |= bit;
      rel.e_rule.push_back(r);
    }
    rel.e_rule_start[x + 1] = rel.e_rule.size();
    // The disabled lists may cover fewer states than the supervisor has; a state beyond them
    // disables nothing, but its d_rule_start entry is still written below so that its range is
    // empty.
    if (x + 1 < op.d_start.size())
      for (uint64_t k = op.d_start[x]; k < op.d_start[x + 1]; ++k) {
        const int32_t r = rule_of(op.d_set[k]);
        // Unlike the transitions, the disabled list is not sorted here, so the mask bit already
        // set is what reveals a repeat.
        if (r < 0 || (rel.d_mask[x * rel.mask_words + static_cast<std::size_t>(r) / 64] >> (r & 63)) & 1) continue;
        rel.d_mask[x * rel.mask_words + static_cast<std::size_t>(r) / 64] |= uint64_t{1} << (r & 63);
        rel.disabling[static_cast<std::size_t>(r) * rel.words + word] |= bit;
        rel.d_rule.push_back(r);
      }
    rel.d_rule_start[x + 1] = rel.d_rule.size();
  }

  // Shared labels and, when the supervisor is deterministic on them and
  // they are few, their rel.successor columns.
  int32_t top_event = -1;
  for (const reduction_tran& t : rel.sorted) top_event = std::max(top_event, t.event);
  std::vector<int32_t> holders(static_cast<std::size_t>(top_event + 1), 0), last(holders.size(), -1);
  bool single = true;
  for (std::size_t x = 0; x < m; ++x)
    for (uint64_t k = rel.sup.start[x]; k < rel.sup.start[x + 1]; ++k) {
      const int32_t e = rel.sorted[k].event;
      if (e < 0) continue;
      const std::size_t ue = static_cast<std::size_t>(e);
      // last remembers the latest state seen with the label, so holders counts states and not
      // transitions. A second hit from the same state means two targets under one label, which a
      // single successor cell could not hold.
      if (last[ue] == static_cast<int32_t>(x)) {
        single = false;
        continue;
      }
      last[ue] = static_cast<int32_t>(x);
      ++holders[ue];
    }
  rel.shared_index.assign(holders.size(), -1);
  rel.shared = 0;
  // A label held by one state can never be common to two different states, so it gets no column.
  for (std::size_t e = 0; e < holders.size(); ++e)
    if (holders[e] >= 2) rel.shared_index[e] = static_cast<int32_t>(rel.shared++);
  // Negative labels never come from a file; a walk of common labels
  // treats them like the others.
  for (const reduction_tran& t : rel.sorted)
    if (t.event < 0) single = false;
  rel.by_label = single && rel.shared <= max_columns && can_allocate(rel.shared * m, sizeof(int32_t));
  if (rel.by_label) {
    rel.successor.assign(rel.shared * m, -1);
    for (std::size_t x = 0; x < m; ++x)
      for (uint64_t k = rel.sup.start[x]; k < rel.sup.start[x + 1]; ++k) {
        const int32_t s = rel.shared_index[static_cast<std::size_t>(rel.sorted[k].event)];
        if (s >= 0) rel.successor[x * rel.shared + static_cast<std::size_t>(s)] = rel.sorted[k].target;
      }
  } else {
    // With the index emptied, shared_of answers -1 for every label, and each_successor goes
    // through the sorted transitions instead.
    std::vector<int32_t>().swap(rel.shared_index);
  }

}

// The order vector doubles as the search queue: head runs over it while targets are appended. With
// 0 leading to 1 and 2, and 1 to 3, it holds 0, 1, 2, 3 and is returned as 3, 2, 1, 0. States that
// 0 cannot reach are added from later roots, so after the reversal they come first.
std::vector<int32_t> farthest_first(const compat_rules& rel) {
  std::vector<int32_t> order;
  order.reserve(rel.un());
  std::vector<uint8_t> visited(rel.un(), 0);
  for (int32_t root = 0; root < rel.n; ++root) {
    if (visited[root]) continue;
    visited[root] = 1;
    order.push_back(root);
    for (std::size_t head = order.size() - 1; head < order.size(); ++head) {
      const int32_t x = order[head];
      for (uint64_t k = rel.sup.start[x]; k < rel.sup.start[x + 1]; ++k) {
        const int32_t t = rel.sup.trans[k].target;
        if (!visited[t]) {
          visited[t] = 1;
          order.push_back(t);
        }
      }
    }
  }
  std::reverse(order.begin(), order.end());
  return order;
}
