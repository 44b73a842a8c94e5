// Timed graph: TTG states found by hash, their timers kept flat.
//
// The hash table holds one 64-bit slot per TTG state: the top 28 bits of the
// hash of its key (ATG state and timer values) and, below them, the offset of
// its key header in `keys`; all ones marks an empty slot. The slot's tag
// picks its home (its top bits) and filters (the rest); open addressing with
// linear probing, and the table doubles before it is half full. A lookup
// reads the slot and then one key, which holds the state number, so it costs
// two cache misses on a large graph; the successors of the next few states
// are made, and their slots and keys fetched, before they are looked up.
// States are still settled one after another, so the numbering is that of
// the plain breadth-first construction. Two TTG states are equal when they
// share the ATG state and every timer value; no two equal states are ever
// made, so the state a lookup finds is the only one a scan could find.
#include "ops/timed_graph.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "ops/products.h"
#include "store/invariants.h"
#include "store/progress.h"

namespace {

constexpr std::size_t key_header = 4;  // state number and ATG state, 2 words each
constexpr int offset_bits = 36;        // key offsets up to 2^36 words (128 GB)
constexpr int tag_bits = 64 - offset_bits;
constexpr uint64_t offset_mask = (uint64_t{1} << offset_bits) - 1;
constexpr uint64_t empty_slot = ~uint64_t{0};
constexpr std::size_t initial_slots = std::size_t{1} << 12;
// The home of a slot comes from its tag, so the table cannot outgrow it.
constexpr std::size_t max_slots = std::size_t{1} << tag_bits;

// Room for `count` items, doubling: the large lists of a big graph move to
// huge pages as they grow, which spares a page fault per 4 KB filled.
template <class T>
inline void make_space(std::vector<T>& list, std::size_t count) {
  if (count > list.capacity()) reserve_large(list, std::max(count, 2 * list.capacity()));
}

inline uint16_t default_of(const time_bound& b) {
  return b.upper != max_time_bound ? b.upper : b.lower;
}

inline uint32_t key_tag(int32_t atg_state, const uint16_t* values, std::size_t count) {
  uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(atg_state)) * 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < count; ++i) h = (h ^ values[i]) * 0xFF51AFD7ED558CCDull;
  h ^= h >> 31;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 29;
  return static_cast<uint32_t>(h >> (64 - tag_bits));
}

inline std::size_t home_slot(uint32_t tag, std::size_t slot_count) {
  return static_cast<std::size_t>(tag) >> (tag_bits - std::countr_zero(slot_count));
}

inline void put_word_pair(uint16_t* at, uint32_t value) {
  at[0] = static_cast<uint16_t>(value);
  at[1] = static_cast<uint16_t>(value >> 16);
}
inline uint32_t word_pair(const uint16_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 16);
}

void place_slot(std::vector<uint64_t>& slots, uint64_t entry) {
  const std::size_t mask = slots.size() - 1;
  std::size_t i = home_slot(static_cast<uint32_t>(entry >> offset_bits), slots.size());
  while (slots[i] != empty_slot) i = (i + 1) & mask;
  slots[i] = entry;
}

// The table doubles before it is half full, which keeps probe chains short.
void make_room(ttg_builder& b) {
  if ((b.used_slots + 1) * 2 < b.slots.size()) return;
  if (b.slots.size() >= max_slots) {
    if (b.used_slots + 1 < b.slots.size()) return;  // fuller, still correct
    throw std::bad_alloc();
  }
  std::vector<uint64_t> bigger;
  reserve_large(bigger, b.slots.size() * 2);  // probed at random: huge pages spare TLB misses
  bigger.assign(b.slots.size() * 2, empty_slot);
  for (uint64_t entry : b.slots)
    if (entry != empty_slot) place_slot(bigger, entry);
  b.slots.swap(bigger);
}

// A successor under construction: its key lies at `at` in `keys`.
struct candidate {
  std::size_t at;
  std::size_t count;  // timer values
  int32_t atg_state;
  uint32_t tag;
  uint16_t status;
  uint16_t event;
};

