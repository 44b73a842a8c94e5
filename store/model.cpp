// Automaton model: sorted-list helpers and the memory limit.
#include "store/model.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>
#include <sys/sysinfo.h>

static std::size_t clamp_size(unsigned long long bytes) {
  if (bytes > std::numeric_limits<std::size_t>::max()) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(bytes);
}

std::size_t memory_total() {
  struct sysinfo info;
  if (sysinfo(&info) != 0) return std::numeric_limits<std::size_t>::max();
  unsigned long long unit = info.mem_unit ? info.mem_unit : 1;
  return clamp_size((static_cast<unsigned long long>(info.totalram) +
                     static_cast<unsigned long long>(info.totalswap)) * unit);
}

// What the system can give now: available memory and free swap. A damaged
// file claiming hundreds of millions of states is refused at once instead of
// driving the machine into swap while its records are cleared.
std::size_t memory_limit() {
  std::FILE* meminfo = std::fopen("/proc/meminfo", "r");
  if (meminfo == nullptr) return memory_total();
  unsigned long long available_kb = 0, swap_free_kb = 0;
  bool have_available = false;
  char line[256];
  while (std::fgets(line, sizeof line, meminfo) != nullptr) {
    unsigned long long kb;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
      available_kb = kb;
      have_available = true;
    } else if (std::sscanf(line, "SwapFree: %llu kB", &kb) == 1) {
      swap_free_kb = kb;
    }
  }
  std::fclose(meminfo);
  if (!have_available) return memory_total();
  std::size_t now = clamp_size((available_kb + swap_free_kb) * 1024ull);
  return std::min(now, memory_total());
}

bool can_allocate(std::size_t count, std::size_t size) {
  if (size == 0 || count == 0) return true;
  std::size_t limit = memory_limit();
  return count <= limit / size;
}

bool address_space_allows(std::size_t bytes) {
  if (bytes == 0) return true;
  void* block = ::operator new(bytes, std::nothrow);
  if (block == nullptr) return false;
  ::operator delete(block);
  return true;
}

void free_states(state_array& states) { state_array().swap(states); }

void resize_states(state_array& states, int32_t new_count) {
  if (new_count < 0) new_count = 0;
  if (!can_allocate(static_cast<std::size_t>(new_count), sizeof(des_state))) {
    free_states(states);
    throw std::bad_alloc();
  }
  states.resize(static_cast<std::size_t>(new_count));
}

// The one binary search of every list helper: 1-based bounds lo = 1,
// hi = count, mid = (lo + hi) / 2 compared with element mid - 1. Gives true
// and the equal element's index, or false and the insertion position (the
// last mid, less one when the item is smaller than element mid - 1). On a
// sorted list that is the first element greater than the item; on a list
// that is not sorted (a forcible list as a file stored it) every helper still
// probes exactly the elements the documented search probes.
template <class T, class Less>
static bool find_position(const std::vector<T>& list, const T& item, Less less, std::size_t& pos) {
  std::size_t lo = 1, hi = list.size(), mid = 0;
  bool item_smaller = false;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    const T& x = list[mid - 1];
    if (less(x, item)) {
      lo = mid + 1;
      item_smaller = false;
    } else if (less(item, x)) {
      hi = mid - 1;
      item_smaller = true;
    } else {
      pos = mid - 1;
      return true;
    }
  }
  pos = mid == 0 ? 0 : (item_smaller ? mid - 1 : mid);
  return false;
}

// Sorted insertion; an equal element means no insertion.
template <class T, class Less>
static bool sorted_insert(std::vector<T>& list, const T& item, Less less) {
  std::size_t pos;
  if (find_position(list, item, less, pos)) return false;
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), item);
  return true;
}

template <class T, class Less>
static bool sorted_has(const std::vector<T>& list, const T& item, Less less) {
  std::size_t pos;
  return find_position(list, item, less, pos);
}

bool insert_tran(std::vector<des_tran>& trans, uint16_t event, int32_t target) {
  return sorted_insert(trans, des_tran{target, event}, tran_less);
}

bool delete_tran(std::vector<des_tran>& trans, uint16_t event, int32_t target) {
  std::size_t pos;
  if (!find_position(trans, des_tran{target, event}, tran_less, pos)) return false;
  trans.erase(trans.begin() + static_cast<std::ptrdiff_t>(pos));
  if (trans.empty()) std::vector<des_tran>().swap(trans);
  return true;
}

bool add_state_tran(state_array& states, int32_t state, uint16_t event, int32_t target) {
  if (state < 0) return false;
  if (static_cast<std::size_t>(state) >= states.size())
    states.resize(static_cast<std::size_t>(state) + 1);
  return insert_tran(states[state].trans, event, target);
}

