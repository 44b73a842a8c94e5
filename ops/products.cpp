// Synchronous products of automata (Meet, Sync, Comp) and their label lists.
//
// The product walk numbers product states in order of discovery while it
// walks them in order of their numbers, so the walk itself is the
// breadth-first queue (state j's pair is state_to_pair[j]) and the states
// come out finished in number order: meet_product_flat appends them to flat
// lists, meet_product to state records. The product's cost is mostly memory
// traffic: its large lists are reserved up front where the pairs bound them
// and backed by huge pages, and the map entries of the targets are asked for
// one state before they are read. Only the pair_to_state map differs between
// the two ways of keeping it:
// - dense: N1 * N2 entries, one lookup per pair; used from the start when
//   that is small, and taken over from the hashed map once the reached
//   pairs fill an eighth of it, so that it never costs more than 32 bytes
//   per reached pair, like the hashed one;
// - hashed: open addressing with linear probing over product state numbers,
//   each beside the low 32 bits of its code, so that a lookup reads one slot
//   and not the code of the state in it (unless N1 * N2 exceeds 2^32); a
//   slot is 8 bytes and the table grows with the reached pairs, not with
//   N1 * N2. Invariant: every occupied slot lies at or after its key's home
//   slot (cyclically) with no empty slot between them.
#include "ops/products.h"

#include "store/progress.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

#include <sys/mman.h>

#include "ops/reach.h"
#include "store/invariants.h"

namespace {

// Up to this many pairs (4 MB of map, less than the program itself) the
// dense map is taken from the start: clearing it costs less than hashing
// would.
constexpr uint64_t small_pair_count = uint64_t{1} << 20;

// The dense map is indexed by pair code in 32 bits (Supcon keeps its
// verdicts by code then), which leaves it at most 16 GB.
constexpr uint64_t dense_pair_limit = uint64_t{1} << 32;

// Blocks from this size on are worth backing by huge pages (2 MB each).
constexpr std::size_t huge_page_threshold = std::size_t{8} << 20;
constexpr uintptr_t huge_page_size = uintptr_t{2} << 20;

// A product reserves at most this fraction of the memory limit per list up
// front; only what it fills is ever backed by memory.
constexpr uint64_t reservation_share = 8;

// Starting size of the hashed map (entries, power of two).
constexpr std::size_t initial_hash_slots = std::size_t{1} << 12;

// The hashed map doubles before it is more than half full, which keeps
// linear-probing chains short.
inline bool hash_too_full(std::size_t used, std::size_t slots) { return used * 2 >= slots; }

// Fibonacci hashing: multiply by 2^64 / golden ratio and keep the high bits,
// which depend on every bit of the code (pair codes of neighbouring states
// differ only in their low bits).
inline std::size_t hash_home(pair_code code, std::size_t slots) {
  uint64_t h = static_cast<uint64_t>(code) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(h >> (64 - std::countr_zero(slots)));
}

int32_t hashed_find(const pair_table& table, const std::vector<pair_code>& state_to_pair,
                    pair_code code) {
  if (table.slots.empty()) return -1;
  const uint32_t key = static_cast<uint32_t>(code);
  std::size_t mask = table.slots.size() - 1;
  for (std::size_t i = hash_home(code, table.slots.size());; i = (i + 1) & mask) {
    const pair_slot slot = table.slots[i];
    if (slot.state < 0) return -1;
    // A cut that renumbered the states leaves the table stale; it must then
    // answer wrongly at worst, never name a state outside the codes.
    if (slot.key != key || static_cast<std::size_t>(slot.state) >= state_to_pair.size()) continue;
    if (table.whole_keys || state_to_pair[slot.state] == code) return slot.state;
  }
}

// Places a state whose code is known to be absent.
void hashed_place(std::vector<pair_slot>& slots, pair_code code, int32_t state) {
  std::size_t mask = slots.size() - 1;
  std::size_t i = hash_home(code, slots.size());
  while (slots[i].state >= 0) i = (i + 1) & mask;
  slots[i] = pair_slot{static_cast<uint32_t>(code), state};
}

// Doubles the table; throws bad_alloc when memory is short.
void hashed_grow(pair_table& table, const std::vector<pair_code>& state_to_pair) {
  std::size_t size = table.slots.empty() ? initial_hash_slots : table.slots.size() * 2;
  std::vector<pair_slot> slots;
  reserve_large(slots, size);
  slots.assign(size, pair_slot{0, -1});
  for (const pair_slot& slot : table.slots)
    if (slot.state >= 0)
      hashed_place(slots, table.whole_keys ? static_cast<pair_code>(slot.key) : state_to_pair[slot.state], slot.state);
  table.slots.swap(slots);
}

// A list about to be filled item by item doubles when full: the room never
// touched costs no memory, and doubling copies each item about once.
template <class T>
void make_room(std::vector<T>& list) {
  if (list.size() < list.capacity()) return;
  reserve_large(list, std::max<std::size_t>(1024, list.capacity() * 2));
}

// Most transitions one state can have.
uint64_t max_out_degree(const state_array& states) {
  std::size_t most = 0;
  for (const des_state& s : states) most = std::max(most, s.trans.size());
  return most;
}

bool consistent(const state_array& first, const event_list& first_forcible,
                const state_array& second, const event_list& second_forcible) {
  event_list only_first, only_second;
  event_difference(used_events(first), used_events(second), only_first, only_second);
  event_list f1 = first_forcible, f2 = second_forcible;
  event_remove(f1, only_first);
  event_remove(f2, only_second);
  return f1 == f2;
}

// Steps shared by Sync and Comp: selfloops on the private labels of the other
// operand, then the meet.
void interleave_and_meet(state_array& first, state_array& second, state_array& product,
                         product_maps& maps, pair_map_mode mode) {
  event_list only_first, only_second;
  event_difference(used_events(first), used_events(second), only_first, only_second);
  selfloop_events(first, only_second);
  selfloop_events(second, only_first);
  meet_product(first, second, product, maps, mode);
}

}  // namespace

