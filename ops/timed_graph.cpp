// Timed graph: TTG states found by hash, timers and transitions kept flat.
//
// The hash table holds one slot per TTG state: the upper 32 bits of the
// state's hash (its tag) and the state number plus one (0 = empty slot).
// Open addressing with linear probing from the slot the tag picks; the table
// doubles before it is half full. Two TTG states are equal when they share
// the ATG state and every timer value; no two equal states are ever made,
// so the state a lookup finds is the only candidate a scan could find.
#include "ops/timed_graph.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "ops/reach.h"

namespace {

constexpr std::size_t label_space = 65536;  // every value a 16-bit label can take
constexpr uint16_t scratch_flags = reached_flag | coreachable_flag;
constexpr std::size_t initial_slots = std::size_t{1} << 12;

inline uint16_t default_of(const time_bound& b) {
  return b.upper != max_time_bound ? b.upper : b.lower;
}

inline uint64_t ttg_hash(int32_t atg_state, const uint16_t* values, std::size_t count) {
  uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(atg_state)) * 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < count; ++i) h = (h ^ values[i]) * 0xFF51AFD7ED558CCDull;
  h ^= h >> 31;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 29;
  return h;
}

inline std::size_t home_slot(uint32_t tag, std::size_t slot_count) {
  return static_cast<std::size_t>(tag) >> (32 - std::countr_zero(slot_count));
}

void place_slot(std::vector<uint64_t>& slots, uint64_t entry) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = home_slot(static_cast<uint32_t>(entry >> 32), slots.size());
  while (slots[i] != 0) i = (i + 1) & mask;
  slots[i] = entry;
}

void grow_slots(ttg_builder& b) {
  std::vector<uint64_t> bigger(b.slots.size() * 2, 0);
  for (uint64_t entry : b.slots)
    if (entry != 0) place_slot(bigger, entry);
  b.slots.swap(bigger);
}

// The state equal to the candidate whose values start at `base`, or -1.
int32_t find_equal(const ttg_builder& b, int32_t atg_state, std::size_t base, std::size_t count,
                   uint32_t tag) {
  const std::size_t mask = b.slots.size() - 1;
  const uint16_t* candidate = b.values.data() + base;
  for (std::size_t i = home_slot(tag, b.slots.size());; i = (i + 1) & mask) {
    const uint64_t entry = b.slots[i];
    if (entry == 0) return -1;
    if (static_cast<uint32_t>(entry >> 32) != tag) continue;
    const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(entry) - 1);
    if (b.atg_of[s] != atg_state) continue;
    if (count == 0 ||
        std::memcmp(b.values.data() + b.value_start[s], candidate, count * sizeof(uint16_t)) == 0)
      return s;
  }
}

// The table doubles before it is half full, which keeps probe chains short.
inline bool hash_too_full(const ttg_builder& b) { return (b.used_slots + 1) * 2 >= b.slots.size(); }

// Makes the state whose values were just appended at `base` a TTG state.
int32_t new_state(ttg_builder& b, int32_t atg_state, std::size_t base, uint16_t status,
                  uint32_t tag) {
  const int32_t s = static_cast<int32_t>(b.atg_of.size());
  b.atg_of.push_back(atg_state);
  b.value_start.push_back(base);
  b.status.push_back(status);
  if (hash_too_full(b)) grow_slots(b);
  place_slot(b.slots, (static_cast<uint64_t>(tag) << 32) | (static_cast<uint32_t>(s) + 1u));
  ++b.used_slots;
  return s;
}

}  // namespace

uint16_t default_timer(const time_bound_list& bounds, uint16_t event) {
  const time_bound* b = find_time_bound(bounds, event);
  return b ? default_of(*b) : 0;
}

void update_timers(std::vector<timer_entry>& timers, const std::vector<des_tran>& trans,
                   const time_bound_list& bounds, uint16_t event) {
  std::vector<timer_entry> next;
  next.reserve(trans.size());
  std::size_t i = 0;
  for (const des_tran& t : trans) {
    while (i < timers.size() && timers[i].event < t.event) ++i;  // labels gone
    if (i < timers.size() && timers[i].event == t.event) {
      uint16_t v = t.event == event ? default_timer(bounds, t.event) : timers[i].timer;
      next.push_back(timer_entry{t.event, v});
      ++i;
    } else {
      next.push_back(timer_entry{t.event, default_timer(bounds, t.event)});
    }
  }
  timers.swap(next);
}

