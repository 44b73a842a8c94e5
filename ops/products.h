// Synchronous products of automata (Meet, Sync, Comp) and their label lists.
//
// A product state is a pair (x1, x2) of a first-operand state and a
// second-operand state; its pair code is N1 * x2 + x1 (64-bit, N1 the first
// operand's state count). Product states are numbered breadth-first from
// (0, 0), and among the successors of one state by ascending label.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <vector>

#include "ops/graph.h"
#include "store/core_status.h"
#include "store/model.h"

using pair_code = int64_t;

// Map from pair code to product state. Dense: one entry per possible pair
// (N1 * N2 entries, -1 when not met). Hashed: an open-addressing table of
// product state numbers beside the low 32 bits of their codes, so it costs
// a few bytes per reached pair only; where N1 * N2 exceeds 2^32 a match of
// those bits is confirmed through `state_to_pair`.
struct pair_slot {
  uint32_t key;   // the code's low 32 bits
  int32_t state;  // -1 = empty
};
struct pair_table {
  bool hashed = false;
  bool whole_keys = true;  // every code fits in a key
  std::vector<int32_t> dense;
  std::vector<pair_slot> slots;
  std::size_t used = 0;
};

struct product_maps {
  int32_t first_count = 0;   // N1
  int32_t second_count = 0;  // N2
  std::vector<pair_code> state_to_pair;  // one entry per product state
  pair_table pair_to_state;  // valid while state_to_pair is as built
};

// How meet_product keeps its pair_to_state map. `automatic` starts with the
// dense map only when N1 * N2 is small; otherwise it starts hashed and turns
// dense once the reached pairs fill an eighth of N1 * N2, so that the map
// costs at most about 32 bytes per reached pair either way.
enum class pair_map_mode { automatic, dense, hashed };

// Product state of the pair (x1, x2), or -1 when the pair was not reached or
// lies out of range.
int32_t find_pair_state(const product_maps& maps, int32_t x1, int32_t x2);
// Product state of a pair code, or -1 when not reached.
int32_t find_code_state(const product_maps& maps, pair_code code);
inline int32_t first_component(const product_maps& maps, int32_t state) {
  return static_cast<int32_t>(maps.state_to_pair[state] % maps.first_count);
}
inline int32_t second_component(const product_maps& maps, int32_t state) {
  return static_cast<int32_t>(maps.state_to_pair[state] / maps.first_count);
}
// Frees the pair_to_state map (state_to_pair stays).
void release_pair_to_state(product_maps& maps);
void free_product_maps(product_maps& maps);

// Product over the shared labels. The operands' lists are merged by label;
// where a label repeats (a nondeterministic state) the k-th transition of one
// operand pairs with the k-th of the other. A state is marked when both components
// are; no vocal output or timer data is carried; state 0 has `reached_flag`
// set and every other state has clear scratch flags. An operand of 0 states
// gives 0 states and empty maps. Out of memory throws std::bad_alloc.
void meet_product(const state_array& first, const state_array& second,
                  state_array& product, product_maps& maps,
                  pair_map_mode mode = pair_map_mode::automatic);

// A product transition before its target is numbered: the target's pair
// code and the label.
struct met_pair {
  pair_code code;
  uint16_t event;
};

// The product transitions of two transition lists, their targets as pair
// codes (n1 = N1), as the product walk forms them: both lists merged by
// label, the k-th transition of a repeated label in one paired with the
// k-th in the other, labels ascending. `pairs` is grown as needed and the count returned. Written
// without branches on the labels (every step writes a candidate and keeps it
// only when the labels agree), as those branches cannot be predicted.
// merge_states does it for the lists of a pair of states.
inline std::size_t merge_lists(const des_tran* a, const des_tran* a_end, const des_tran* b,
                               const des_tran* b_end, uint64_t n1, std::vector<met_pair>& pairs) {
  const std::size_t most = static_cast<std::size_t>(std::min(a_end - a, b_end - b)) + 1;
  if (pairs.size() < most) pairs.resize(most);
  met_pair* out = pairs.data();
  std::size_t count = 0;
  while (a != a_end && b != b_end) {
    const uint16_t ea = a->event, eb = b->event;
    out[count] = met_pair{static_cast<pair_code>(n1 * static_cast<uint64_t>(b->target) +
                                                 static_cast<uint64_t>(a->target)),
                          ea};
    count += ea == eb;
    a += ea <= eb;
    b += eb <= ea;
  }
  return count;
}

inline std::size_t merge_states(const des_state& s1, const des_state& s2, uint64_t n1,
                                std::vector<met_pair>& pairs) {
  return merge_lists(s1.trans.data(), s1.trans.data() + s1.trans.size(), s2.trans.data(),
                     s2.trans.data() + s2.trans.size(), n1, pairs);
}

// The components of a pair code; codes below 2^32 take the shorter division.
inline void split_code(pair_code code, uint64_t n1, uint64_t& x1, uint64_t& x2) {
  const uint64_t c = static_cast<uint64_t>(code);
  x2 = c <= 0xFFFFFFFFu && n1 <= 0xFFFFFFFFu ? static_cast<uint32_t>(c) / static_cast<uint32_t>(n1) : c / n1;
  x1 = c - x2 * n1;
}