// Appends the key of the successor of `source` entering `atg_state` by
// `event`: a count-down when time passes (the source's own ATG state), else
// update_timers. An ATG transition labelled 0, which an activity graph
// should not have, is an event like any other here: its target gets timers
// for its own transitions, so every key keeps the length its ATG state gives.
candidate make_candidate(ttg_builder& b, int32_t source, int32_t atg_state, uint16_t event,
                         bool time_passes) {
  const state_array& atg = *b.atg;
  const std::vector<des_tran>& into = atg[static_cast<std::size_t>(atg_state)].trans;
  const std::vector<des_tran>& from = atg[static_cast<std::size_t>(b.atg_of[source])].trans;
  candidate c{b.keys.size(), into.size(), atg_state, 0, 0, event};
  if (c.at + key_header + c.count > offset_mask) throw std::bad_alloc();
  make_space(b.keys, c.at + key_header + c.count);
  b.keys.resize(c.at + key_header + c.count);
  uint16_t* key = b.keys.data() + c.at;
  uint16_t* v = key + key_header;
  const uint16_t* old = b.keys.data() + b.value_start[source];
  put_word_pair(key + 2, static_cast<uint32_t>(atg_state));
  if (time_passes) {
    for (std::size_t k = 0; k < c.count; ++k) v[k] = old[k] > 0 ? old[k] - 1 : 0;
  } else {
    // The walk of update_timers over the source's labels and values.
    std::size_t i = 0;
    for (std::size_t k = 0; k < c.count; ++k) {
      const uint16_t e = into[k].event;
      while (i < from.size() && from[i].event < e) ++i;
      if (i < from.size() && from[i].event == e) {
        v[k] = e == event && event != tick_event ? default_of(b.bound_of[e]) : old[i];
        ++i;
      } else {
        v[k] = default_of(b.bound_of[e]);
      }
    }
  }
  c.status = atg[static_cast<std::size_t>(atg_state)].status & ~scratch_flags;
  if (b.mark_default_only) {
    bool at_default = !time_passes;
    for (std::size_t k = 0; at_default && k < c.count; ++k)
      at_default = v[k] == default_of(b.bound_of[into[k].event]);
    if (!at_default) c.status &= static_cast<uint16_t>(~marked_flag);
  }
  c.tag = key_tag(atg_state, v, c.count);
  return c;
}

// The state equal to the candidate, or else a new state whose key is moved
// down to `write_at` (the end of the kept keys), which then moves past it.
int32_t settle_candidate(ttg_builder& b, const candidate& c, std::size_t& write_at) {
  const std::size_t mask = b.slots.size() - 1;
  const uint16_t* key = b.keys.data() + c.at;
  for (std::size_t i = home_slot(c.tag, b.slots.size());; i = (i + 1) & mask) {
    const uint64_t entry = b.slots[i];
    if (entry == empty_slot) break;
    if (static_cast<uint32_t>(entry >> offset_bits) != c.tag) continue;
    const uint16_t* other = b.keys.data() + (entry & offset_mask);
    if (word_pair(other + 2) == static_cast<uint32_t>(c.atg_state) &&
        std::equal(key + key_header, key + key_header + c.count, other + key_header))
      return static_cast<int32_t>(word_pair(other));
  }
  const int32_t s = static_cast<int32_t>(b.atg_of.size());
  uint16_t* keys = b.keys.data();
  if (write_at != c.at) std::memmove(keys + write_at, keys + c.at, (key_header + c.count) * sizeof(uint16_t));
  put_word_pair(keys + write_at, static_cast<uint32_t>(s));
  make_space(b.atg_of, b.atg_of.size() + 1);
  make_space(b.status, b.status.size() + 1);
  make_space(b.value_start, b.value_start.size() + 1);
  b.atg_of.push_back(c.atg_state);
  b.status.push_back(c.status);
  b.value_start.push_back(write_at + key_header);
  make_room(b);
  place_slot(b.slots, (static_cast<uint64_t>(c.tag) << offset_bits) | write_at);
  ++b.used_slots;
  write_at += key_header + c.count;
  return s;
}

// A non-tick transition goes at the end of the list, tick in label order, so
// that the list, filled by ascending label with tick last, ends sorted.
void add_pending(ttg_builder& b, int32_t target, uint16_t event) {
  const des_tran t{target, event};
  if (event != tick_event) {
    b.pending.push_back(t);
    return;
  }
  auto at = std::lower_bound(b.pending.begin(), b.pending.end(), t, tran_less);
  if (at == b.pending.end() || !(*at == t)) b.pending.insert(at, t);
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
      uint16_t v = t.event == event && event != tick_event ? default_timer(bounds, t.event)
                                                           : timers[i].timer;
      next.push_back(timer_entry{t.event, v});
      ++i;
    } else {
      next.push_back(timer_entry{t.event, default_timer(bounds, t.event)});
    }
  }
  timers.swap(next);
}

