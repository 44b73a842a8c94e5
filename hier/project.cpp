// Natural projection: the subset construction and the grouping of null labels.
//
// The silent transitions are kept apart as a flat graph of their own, so a
// closure is one depth-first search from the targets of a move, over
// silent transitions only, with a stamp per state in place of a visited set.
// Subsets are stored flat, subset k being members[start[k] .. start[k+1]),
// sorted; an open-addressing table of subset numbers keyed by a hash of the
// members finds a subset again without comparing it with all the others.
#include "hier/project.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <new>

#include "ops/graph.h"
#include "ops/minstate.h"
#include "ops/products.h"
#include "ops/reach.h"
#include "store/invariants.h"
#include "store/progress.h"

namespace {

// Slots of the subset index to start with (a power of two); the index is
// rebuilt at twice the size whenever it is half full, so probe sequences
// stay short.
constexpr std::size_t initial_slots = 1024;

struct subset_table {
  std::vector<int32_t> members;
  std::vector<std::size_t> start{0};
  std::vector<uint64_t> hash;    // one per subset
  std::vector<int32_t> slots;    // subset numbers, -1 = empty
};

inline int32_t subset_count(const subset_table& table) {
  return static_cast<int32_t>(table.hash.size());
}

uint64_t hash_members(const std::vector<int32_t>& set) {
  uint64_t h = 0x9e3779b97f4a7c15ull ^ set.size();
  for (int32_t x : set) {
    h ^= static_cast<uint32_t>(x);
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  }
  return h;
}

bool same_members(const subset_table& table, int32_t k, const std::vector<int32_t>& set) {
  std::size_t from = table.start[k], count = table.start[k + 1] - from;
  return count == set.size() && std::equal(set.begin(), set.end(), table.members.begin() + from);
}

void place(subset_table& table, int32_t k) {
  std::size_t mask = table.slots.size() - 1;
  std::size_t i = table.hash[k] & mask;
  while (table.slots[i] >= 0) i = (i + 1) & mask;
  table.slots[i] = k;
}

// Number of the subset with exactly these (sorted) members; a new subset gets
// the next number and `added` is set.
int32_t find_or_add(subset_table& table, const std::vector<int32_t>& set, bool& added) {
  uint64_t h = hash_members(set);
  std::size_t mask = table.slots.size() - 1;
  for (std::size_t i = h & mask; table.slots[i] >= 0; i = (i + 1) & mask) {
    int32_t k = table.slots[i];
    if (table.hash[k] == h && same_members(table, k, set)) {
      added = false;
      return k;
    }
  }
  int32_t k = subset_count(table);
  table.members.insert(table.members.end(), set.begin(), set.end());
  table.start.push_back(table.members.size());
  table.hash.push_back(h);
  if (2 * table.hash.size() > table.slots.size()) {
    table.slots.assign(2 * table.slots.size(), -1);
    for (int32_t j = 0; j <= k; ++j) place(table, j);
  } else {
    place(table, k);
  }
  added = true;
  return k;
}

// Closure of the seeds under silent transitions, sorted. `visited` holds a
// stamp per state; the caller gives a stamp not used before.
void close_silent(const flat_graph& silent, const int32_t* seeds, std::size_t count,
                  std::vector<uint32_t>& visited, uint32_t stamp, std::vector<int32_t>& stack,
                  std::vector<int32_t>& closure) {
  closure.clear();
  for (std::size_t i = 0; i < count; ++i) {
    int32_t s = seeds[i];
    if (visited[s] == stamp) continue;
    visited[s] = stamp;
    closure.push_back(s);
    stack.push_back(s);
    while (!stack.empty()) {
      int32_t x = stack.back();
      stack.pop_back();
      for (uint64_t j = silent.start[x]; j < silent.start[x + 1]; ++j) {
        int32_t y = silent.trans[j].target;
        if (visited[y] == stamp) continue;
        visited[y] = stamp;
        closure.push_back(y);
        stack.push_back(y);
      }
    }
  }
  std::sort(closure.begin(), closure.end());
}

bool any_marked(const state_array& states, const std::vector<int32_t>& set) {
  for (int32_t s : set)
    if (is_marked(states[s])) return true;
  return false;
}

// The phase the subset construction reports under: the group of null labels
// it works on, when there are several, since its count starts again with each.
const char* subset_phase = "%s subsets";

// Throws std::bad_alloc; `states` is replaced only at the end.
void build_projection(state_array& states, const label_set& erased) {
  const std::size_t n = states.size();
  flat_graph silent;
  make_flat_graph(states, erased, silent);

  std::vector<uint32_t> visited(n, 0);
  uint32_t stamp = 0;
  auto next_stamp = [&] {
    if (++stamp == 0) {
      std::fill(visited.begin(), visited.end(), 0);
      stamp = 1;
    }
    return stamp;
  };
  std::vector<int32_t> stack, closure, targets;
  std::vector<uint64_t> moves;  // (label << 32) | target of a subset's visible transitions

  subset_table table;
  table.slots.assign(initial_slots, -1);
  state_array result;
  bool added = false;
  int32_t initial = 0;
  close_silent(silent, &initial, 1, visited, next_stamp(), stack, closure);
  find_or_add(table, closure, added);
  result.emplace_back();
  if (any_marked(states, closure)) result[0].status = marked_flag;

  for (int32_t k = 0; k < subset_count(table); ++k) {
    if (progress_due(static_cast<uint64_t>(k))) report_progress(subset_phase, static_cast<uint64_t>(k));
    moves.clear();
    for (std::size_t i = table.start[k]; i < table.start[k + 1]; ++i)
      for (const des_tran& t : states[table.members[i]].trans)
        if (!erased[t.event])
          moves.push_back((static_cast<uint64_t>(t.event) << 32) | static_cast<uint32_t>(t.target));
    std::sort(moves.begin(), moves.end());
    moves.erase(std::unique(moves.begin(), moves.end()), moves.end());
    for (std::size_t i = 0; i < moves.size();) {
      uint16_t label = static_cast<uint16_t>(moves[i] >> 32);
      targets.clear();
      for (; i < moves.size() && static_cast<uint16_t>(moves[i] >> 32) == label; ++i)
        targets.push_back(static_cast<int32_t>(static_cast<uint32_t>(moves[i])));
      close_silent(silent, targets.data(), targets.size(), visited, next_stamp(), stack, closure);
      int32_t j = find_or_add(table, closure, added);
      if (added) {
        result.emplace_back();
        if (any_marked(states, closure)) result[j].status = marked_flag;
      }
      result[k].trans.push_back(des_tran{j, label});
    }
  }
  states.swap(result);
}

}  // namespace