event_list forcible_labels(const time_bound_list& bounds) {
  event_list labels;
  for (const time_bound& b : bounds)
    if (b.forcible) labels.push_back(b.event);
  return labels;
}

int32_t find_pair_state(const product_maps& maps, int32_t x1, int32_t x2) {
  if (x1 < 0 || x2 < 0 || x1 >= maps.first_count || x2 >= maps.second_count) return -1;
  return find_code_state(maps, static_cast<pair_code>(maps.first_count) * x2 + x1);
}

int32_t find_code_state(const product_maps& maps, pair_code code) {
  const pair_table& table = maps.pair_to_state;
  if (!table.hashed) {
    if (static_cast<uint64_t>(code) >= table.dense.size()) return -1;
    return table.dense[code];
  }
  return hashed_find(table, maps.state_to_pair, code);
}

void release_pair_to_state(product_maps& maps) {
  std::vector<int32_t>().swap(maps.pair_to_state.dense);
  std::vector<pair_slot>().swap(maps.pair_to_state.slots);
  maps.pair_to_state.used = 0;
}

void free_product_maps(product_maps& maps) {
  release_pair_to_state(maps);
  std::vector<pair_code>().swap(maps.state_to_pair);
}

void advise_huge_pages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (bytes < huge_page_threshold) return;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + huge_page_size - 1) & ~(huge_page_size - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(huge_page_size - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void free_flat_product(flat_product& product) {
  free_product_maps(product.maps);
  free_flat_graph(product);
}

namespace {

// Where the product walk puts each state as it is finished: the flat form,
// or state records.
struct flat_sink {
  flat_product& product;
  static uint64_t starts(uint64_t states, uint64_t share) { return std::min(states + 1, share / sizeof(uint64_t)); }
  static uint64_t marks(uint64_t states, uint64_t share) { return std::min(states, share); }
  static uint64_t trans_room(uint64_t trans, uint64_t share) { return std::min(trans, share / sizeof(des_tran)); }
  static uint64_t reserve_bytes(uint64_t states, uint64_t trans, uint64_t share) {
    return starts(states, share) * sizeof(uint64_t) + marks(states, share) +
           trans_room(trans, share) * sizeof(des_tran);
  }
  void reserve(uint64_t states, uint64_t trans, uint64_t share, bool huge) {
    reserve_large(product.start, static_cast<std::size_t>(starts(states, share)), huge);
    reserve_large(product.marked, static_cast<std::size_t>(marks(states, share)), huge);
    reserve_large(product.trans, static_cast<std::size_t>(trans_room(trans, share)), huge);
  }
  void advise() {
    advise_room(product.start);
    advise_room(product.marked);
    advise_room(product.trans);
  }
  void add(const std::vector<des_tran>& list, bool marked) {
    if (product.start.empty()) product.start.push_back(0);
    make_room(product.marked);
    product.marked.push_back(marked ? 1 : 0);
    if (product.trans.size() + list.size() > product.trans.capacity())
      reserve_large(product.trans, std::max<std::size_t>(1024, 2 * (product.trans.size() + list.size())));
    product.trans.insert(product.trans.end(), list.begin(), list.end());
    make_room(product.start);
    product.start.push_back(product.trans.size());
  }
};

// Each record gets its list in one allocation of the exact size.
struct record_sink {
  state_array& states;
  static uint64_t records(uint64_t count, uint64_t share) { return std::min(count, share / sizeof(des_state)); }
  static uint64_t reserve_bytes(uint64_t count, uint64_t, uint64_t share) {
    return records(count, share) * sizeof(des_state);
  }
  void reserve(uint64_t count, uint64_t, uint64_t share, bool huge) {
    reserve_large(states, static_cast<std::size_t>(records(count, share)), huge);
  }
  void advise() { advise_room(states); }
  void add(const std::vector<des_tran>& list, bool marked) {
    make_room(states);
    states.emplace_back();
    des_state& s = states.back();
    if (!list.empty()) s.trans.assign(list.begin(), list.end());
    if (marked) s.status = marked_flag;
  }
};

// Counts what it is given and keeps nothing.
struct tally_sink {
  product_tally& tally;
  static uint64_t reserve_bytes(uint64_t, uint64_t, uint64_t) { return 0; }
  void reserve(uint64_t, uint64_t, uint64_t, bool) {}
  void advise() {}
  void add(const std::vector<des_tran>& list, bool) {
    tally.transitions += list.size();
    for (const des_tran& t : list) tally.labels[t.event] = 1;
  }
};

// The hashed map of the reached pairs becomes the dense one.
void turn_dense(pair_table& table, const std::vector<pair_code>& codes, uint64_t pairs) {
  std::vector<pair_slot>().swap(table.slots);
  table.used = 0;
  table.hashed = false;
  reserve_large(table.dense, static_cast<std::size_t>(pairs));
  table.dense.assign(static_cast<std::size_t>(pairs), -1);
  for (std::size_t s = 0; s < codes.size(); ++s) table.dense[static_cast<std::size_t>(codes[s])] = static_cast<int32_t>(s);
}

// The product walk shared by all forms. Throws bad_alloc when memory runs
// out; `maps` then holds what was built so far.
template <class Sink>
void walk_product(const state_array& first, const state_array& second, product_maps& maps,
                  pair_map_mode mode, Sink& sink) {
  const uint64_t n1 = first.size();
  const uint64_t n2 = second.size();
  // Both counts are below 2^31, so the product fits in 64 bits.
  const uint64_t pairs = n1 * n2;
  pair_table& table = maps.pair_to_state;
  std::vector<pair_code>& codes = maps.state_to_pair;
  bool dense = mode == pair_map_mode::dense || (mode == pair_map_mode::automatic && pairs <= small_pair_count);
  // A dense map pays for every pair, reached or not: it is taken once the
  // reached pairs fill an eighth of them, when it costs no more than the
  // hashed one could and every lookup is a single read.
  bool may_turn_dense = mode == pair_map_mode::automatic && !dense && pairs < dense_pair_limit;
  if (dense) {
    if (pairs > std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
    reserve_large(table.dense, static_cast<std::size_t>(pairs));
    table.dense.assign(static_cast<std::size_t>(pairs), -1);
    table.dense[0] = 0;
  } else {
    table.hashed = true;
    table.whole_keys = pairs <= uint64_t{1} << 32;
    hashed_grow(table, codes);
    hashed_place(table.slots, 0, 0);
    table.used = 1;
  }
  // The pairs bound the states: room for every state and transition the
  // operands allow, as far as a fair share of the memory goes, spares the
  // copies (and page faults) of growing. Room never touched costs no memory;
  // where the address space cannot give it all (a process limit lower than
  // the memory) the lists just grow. Huge pages back the room only once the
  // map is dense, when most of the pairs are likely to be reached.
  auto reserve_for_pairs = [&](bool huge) {
    const uint64_t degree = std::min(max_out_degree(first), max_out_degree(second));
    const uint64_t tran_bound =
        degree == 0 || pairs <= std::numeric_limits<uint64_t>::max() / degree ? pairs * degree
                                                                              : std::numeric_limits<uint64_t>::max();
    const uint64_t share = memory_limit() / reservation_share;
    const uint64_t code_room = std::min(pairs, share / sizeof(pair_code));
    const uint64_t bytes = code_room * sizeof(pair_code) + Sink::reserve_bytes(pairs, tran_bound, share);
    if (address_space_allows(static_cast<std::size_t>(bytes))) {
      reserve_large(codes, static_cast<std::size_t>(code_room), huge);
      sink.reserve(pairs, tran_bound, share, huge);
    }
  };
  reserve_for_pairs(dense);
  codes.push_back(0);

  // The targets' map entries are asked for as soon as their codes are known
  // and read only when the state is numbered, a few states later: they lie
  // all over the map, and waiting for each in turn would cost most of the
  // product's time. The states merged ahead wait in a ring.
  struct met_state {
    std::vector<met_pair> pairs;
    std::size_t count = 0;
    bool marked = false;
  };
  auto merge = [&](std::size_t j, met_state& out) {
    uint64_t x1, x2;
    split_code(codes[j], n1, x1, x2);
    const des_state& s1 = first[static_cast<std::size_t>(x1)];
    const des_state& s2 = second[static_cast<std::size_t>(x2)];
    out.count = merge_states(s1, s2, n1, out.pairs);
    out.marked = is_marked(s1) && is_marked(s2);
    const met_pair* pairs = out.pairs.data();
    for (std::size_t m = 0; m < out.count; ++m) {
      if (dense)
        __builtin_prefetch(table.dense.data() + pairs[m].code);
      else
        __builtin_prefetch(table.slots.data() + hash_home(pairs[m].code, table.slots.size()));
    }
  };
  constexpr std::size_t ring_size = 8;
  met_state ring[ring_size];
  std::size_t merged = 0;  // states merged so far
  std::vector<des_tran> list;
  for (std::size_t j = 0; j < codes.size(); ++j) {
    if (progress_due(j)) report_progress("product %s states", j);
    for (; merged < codes.size() && merged < j + ring_size; ++merged) merge(merged, ring[merged % ring_size]);
    const met_state& current = ring[j % ring_size];
    list.clear();
    for (std::size_t k = 0; k < current.count; ++k) {
      const met_pair& m = current.pairs[k];
      int32_t target = dense ? table.dense[static_cast<std::size_t>(m.code)]
                             : hashed_find(table, codes, m.code);
      if (target < 0) {
        if (codes.size() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
          throw std::bad_alloc();
        target = static_cast<int32_t>(codes.size());
        make_room(codes);
        codes.push_back(m.code);
        if (dense) {
          table.dense[static_cast<std::size_t>(m.code)] = target;
        } else {
          if (may_turn_dense && (table.used + 1) * 8 >= pairs) {
            may_turn_dense = false;
            if (can_allocate(static_cast<std::size_t>(pairs), sizeof(int32_t))) {
              turn_dense(table, codes, pairs);
              dense = true;
              advise_room(codes);
              sink.advise();
              reserve_for_pairs(true);
            }
          }
          if (!dense) {
            if (hash_too_full(table.used + 1, table.slots.size())) hashed_grow(table, codes);
            hashed_place(table.slots, m.code, target);
            ++table.used;
          }
        }
      }
      list.push_back(des_tran{target, m.event});
    }
    // Labels come out ascending; only repeated labels (nondeterministic
    // operands) can leave targets out of order or repeated.
    auto not_ascending = [](const des_tran& x, const des_tran& y) { return !tran_less(x, y); };
    if (std::adjacent_find(list.begin(), list.end(), not_ascending) != list.end()) {
      std::sort(list.begin(), list.end(), tran_less);
      list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    sink.add(list, current.marked);
  }
}

// Clears a result and its maps; the operands' counts stay in the maps.
void start_product(const state_array& first, const state_array& second, product_maps& maps) {
  free_product_maps(maps);
  maps.first_count = static_cast<int32_t>(first.size());
  maps.second_count = static_cast<int32_t>(second.size());
  maps.pair_to_state.hashed = false;
}

}  // namespace

void meet_product_flat(const state_array& first, const state_array& second,
                       flat_product& product, pair_map_mode mode) {
  check_model(first);
  check_model(second);
  free_flat_product(product);
  start_product(first, second, product.maps);
  if (first.empty() || second.empty()) return;
  flat_sink sink{product};
  walk_product(first, second, product.maps, mode, sink);
}

void meet_product_maps(const state_array& first, const state_array& second, product_maps& maps,
                       product_tally& tally, pair_map_mode mode) {
  check_model(first);
  check_model(second);
  start_product(first, second, maps);
  tally.transitions = 0;
  tally.labels.assign(label_space, 0);
  if (first.empty() || second.empty()) return;
  tally_sink sink{tally};
  walk_product(first, second, maps, mode, sink);
}

void meet_product(const state_array& first, const state_array& second, state_array& product,
                  product_maps& maps, pair_map_mode mode) {
  check_model(first);
  check_model(second);
  free_states(product);
  start_product(first, second, maps);
  if (first.empty() || second.empty()) return;
  record_sink sink{product};
  walk_product(first, second, maps, mode, sink);
  product[0].status |= reached_flag;
  std::vector<pair_code>& codes = maps.state_to_pair;
  if (codes.capacity() - codes.size() > codes.size() / 4) codes.shrink_to_fit();
}

void selfloop_events(state_array& states, const event_list& labels) {
  check_model(states);
  check_events(labels);
  if (labels.empty()) return;
  std::vector<des_tran> merged;
  for (std::size_t i = 0; i < states.size(); ++i) {
    des_state& s = states[i];
    const int32_t self = static_cast<int32_t>(i);
    merged.clear();
    merged.reserve(s.trans.size() + labels.size());
    auto t = s.trans.begin();
    for (uint16_t e : labels) {
      des_tran loop{self, e};
      while (t != s.trans.end() && tran_less(*t, loop)) merged.push_back(*t++);
      if (t != s.trans.end() && *t == loop) continue;
      merged.push_back(loop);
    }
    merged.insert(merged.end(), t, s.trans.end());
    s.trans.assign(merged.begin(), merged.end());
  }
}

void event_difference(const event_list& a, const event_list& b, event_list& a_only,
                      event_list& b_only) {
  check_events(a);
  check_events(b);
  a_only.clear();
  b_only.clear();
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(a_only));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(b_only));
}

void event_union(event_list& list, const event_list& more) {
  check_events(list);
  // One sorted insertion per label: forcible lists read from damaged files
  // need not be sorted, and a merge would assume they are.
  for (uint16_t e : more) insert_event(list, e);
}

void event_remove(event_list& list, const event_list& labels) {
  check_events(list);
  check_events(labels);
  std::erase_if(list, [&](uint16_t e) { return has_event(labels, e); });
}

bool forcible_consistent(const tds& first, const tds& second) {
  return consistent(first.states, first.forcible, second.states, second.forcible);
}

bool forcible_consistent(const ads& first, const ads& second) {
  return consistent(first.states, forcible_labels(first.bounds), second.states,
                    forcible_labels(second.bounds));
}

void meet_tds(const tds& first, const tds& second, tds& result, product_maps& maps,
              pair_map_mode mode) {
  check_tds(first);
  check_tds(second);
  result.initial = first.initial;  // results keep the first operand's initial word
  result.forcible.clear();
  meet_product(first.states, second.states, result.states, maps, mode);
  result.forcible = first.forcible;
  prune_event_list(result.forcible, used_events(result.states));
  check_tds(result);
}

void sync_product(tds& first, tds& second, tds& result, product_maps& maps,
                  pair_map_mode mode) {
  check_tds(first);
  check_tds(second);
  result.initial = first.initial;
  result.forcible.clear();
  free_states(result.states);
  free_product_maps(maps);
  if (first.states.empty() || second.states.empty()) return;
  interleave_and_meet(first.states, second.states, result.states, maps, mode);
  result.forcible = first.forcible;
  event_union(result.forcible, second.forcible);
  check_tds(result);
}

core_status comp_product(ads& first, ads& second, ads& result, product_maps& maps,
                         pair_map_mode mode) {
  check_ads(first);
  check_ads(second);
  result.initial = first.initial;
  result.bounds.clear();
  free_states(result.states);
  free_product_maps(maps);
  // The bounds do not depend on the product, so an empty interval is found
  // before the product is paid for; an operand of no states still brings
  // its bounds.
  result.bounds = first.bounds;
  if (merge_time_bounds(result.bounds, second.bounds) != core_status::done) {
    time_bound_list().swap(result.bounds);
    return core_status::bounds_violated;
  }
  if (first.states.empty() || second.states.empty()) return core_status::done;
  interleave_and_meet(first.states, second.states, result.states, maps, mode);
  check_ads(result);
  return core_status::done;
}

core_status merge_time_bounds(time_bound_list& into, const time_bound_list& from) {
  check_bounds(into);
  check_bounds(from);
  for (const time_bound& b : from) {
    auto it = std::lower_bound(into.begin(), into.end(), b.event,
                               [](const time_bound& x, uint16_t e) { return x.event < e; });
    if (it != into.end() && it->event == b.event) {
      it->lower = std::max(it->lower, b.lower);
      it->upper = std::min(it->upper, b.upper);
      if (it->upper < it->lower) return core_status::bounds_violated;
      continue;
    }
    into.insert(it, b);
  }
  return core_status::done;
}

void fold_step(tds& product, tds& next, fold_kind kind) {
  tds folded;
  product_maps maps;
  if (kind == fold_kind::sync) {
    sync_product(product, next, folded, maps);
  } else {
    meet_tds(product, next, folded, maps);
  }
  free_product_maps(maps);
  product = std::move(folded);
}

event_list blocked_events(const state_array& first, const state_array& second,
                          const state_array& product) {
  event_list offered = used_events(first);
  event_union(offered, used_events(second));
  event_list blocked, unused;
  event_difference(offered, used_events(product), blocked, unused);
  return blocked;
}