// The same for the pair `code`.
inline std::size_t merge_components(const state_array& first, const state_array& second,
                                    uint64_t n1, pair_code code, std::vector<met_pair>& pairs) {
  uint64_t x1, x2;
  split_code(code, n1, x1, x2);
  return merge_states(first[static_cast<std::size_t>(x1)], second[static_cast<std::size_t>(x2)], n1, pairs);
}

// A state is marked when both components are.
inline bool pair_marked(const state_array& first, const state_array& second, uint64_t n1,
                        pair_code code) {
  uint64_t x1, x2;
  split_code(code, n1, x1, x2);
  return is_marked(first[static_cast<std::size_t>(x1)]) && is_marked(second[static_cast<std::size_t>(x2)]);
}

// What the walk saw of the transitions it did not keep.
struct product_tally {
  uint64_t transitions = 0;
  std::vector<uint8_t> labels;  // label_space entries, 1 = on some transition
};

// The product's numbering and maps alone (those of meet_product), for a
// procedure that reads the transitions again from the components with
// merge_components and the map: it spares keeping them. The map stays.
void meet_product_maps(const state_array& first, const state_array& second, product_maps& maps,
                       product_tally& tally, pair_map_mode mode = pair_map_mode::automatic);

// The product as a flat graph (ops/graph.h), for procedures that only read
// it: a state is marked when both components are. Numbering, transitions and
// marking are those of meet_product; no flags are set.
struct flat_product : flat_graph {
  product_maps maps;
};
inline int32_t flat_state_count(const flat_product& product) {
  return static_cast<int32_t>(product.maps.state_to_pair.size());
}
void meet_product_flat(const state_array& first, const state_array& second,
                       flat_product& product, pair_map_mode mode = pair_map_mode::automatic);
void free_flat_product(flat_product& product);

// Asks for huge pages behind a large block (nothing for a small one), which
// spares one page fault per 4 KB as the block is filled.
void advise_huge_pages(void* data, std::size_t bytes);

// Room for at least `count` items: the new block is advised before the old
// items are moved in, so they land on huge pages too. Without `huge`, room
// that may stay mostly untouched is not advised, since a huge page would
// back a few items with 2 MB. Throws bad_alloc when the memory cannot give
// it.
template <class T>
void reserve_large(std::vector<T>& list, std::size_t count, bool huge = true) {
  if (count <= list.capacity()) return;
  if (!can_allocate(count, sizeof(T))) throw std::bad_alloc();
  std::vector<T> bigger;
  bigger.reserve(count);
  if (huge) advise_huge_pages(bigger.data(), bigger.capacity() * sizeof(T));
  bigger.insert(bigger.end(), std::make_move_iterator(list.begin()),
                std::make_move_iterator(list.end()));
  list.swap(bigger);
}

// Huge pages behind the room of a list reserved without them.
template <class T>
void advise_room(std::vector<T>& list) {
  advise_huge_pages(list.data(), list.capacity() * sizeof(T));
}

// Every state gets a selfloop on each label of the list (equal ones kept once).
void selfloop_events(state_array& states, const event_list& labels);

// a_only = a \ b, b_only = b \ a, both sorted.
void event_difference(const event_list& a, const event_list& b,
                      event_list& a_only, event_list& b_only);
// list := list U more (sorted, distinct).
void event_union(event_list& list, const event_list& more);
// list := list \ labels.
void event_remove(event_list& list, const event_list& labels);

// The forcible labels of an ADS, ascending like its bounds.
event_list forcible_labels(const time_bound_list& bounds);

// True when the forcible events agree on the labels both operands use.
bool forcible_consistent(const tds& first, const tds& second);
bool forcible_consistent(const ads& first, const ads& second);

// Meet of two TDS: the product, with the first operand's forcible list cut to
// the labels used in the result.
void meet_tds(const tds& first, const tds& second, tds& result, product_maps& maps,
              pair_map_mode mode = pair_map_mode::automatic);

// Sync: each operand first gets selfloops on the labels only the other uses
// (the operands are changed in memory), then the meet; the forcible list is
// the union of both.
void sync_product(tds& first, tds& second, tds& result, product_maps& maps,
                  pair_map_mode mode = pair_map_mode::automatic);

// One step of a fold of many operands left to right: the product so far
// becomes its Sync (or Meet) with the next operand, exactly as when the
// product is filed and read back in between. The caller checks forcible
// consistency first, as each step through files would.
enum class fold_kind { sync, meet };
void fold_step(tds& product, tds& next, fold_kind kind);

// Comp: Sync of two ADS with the time bounds merged.
// On bounds_violated the result and maps are empty: the caller reports the
// empty interval and writes nothing.
core_status comp_product(ads& first, ads& second, ads& result, product_maps& maps,
                         pair_map_mode mode = pair_map_mode::automatic);

// Merges `from` into `into`: a shared label gets the larger lower bound and the
// smaller upper bound (1000, infinity, yields to any finite bound); other
// entries are inserted in label order. bounds_violated, with the merge
// stopped there, when a merged upper bound falls below its lower bound.
core_status merge_time_bounds(time_bound_list& into, const time_bound_list& from);

// Labels on a transition of either operand (after Sync's selfloops) and on no
// transition of the product, ascending.
event_list blocked_events(const state_array& first, const state_array& second,
                          const state_array& product);