void subset_project(state_array& states, const event_list& null_labels) {
  check_events(null_labels);
  const std::size_t n = states.size();
  label_set erased;
  for (uint16_t e : null_labels) erased.set(e);
  bool erasing = false;
  for (const des_state& s : states)
    for (const des_tran& t : s.trans) {
      if (t.target < 0 || static_cast<std::size_t>(t.target) >= n) return;
      if (erased[t.event]) erasing = true;
    }
  if (erasing) build_projection(states, erased);
}

event_list null_list_of_image(const state_array& states, const event_list& image) {
  event_list null_labels = used_events(states);
  event_remove(null_labels, image);
  return null_labels;
}

namespace {

void reach_and_minimize(state_array& states, event_list& forcible) {
  reach_tds(states, forcible);
  minimize_states(states);
}

// Null labels per subset construction, chosen by the state count at entry:
// small automata take the whole list at once; larger ones are projected a
// label or two at a time and reduced in between, which keeps the subsets of
// each construction few.
constexpr std::size_t all_at_once_below = 100;
constexpr std::size_t pairs_below = 1000;

}  // namespace

void project_events(const event_list& null_labels, state_array& states, event_list& forcible) {
  check_events(null_labels);
  check_events(forcible);
  assert(std::none_of(forcible.begin(), forcible.end(), [&](uint16_t e) { return has_event(null_labels, e); }));
  if (null_labels.empty()) {
    reach_and_minimize(states, forcible);
    return;
  }
  const std::size_t entry_count = states.size();
  const std::size_t group = entry_count < all_at_once_below ? null_labels.size()
                            : entry_count < pairs_below   ? 2
                                                          : 1;
  const progress_operation operation("Project");
  const std::size_t groups = (null_labels.size() + group - 1) / group;
  // Kept outside the frame: a construction that throws leaves it named.
  static char phase[64];
  subset_phase = "%s subsets";
  event_list part;
  for (std::size_t i = 0; i < null_labels.size(); i += group) {
    std::size_t end = std::min(i + group, null_labels.size());
    if (groups > 1) {
      std::snprintf(phase, sizeof phase, "group %zu of %zu, %%s subsets", i / group + 1, groups);
      subset_phase = phase;
    }
    part.assign(null_labels.begin() + static_cast<std::ptrdiff_t>(i),
                null_labels.begin() + static_cast<std::ptrdiff_t>(end));
    subset_project(states, part);
    subset_phase = "%s subsets";
    if (states.size() >= 2) reach_and_minimize(states, forcible);
  }
}
