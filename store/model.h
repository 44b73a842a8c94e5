// Automaton model: state records, sorted lists and the memory limit.
//
// An automaton is a vector of state records, state k at index k, state 0 the
// initial state. Each state owns its outgoing transitions, kept sorted by
// event (unsigned) and then target (signed), with no two equal records. The
// side lists (forcible events of a TDS, time bounds of an ADS) are sorted and
// free of duplicates. Vectors may keep spare capacity: what a list holds and
// its order are the rule, not its allocation.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

// Out of memory is a thrown std::bad_alloc, caught by the procedure frame
// alone; allocations whose size is known beforehand are refused the same way.

constexpr int tick_event = 0;
constexpr int max_user_event = 999;      // labels the user may type
constexpr int max_time_bound = 1000;     // 1000 means infinity
constexpr int32_t max_template_states = 2000000;
constexpr int32_t max_tran_state = (1 << 21) - 1;  // largest target a file word holds
// The most states a file may hold: one more would have a state that no
// transition can name. Readers and writers both keep to it.
constexpr int32_t max_file_states = max_tran_state + 1;
constexpr int max_state_trans = 65535;

constexpr uint16_t marked_flag = 1;
constexpr uint16_t reached_flag = 2;
constexpr uint16_t coreachable_flag = 4;
// The bits of `status` that operations may use for their own marks; results
// leave them clear.
constexpr uint16_t scratch_flags = reached_flag | coreachable_flag;

// Every value a 16-bit label can take, for tables indexed by label.
constexpr std::size_t label_space = 65536;
using label_set = std::bitset<label_space>;

inline bool is_controllable(unsigned event) { return (event & 1u) != 0; }

struct des_tran {
  int32_t target;   // signed 22-bit in files
  uint16_t event;   // 10-bit label
};

inline bool operator==(const des_tran& a, const des_tran& b) {
  return a.event == b.event && a.target == b.target;
}
inline bool tran_less(const des_tran& a, const des_tran& b) {
  return a.event != b.event ? a.event < b.event : a.target < b.target;
}

struct timer_entry {
  uint16_t event;
  uint16_t timer;
};

struct des_state {
  uint16_t status = 0;      // bit 0 marked, bits 1-2 scratch, bits 3-15 vocal field
  bool has_origin = false;  // the one-node origin list of timed-graph states
  bool has_timers = false;  // timer array present (possibly with 0 entries)
  int32_t origin = 0;
  std::vector<timer_entry> timers;
  std::vector<des_tran> trans;
};

inline bool is_marked(const des_state& s) { return (s.status & marked_flag) != 0; }
inline unsigned vocal_field(const des_state& s) { return s.status >> 3; }
inline bool is_vocal(const des_state& s) { return s.status > 7; }
inline void set_vocal_field(des_state& s, unsigned v) {
  s.status = static_cast<uint16_t>((s.status & 7u) | (v << 3));
}

using state_array = std::vector<des_state>;
using event_list = std::vector<uint16_t>;   // ascending, distinct
using state_list = std::vector<int32_t>;    // ascending, distinct

struct time_bound {
  uint16_t event;
  uint16_t lower;
  uint16_t upper;     // 1000 = infinity
  uint16_t forcible;  // nonzero when forcible
};
using time_bound_list = std::vector<time_bound>;  // ascending by event, one per event

// A TDS (timed transition graph). Control data (DAT) use the same record
// with initial == -1, an empty forcible list, and per state the disabled
// events followed by the vocal-field count of forced events (targets 0).
struct tds {
  state_array states;
  int32_t initial = 0;
  event_list forcible;
};

// An ADS (activity transition graph): forcible events live in the bounds.
struct ads {
  state_array states;
  int32_t initial = 0;
  time_bound_list bounds;
};

struct pair_entry {
  int32_t first;
  int32_t second;
};
struct triple_entry {
  int32_t from;
  uint16_t event;
  int32_t to;
};
struct quad_entry {
  int32_t a;
  uint16_t b;
  int32_t c;
  int16_t d;
};
using pair_list = std::vector<pair_entry>;
using triple_list = std::vector<triple_entry>;
using quad_list = std::vector<quad_entry>;

// Physical memory plus swap: the most the process may ever map.
std::size_t memory_total();
// The memory the system can give now (available memory plus free swap), for
// refusing allocations whose size is known beforehand.
std::size_t memory_limit();
// True when `count` items of `size` bytes fit in the memory limit, computed
// without overflow.
bool can_allocate(std::size_t count, std::size_t size);
// True when one block of `bytes` can be mapped now, under the process's own
// address-space limit too: for room that only speeds a computation up and
// is simply not taken when refused.
bool address_space_allows(std::size_t bytes);

// State array. resize clears new records; a count the memory limit refuses
// empties the array and throws std::bad_alloc.
void resize_states(state_array& states, int32_t new_count);
void free_states(state_array& states);

// Sorted insertion and removal; true when the list changed.
bool insert_tran(std::vector<des_tran>& trans, uint16_t event, int32_t target);
bool delete_tran(std::vector<des_tran>& trans, uint16_t event, int32_t target);
// Grows the array to state + 1 records when needed.
bool add_state_tran(state_array& states, int32_t state, uint16_t event, int32_t target);
// For readers of already sorted lists: skips only an exact duplicate.
bool append_tran(des_state& state, uint16_t event, int32_t target);
// Target of the first transition with the event, in stored order.
bool find_target(const des_state& state, uint16_t event, int32_t& target);

bool insert_event(event_list& list, uint16_t event);
bool has_event(const event_list& list, uint16_t event);
bool remove_event(event_list& list, uint16_t event);
bool insert_state(state_list& list, int32_t state);
bool has_state(const state_list& list, int32_t state);
bool insert_pair(pair_list& list, int32_t first, int32_t second);
bool has_pair(const pair_list& list, int32_t first, int32_t second);
bool insert_triple(triple_list& list, int32_t from, uint16_t event, int32_t to);
bool insert_quad(quad_list& list, int32_t a, uint16_t b, int32_t c, int16_t d);

// Time-bound list helpers (sorted by event).
const time_bound* find_time_bound(const time_bound_list& list, uint16_t event);
bool insert_time_bound(time_bound_list& list, const time_bound& bound);  // keeps an existing one
// Sets the forcible field of the bound of every listed label that has one.
void set_forcible_flags(time_bound_list& bounds, const std::vector<uint16_t>& labels,
                        uint16_t value);

long count_forcible_bounds(const time_bound_list& list);
long count_vocal_states(const state_array& states);
long count_transitions(const state_array& states);

// The first state, in ascending order, with two transitions under one label,
// and the smallest such label there; false when every state is deterministic.
bool find_nondeterminism(const state_array& states, long& state, int& event);