bool append_tran(des_state& state, uint16_t event, int32_t target) {
  des_tran t{target, event};
  // Files store sorted lists, so the common case is a strictly larger record;
  // only an out-of-order list needs the full duplicate scan.
  if (!state.trans.empty() && !tran_less(state.trans.back(), t)) {
    for (const des_tran& u : state.trans)
      if (u == t) return false;
  }
  state.trans.push_back(t);
  return true;
}

bool find_target(const des_state& state, uint16_t event, int32_t& target) {
  for (const des_tran& t : state.trans)
    if (t.event == event) {
      target = t.target;
      return true;
    }
  return false;
}

bool insert_event(event_list& list, uint16_t event) {
  return sorted_insert(list, event, std::less<uint16_t>());
}
bool has_event(const event_list& list, uint16_t event) {
  return sorted_has(list, event, std::less<uint16_t>());
}
bool remove_event(event_list& list, uint16_t event) {
  std::size_t pos;
  if (!find_position(list, event, std::less<uint16_t>(), pos)) return false;
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(pos));
  return true;
}
bool insert_state(state_list& list, int32_t state) {
  return sorted_insert(list, state, std::less<int32_t>());
}
bool has_state(const state_list& list, int32_t state) {
  return sorted_has(list, state, std::less<int32_t>());
}

static bool pair_less(const pair_entry& a, const pair_entry& b) {
  return a.first != b.first ? a.first < b.first : a.second < b.second;
}
bool insert_pair(pair_list& list, int32_t first, int32_t second) {
  return sorted_insert(list, pair_entry{first, second}, pair_less);
}
bool has_pair(const pair_list& list, int32_t first, int32_t second) {
  return sorted_has(list, pair_entry{first, second}, pair_less);
}

static bool triple_less(const triple_entry& a, const triple_entry& b) {
  if (a.from != b.from) return a.from < b.from;
  if (a.event != b.event) return a.event < b.event;
  return a.to < b.to;
}
bool insert_triple(triple_list& list, int32_t from, uint16_t event, int32_t to) {
  return sorted_insert(list, triple_entry{from, event, to}, triple_less);
}

static bool quad_less(const quad_entry& x, const quad_entry& y) {
  if (x.a != y.a) return x.a < y.a;
  if (x.b != y.b) return x.b < y.b;
  if (x.c != y.c) return x.c < y.c;
  return x.d < y.d;
}
bool insert_quad(quad_list& list, int32_t a, uint16_t b, int32_t c, int16_t d) {
  return sorted_insert(list, quad_entry{a, b, c, d}, quad_less);
}

static bool bound_less(const time_bound& a, const time_bound& b) { return a.event < b.event; }
const time_bound* find_time_bound(const time_bound_list& list, uint16_t event) {
  std::size_t pos;
  if (!find_position(list, time_bound{event, 0, 0, 0}, bound_less, pos)) return nullptr;
  return &list[pos];
}
bool insert_time_bound(time_bound_list& list, const time_bound& bound) {
  return sorted_insert(list, bound, bound_less);
}

void set_forcible_flags(time_bound_list& bounds, const std::vector<uint16_t>& labels,
                        uint16_t value) {
  for (uint16_t label : labels) {
    auto at = std::lower_bound(bounds.begin(), bounds.end(), label,
                               [](const time_bound& b, uint16_t l) { return b.event < l; });
    if (at != bounds.end() && at->event == label) at->forcible = value;
  }
}

long count_forcible_bounds(const time_bound_list& list) {
  long n = 0;
  for (const time_bound& b : list)
    if (b.forcible) ++n;
  return n;
}

long count_vocal_states(const state_array& states) {
  long n = 0;
  for (const des_state& s : states)
    if (is_vocal(s)) ++n;
  return n;
}

long count_transitions(const state_array& states) {
  long n = 0;
  for (const des_state& s : states) n += static_cast<long>(s.trans.size());
  return n;
}

bool find_nondeterminism(const state_array& states, long& state, int& event) {
  // Labels seen in the current state, stamped with its number plus one, so
  // that unsorted lists are judged as well as sorted ones.
  std::vector<uint32_t> seen(1u << 16, 0);
  for (std::size_t s = 0; s < states.size(); ++s) {
    const uint32_t stamp = static_cast<uint32_t>(s) + 1;
    int found = -1;
    for (const des_tran& t : states[s].trans) {
      if (seen[t.event] == stamp && (found < 0 || t.event < found)) found = t.event;
      seen[t.event] = stamp;
    }
    if (found >= 0) {
      state = static_cast<long>(s);
      event = found;
      return true;
    }
  }
  return false;
}