int32_t add_ttg_successor(ttg_builder& b, int32_t source, int32_t atg_state, uint16_t event) {
  const state_array& atg = *b.atg;
  const std::vector<des_tran>& into = atg[static_cast<std::size_t>(atg_state)].trans;
  const std::vector<des_tran>& from = atg[static_cast<std::size_t>(b.atg_of[source])].trans;
  const std::size_t count = into.size();
  const std::size_t base = b.values.size();
  const std::size_t old = b.value_start[source];
  b.values.resize(base + count);
  uint16_t* v = b.values.data();
  if (event == tick_event) {
    for (std::size_t k = 0; k < count; ++k) v[base + k] = v[old + k] > 0 ? v[old + k] - 1 : 0;
  } else {
    // The walk of update_timers over the source's labels and values.
    std::size_t i = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const uint16_t e = into[k].event;
      while (i < from.size() && from[i].event < e) ++i;
      if (i < from.size() && from[i].event == e) {
        v[base + k] = e == event ? default_of(b.bound_of[e]) : v[old + i];
        ++i;
      } else {
        v[base + k] = default_of(b.bound_of[e]);
      }
    }
  }
  uint16_t status = atg[static_cast<std::size_t>(atg_state)].status & ~scratch_flags;
  if (b.mark_default_only) {
    bool at_default = event != tick_event;
    for (std::size_t k = 0; at_default && k < count; ++k)
      at_default = v[base + k] == default_of(b.bound_of[into[k].event]);
    if (!at_default) status &= static_cast<uint16_t>(~marked_flag);
  }
  const uint32_t tag = static_cast<uint32_t>(ttg_hash(atg_state, v + base, count) >> 32);
  int32_t target = find_equal(b, atg_state, base, count, tag);
  if (target >= 0)
    b.values.resize(base);
  else
    target = new_state(b, atg_state, base, status, tag);
  if (event != tick_event) {
    b.pending.push_back(des_tran{target, event});
  } else {
    // tick goes in label order, so the list stays sorted.
    des_tran t{target, event};
    auto at = std::lower_bound(b.pending.begin(), b.pending.end(), t, tran_less);
    if (at == b.pending.end() || !(*at == t)) b.pending.insert(at, t);
  }
  return target;
}

namespace {

// Eligibility at state s: each timer in order, then tick unless a deadline
// has come.
void expand_state(ttg_builder& b, int32_t s) {
  const int32_t x = b.atg_of[s];
  const std::vector<des_tran>& trans = (*b.atg)[static_cast<std::size_t>(x)].trans;
  const std::size_t start = b.value_start[s];
  b.pending.clear();
  bool tick_possible = true;
  for (std::size_t k = 0; k < trans.size(); ++k) {
    const time_bound& bound = b.bound_of[trans[k].event];
    const int t = b.values[start + k];  // read again: the pool moves as states are made
    const int lower = bound.lower, upper = bound.upper;
    const bool finite = upper != max_time_bound;
    bool occurs;
    if (t == 0 && finite) {
      occurs = true;
      tick_possible = false;
    } else {
      occurs = (t > 0 && finite && t <= upper - lower) || (t == 0 && !finite);
    }
    if (occurs) add_ttg_successor(b, s, trans[k].target, trans[k].event);
  }
  if (tick_possible) add_ttg_successor(b, s, x, tick_event);
  b.trans.insert(b.trans.end(), b.pending.begin(), b.pending.end());
  b.trans_start.push_back(b.trans.size());
}

void start_builder(ttg_builder& b, const ads& atg, bool mark_default_only) {
  b.atg = &atg.states;
  b.mark_default_only = mark_default_only;
  b.bound_of.assign(label_space, time_bound{0, 0, max_time_bound, 0});
  for (const time_bound& t : atg.bounds) b.bound_of[t.event] = t;
  b.slots.assign(initial_slots, 0);
  const std::vector<des_tran>& trans = atg.states[0].trans;
  for (const des_tran& t : trans) b.values.push_back(default_of(b.bound_of[t.event]));
  const uint32_t tag = static_cast<uint32_t>(ttg_hash(0, b.values.data(), trans.size()) >> 32);
  new_state(b, 0, 0, atg.states[0].status & ~scratch_flags, tag);
  b.trans_start.push_back(0);
}

// State records from the flat lists.
void make_records(ttg_builder& b, tds& result) {
  const state_array& atg = *b.atg;
  const std::size_t n = b.atg_of.size();
  if (!resize_states(result.states, static_cast<int32_t>(n))) throw std::bad_alloc();
  for (std::size_t s = 0; s < n; ++s) {
    des_state& r = result.states[s];
    r.status = b.status[s];
    r.has_origin = true;
    r.origin = b.atg_of[s];
    r.has_timers = true;
    const std::vector<des_tran>& labels = atg[static_cast<std::size_t>(b.atg_of[s])].trans;
    r.timers.resize(labels.size());
    for (std::size_t k = 0; k < labels.size(); ++k)
      r.timers[k] = timer_entry{labels[k].event, b.values[b.value_start[s] + k]};
    r.trans.assign(b.trans.begin() + static_cast<std::ptrdiff_t>(b.trans_start[s]),
                   b.trans.begin() + static_cast<std::ptrdiff_t>(b.trans_start[s + 1]));
  }
}

}  // namespace

bool timed_graph(const ads& atg, bool mark_default_only, tds& result) {
  result = tds();
  if (atg.states.empty()) return true;
  try {
    ttg_builder b;
    start_builder(b, atg, mark_default_only);
    for (int32_t s = 0; s < static_cast<int32_t>(b.atg_of.size()); ++s) expand_state(b, s);
    std::vector<uint64_t>().swap(b.slots);
    make_records(b, result);
    // Forcible: the labels other than tick that occur and whose bound says so.
    std::vector<uint8_t> used(label_space, 0);
    for (const des_state& s : result.states)
      for (const des_tran& t : s.trans) used[t.event] = 1;
    for (const time_bound& t : atg.bounds)
      if (t.event != tick_event && t.forcible != 0 && used[t.event]) result.forcible.push_back(t.event);
  } catch (const std::bad_alloc&) {
    mem_error = 1;
    result = tds();
    return false;
  }
  return true;
}