int32_t add_ttg_successor(ttg_builder& b, int32_t source, int32_t atg_state, uint16_t event) {
  const candidate c = make_candidate(b, source, atg_state, event, event == tick_event);
  std::size_t write_at = c.at;
  const int32_t target = settle_candidate(b, c, write_at);
  b.keys.resize(write_at);
  add_pending(b, target, event);
  return target;
}

namespace {

// Eligibility at state s: each timer in order, then tick unless a deadline
// has come. The successors' keys are made at the end of `keys`, in the order
// in which they will be settled, and their home slots are fetched.
void make_batch(ttg_builder& b, int32_t s, std::vector<candidate>& batch) {
  const int32_t x = b.atg_of[s];
  const std::vector<des_tran>& trans = (*b.atg)[static_cast<std::size_t>(x)].trans;
  const std::size_t start = b.value_start[s];
  batch.clear();
  bool tick_possible = true;
  for (std::size_t k = 0; k < trans.size(); ++k) {
    const time_bound& bound = b.bound_of[trans[k].event];
    const int t = b.keys[start + k];  // read again: the keys move as candidates are made
    const int lower = bound.lower, upper = bound.upper;
    const bool finite = upper != max_time_bound;
    bool occurs;
    if (t == 0 && finite) {
      occurs = true;
      tick_possible = false;
    } else {
      occurs = (t > 0 && finite && t <= upper - lower) || (t == 0 && !finite);
    }
    if (occurs) batch.push_back(make_candidate(b, s, trans[k].target, trans[k].event, false));
  }
  if (tick_possible) batch.push_back(make_candidate(b, s, x, tick_event, true));
  for (const candidate& c : batch) __builtin_prefetch(&b.slots[home_slot(c.tag, b.slots.size())]);
}

// The keys named by the batch's home slots, fetched before they are compared.
void fetch_keys(const ttg_builder& b, const std::vector<candidate>& batch) {
  for (const candidate& c : batch) {
    const uint64_t entry = b.slots[home_slot(c.tag, b.slots.size())];
    if (entry != empty_slot) __builtin_prefetch(b.keys.data() + (entry & offset_mask));
  }
}

// Settles the batch in order, so that the numbering is that of one
// add_ttg_successor after another; the keys of new states are kept from
// `write_at` on. Then the expanded state's transitions are filed.
void settle_batch(ttg_builder& b, const std::vector<candidate>& batch, std::size_t& write_at) {
  b.pending.clear();
  for (const candidate& c : batch) add_pending(b, settle_candidate(b, c, write_at), c.event);
  make_space(b.trans_of, b.trans_of.size() + 1);
  b.trans_of.emplace_back(b.pending.begin(), b.pending.end());
}

// How many states ahead of the one being settled have their successors made
// (and home slots fetched); the keys the slots name are fetched one state
// ahead. Three states give the slot fetches the time of three settlings to
// arrive.
constexpr int32_t lookahead = 3;

// The successors of one state, made ahead; `origin` is where its keys begin.
struct pending_batch {
  std::size_t origin = 0;
  std::vector<candidate> items;
};

// Moves the keys of the batches still pending, which lie together from
// `from` to the end of the pool, down to `write_at`, where the kept keys end.
void close_gap(ttg_builder& b, std::vector<pending_batch>& ring, int32_t first, int32_t last,
               std::size_t write_at) {
  if (first >= last) {
    b.keys.resize(write_at);
    return;
  }
  const std::size_t from = ring[static_cast<std::size_t>(first % (lookahead + 1))].origin;
  const std::size_t shift = from - write_at;
  const std::size_t span = b.keys.size() - from;
  if (shift == 0) return;
  std::memmove(b.keys.data() + write_at, b.keys.data() + from, span * sizeof(uint16_t));
  for (int32_t t = first; t < last; ++t) {
    pending_batch& p = ring[static_cast<std::size_t>(t % (lookahead + 1))];
    p.origin -= shift;
    for (candidate& c : p.items) c.at -= shift;
  }
  b.keys.resize(write_at + span);
}

// States are expanded in number order, each settled in turn; the successors
// of the next states are made while this one's wait, so that the cache
// misses of several states' slots and keys overlap with the work between.
void expand_all(ttg_builder& b) {
  std::vector<pending_batch> ring(lookahead + 1);
  std::size_t write_at = b.keys.size();
  int32_t made = 0;  // states whose successors are made
  for (int32_t s = 0; s < static_cast<int32_t>(b.atg_of.size()); ++s) {
    // A graph past the limit could never be filed: stop before it fills memory.
    if (b.atg_of.size() > b.max_states) {
      b.too_large = true;
      return;
    }
    if (progress_due(static_cast<uint64_t>(s)))
      report_progress("timed graph %s states expanded", static_cast<uint64_t>(s));
    while (made <= s + lookahead && made < static_cast<int32_t>(b.atg_of.size())) {
      pending_batch& p = ring[static_cast<std::size_t>(made % (lookahead + 1))];
      p.origin = b.keys.size();
      make_batch(b, made, p.items);
      ++made;
    }
    const pending_batch& current = ring[static_cast<std::size_t>(s % (lookahead + 1))];
    fetch_keys(b, current.items);
    if (s + 1 < made) fetch_keys(b, ring[static_cast<std::size_t>((s + 1) % (lookahead + 1))].items);
    settle_batch(b, current.items, write_at);
    close_gap(b, ring, s + 1, made, write_at);
  }
  b.keys.resize(write_at);
}

void start_builder(ttg_builder& b, const ads& atg, bool mark_default_only) {
  b.atg = &atg.states;
  b.mark_default_only = mark_default_only;
  b.bound_of.assign(label_space, time_bound{0, 0, max_time_bound, 0});
  for (const time_bound& t : atg.bounds) b.bound_of[t.event] = t;
  b.slots.assign(initial_slots, empty_slot);
  const std::vector<des_tran>& trans = atg.states[0].trans;
  b.keys.assign(key_header, 0);
  for (const des_tran& t : trans) b.keys.push_back(default_of(b.bound_of[t.event]));
  candidate first{0, trans.size(), 0, key_tag(0, b.keys.data() + key_header, trans.size()),
                  static_cast<uint16_t>(atg.states[0].status & ~scratch_flags), tick_event};
  std::size_t write_at = 0;
  settle_candidate(b, first, write_at);
}

// State records from the flat lists; the transition lists move over.
void make_records(ttg_builder& b, tds& result) {
  const state_array& atg = *b.atg;
  const std::size_t n = b.atg_of.size();
  if (n > static_cast<std::size_t>(INT32_MAX)) throw std::bad_alloc();
  resize_states(result.states, static_cast<int32_t>(n));
  for (std::size_t s = 0; s < n; ++s) {
    des_state& r = result.states[s];
    r.status = b.status[s];
    r.has_origin = true;
    r.origin = b.atg_of[s];
    r.has_timers = true;
    const std::vector<des_tran>& labels = atg[static_cast<std::size_t>(b.atg_of[s])].trans;
    r.timers.resize(labels.size());
    for (std::size_t k = 0; k < labels.size(); ++k)
      r.timers[k] = timer_entry{labels[k].event, b.keys[b.value_start[s] + k]};
    r.trans = std::move(b.trans_of[s]);
  }
}

}  // namespace

void timed_graph(const ads& atg, bool mark_default_only, tds& result) {
  timed_graph_within(atg, mark_default_only, SIZE_MAX, result);
}

core_status timed_graph_within(const ads& atg, bool mark_default_only, std::size_t max_states, tds& result) {
  check_ads(atg);
  result = tds();
  if (atg.states.empty()) return core_status::done;
  {
    ttg_builder b;
    b.max_states = max_states;
    start_builder(b, atg, mark_default_only);
    expand_all(b);
    if (b.too_large) return core_status::too_large;
    std::vector<uint64_t>().swap(b.slots);
    make_records(b, result);
    // Forcible: the labels other than tick that occur and whose bound says so.
    std::vector<uint8_t> used(label_space, 0);
    for (const des_state& s : result.states)
      for (const des_tran& t : s.trans) used[t.event] = 1;
    for (const time_bound& t : atg.bounds)
      if (t.event != tick_event && t.forcible != 0 && used[t.event]) result.forcible.push_back(t.event);
  }
  check_tds(result);
  return core_status::done;
}
