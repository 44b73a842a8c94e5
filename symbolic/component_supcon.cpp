// Supcon on components: the symbolic engine (BuDDy's manager, the encoding of
// the components, the folds of the Syncs, the fixpoints, exact counts and the
// supervisor read off its diagram in BFS-recode order) and the explicit one.
#include "symbolic/component_supcon.h"

#include <sys/resource.h>

#include <bdd.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <cstdio>
#include <memory>
#include <new>
#include <unordered_map>

#include "ops/products.h"
#include "ops/reach.h"
#include "ops/supcon.h"
#include "store/invariants.h"
#include "store/progress.h"

namespace {

// Labels are 10 bits in files.
constexpr int label_count = 1024;

// --- The manager ------------------------------------------------------------------

// BuDDy reports a full node table (or a failed allocation) through its error
// hook and then lets the operation finish with a meaningless result; the
// hook only notes it, and every step below checks the note and throws.
int bdd_failure = 0;
void note_bdd_error(int code) { bdd_failure = code; }

void check_bdd() {
  if (bdd_failure != 0) throw std::bad_alloc();
}

// The table's nodes (20 bytes) with their share of the operation caches and
// the room a doubling table needs while it is copied.
constexpr std::size_t bytes_per_node = 64;

std::size_t default_node_limit = 0;

std::size_t node_limit_of(const symbolic_options& options) {
  std::size_t limit = options.node_limit != 0 ? options.node_limit : default_node_limit;
  if (limit == 0) {
    std::size_t bytes = memory_limit();
    struct rlimit space;
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
      bytes = std::min<std::size_t>(bytes, space.rlim_cur);
    limit = bytes / bytes_per_node;
  }
  return std::clamp<std::size_t>(limit, 1000, INT_MAX / 2);
}

// Starts the one manager and ends it whichever way the computation ends; every
// diagram of the computation lives inside it.
struct bdd_session {
  bdd_session(std::size_t node_limit, int variables, bool reorder) {
    bdd_failure = 0;
    bdd_error_hook(note_bdd_error);
    // A table of a size to suit the variables: garbage collection empties the
    // operation caches, so a table too small for the work recomputes it over
    // and over, and one too large costs its clearing on every small run.
    const std::size_t wanted =
        std::clamp<std::size_t>(static_cast<std::size_t>(variables) * 20000, 1 << 16, 1 << 22);
    const int initial = static_cast<int>(std::min(node_limit, wanted));
    if (bdd_init(initial, std::max(initial / 8, 1000)) < 0) {
      bdd_done();
      throw std::bad_alloc();
    }
    bdd_error_hook(note_bdd_error);
    bdd_gbc_hook(nullptr);
    bdd_resize_hook(nullptr);
    // The table is allocated in a prime size, which may pass a small limit.
    bdd_setmaxnodenum(std::max(static_cast<int>(node_limit), bdd_getallocnum()));
    bdd_setmaxincrease(1 << 23);
    bdd_setcacheratio(8);
    bdd_setvarnum(std::max(variables, 1));
    if (reorder) {
      bdd_reorder_verbose(0);
      bdd_autoreorder(BDD_REORDER_SIFT);
    } else {
      bdd_autoreorder(BDD_REORDER_NONE);
    }
    if (bdd_failure != 0) {
      bdd_done();
      bdd_failure = 0;
      throw std::bad_alloc();
    }
  }
  ~bdd_session() {
    bdd_done();
    bdd_failure = 0;
  }
  bdd_session(const bdd_session&) = delete;
  bdd_session& operator=(const bdd_session&) = delete;
};

// Names the phase with its round and diagram size, in the one count a report has.
void report_round(const char* phase, uint64_t round, const bdd& set) {
  check_bdd();
  static char text[160];
  std::snprintf(text, sizeof text, "%s, round %%s, %d BDD nodes", phase, bdd_nodecount(set));
  report_progress(text, round);
}

// --- Components in bits ---------------------------------------------------------

struct component {
  const tds* automaton = nullptr;
  int bits = 0;
  std::vector<int> cur, next;  // variables, most significant bit first
};

int bits_for(std::size_t states) {
  int bits = 0;
  while ((std::size_t{1} << bits) < states) ++bits;
  return bits;
}

// The set of codes (sorted, distinct) over `vars`, the first variable the
// code's most significant bit, built by halving the sorted range.
bdd code_set(const std::vector<uint64_t>& codes, std::size_t from, std::size_t to,
             const std::vector<int>& vars, std::size_t depth) {
  if (from == to) return bddfalse;
  if (depth == vars.size()) return bddtrue;
  const uint64_t bit = uint64_t{1} << (vars.size() - 1 - depth);
  std::size_t split = from;
  while (split < to && (codes[split] & bit) == 0) ++split;
  const bdd low = code_set(codes, from, split, vars, depth + 1);
  const bdd high = code_set(codes, split, to, vars, depth + 1);
  return bdd_ite(bdd_ithvar(vars[depth]), high, low);
}

bdd code_set(std::vector<uint64_t> codes, const std::vector<int>& vars) {
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  bdd set = code_set(codes, 0, codes.size(), vars, 0);
  check_bdd();
  return set;
}

// Current and next bits of one component interleaved, as the variables lie.
uint64_t pair_code(int32_t from, int32_t to, int bits) {
  uint64_t code = 0;
  for (int b = bits - 1; b >= 0; --b) code = (code << 2) | (((from >> b) & 1) << 1) | ((to >> b) & 1);
  return code;
}

std::vector<int> pair_vars(const component& c) {
  std::vector<int> vars;
  for (int b = 0; b < c.bits; ++b) {
    vars.push_back(c.cur[b]);
    vars.push_back(c.next[b]);
  }
  return vars;
}

bdd state_cube(const component& c, int32_t state) { return code_set({static_cast<uint64_t>(state)}, c.cur); }

// --- Event relations ------------------------------------------------------------

// One event over the components that take part in it: their local moves,
// joined, and what images and preimages quantify and rename.
struct event_relation {
  uint16_t label = 0;
  std::vector<int> parts;
  bdd relation, cur_set, next_set;
  bddPair* to_cur = nullptr;
  bddPair* to_next = nullptr;
  event_relation() = default;
  event_relation(const event_relation&) = delete;
  event_relation& operator=(const event_relation&) = delete;
  ~event_relation() {
    if (to_cur) bdd_freepair(to_cur);
    if (to_next) bdd_freepair(to_next);
  }
};

bdd image(const event_relation& r, const bdd& set) {
  bdd moved = bdd_replace(bdd_appex(set, r.relation, bddop_and, r.cur_set), r.to_cur);
  check_bdd();
  return moved;
}

bdd preimage(const event_relation& r, const bdd& set) {
  bdd before = bdd_appex(r.relation, bdd_replace(set, r.to_next), bddop_and, r.next_set);
  check_bdd();
  return before;
}

struct encoding {
  std::vector<component> parts;  // plants first, then specifications, as given
  std::size_t plant_count = 0;
  // Local moves and enabling sets, made once per component and label.
  std::unordered_map<int, bdd> local_moves, local_enabled;

  const tds& automaton(int j) const { return *parts[static_cast<std::size_t>(j)].automaton; }

  // The set of codes of component j's transitions under the label, built
  // once: `code_of` says what a transition contributes.
  template <class Code>
  const bdd& label_set(std::unordered_map<int, bdd>& cache, int j, uint16_t label,
                       const std::vector<int>& vars, Code code_of) {
    const int key = j * label_count + label;
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    std::vector<uint64_t> codes;
    const state_array& states = parts[static_cast<std::size_t>(j)].automaton->states;
    for (std::size_t s = 0; s < states.size(); ++s)
      for (const des_tran& t : states[s].trans)
        if (t.event == label) codes.push_back(code_of(static_cast<int32_t>(s), t.target));
    bdd& slot = cache[key];
    slot = code_set(codes, vars);
    return slot;
  }

  const bdd& moves(int j, uint16_t label) {
    const component& c = parts[static_cast<std::size_t>(j)];
    return label_set(local_moves, j, label, pair_vars(c),
                     [&](int32_t from, int32_t to) { return pair_code(from, to, c.bits); });
  }

  const bdd& enabled(int j, uint16_t label) {
    return label_set(local_enabled, j, label, parts[static_cast<std::size_t>(j)].cur,
                     [](int32_t from, int32_t) { return static_cast<uint64_t>(from); });
  }

  std::unique_ptr<event_relation> relation(uint16_t label, const std::vector<int>& parts_of_label) {
    auto r = std::make_unique<event_relation>();
    r->label = label;
    r->parts = parts_of_label;
    r->relation = bddtrue;
    std::vector<int> cur, next;
    for (int j : parts_of_label) {
      r->relation &= moves(j, label);
      const component& c = parts[static_cast<std::size_t>(j)];
      cur.insert(cur.end(), c.cur.begin(), c.cur.end());
      next.insert(next.end(), c.next.begin(), c.next.end());
    }
    r->cur_set = bdd_makeset(cur.data(), static_cast<int>(cur.size()));
    r->next_set = bdd_makeset(next.data(), static_cast<int>(next.size()));
    r->to_cur = bdd_newpair();
    r->to_next = bdd_newpair();
    if (!r->to_cur || !r->to_next) throw std::bad_alloc();
    bdd_setpairs(r->to_cur, next.data(), cur.data(), static_cast<int>(cur.size()));
    bdd_setpairs(r->to_next, cur.data(), next.data(), static_cast<int>(cur.size()));
    check_bdd();
    return r;
  }

  bdd initial(const std::vector<int>& which) const {
    bdd init = bddtrue;
    for (int j : which) init &= state_cube(parts[static_cast<std::size_t>(j)], 0);
    check_bdd();
    return init;
  }
};

// Who takes part in each label of a Sync: empty when no component brings it.
using participation = std::vector<std::vector<int>>;

// The relations of a product: one per label someone takes part in, in the
// order the chained rounds apply them (by the place of their first
// component, so that a part moving down a line is carried in one round).
struct network {
  std::vector<std::unique_ptr<event_relation>> events;
  std::vector<int> top;  // per event, the place of its first component
  std::vector<int> members;
};

network make_network(encoding& code, const participation& parts, const std::vector<int>& members,
                     const std::vector<int>& place) {
  network net;
  net.members = members;
  std::vector<std::pair<int, int>> order;
  for (int label = 0; label < label_count; ++label)
    if (!parts[static_cast<std::size_t>(label)].empty()) {
      int first = INT_MAX;
      for (int j : parts[static_cast<std::size_t>(label)])
        first = std::min(first, place[static_cast<std::size_t>(j)]);
      order.emplace_back(first, label);
    }
  std::sort(order.begin(), order.end());
  for (const auto& [first, label] : order) {
    net.events.push_back(code.relation(static_cast<uint16_t>(label), parts[static_cast<std::size_t>(label)]));
    net.top.push_back(first);
  }
  return net;
}

enum class direction { forward, backward };

// The least set holding `from` and closed under the events' images (forward)
// or preimages (backward), within `within` when given, in chained rounds: each
// event's step is added as soon as it is known, forward in placement order and
// backward in reverse, so that a part moving down a line (or a need moving up
// it) is carried all the way in one round. With `wanted`, the search ends as
// soon as each wanted label has been seen enabled.
bdd closure(const network& net, const bdd& from, direction way, const bdd* within, const char* phase,
            std::vector<char>* seen = nullptr, const std::vector<char>* wanted = nullptr) {
  bdd set = from;
  const std::size_t n = net.events.size();
  auto all_seen = [&] {
    for (int label = 0; label < label_count; ++label)
      if ((*wanted)[static_cast<std::size_t>(label)] && !(*seen)[static_cast<std::size_t>(label)]) return false;
    return true;
  };
  for (uint64_t round = 1;; ++round) {
    bool changed = false;
    for (std::size_t k = 0; k < n; ++k) {
      const event_relation& r = *net.events[way == direction::forward ? k : n - 1 - k];
      bdd step = way == direction::forward ? image(r, set) : preimage(r, set);
      if (within) step &= *within;
      if (step == bddfalse) continue;
      if (seen) (*seen)[r.label] = 1;
      const bdd grown = set | step;
      check_bdd();
      if (grown != set) {
        set = grown;
        changed = true;
      }
    }
    report_round(phase, round, set);
    if (!changed || (wanted && all_seen())) return set;
  }
}

// --- The folds of the Syncs -----------------------------------------------------------

// What the fold of one side's Syncs leaves: who takes part in each label, the
// product's forcible list, and whether a component of 0 states emptied it.
struct side_fold {
  std::vector<int> members;
  participation parts = participation(label_count);
  event_list forcible;
  bool empty = false;
};

// The labels among `wanted` on a reachable transition of the product so far
// (for a single component, every label it uses, as the Sync command sees it).
event_list product_labels(encoding& code, const side_fold& fold, const std::vector<char>& wanted,
                          const std::vector<int>& place) {
  event_list labels;
  if (fold.empty) return labels;
  if (fold.members.size() == 1) return used_events(code.automaton(fold.members[0]).states);
  bool any = false;
  for (char w : wanted) any = any || w;
  if (!any) return labels;
  const network net = make_network(code, fold.parts, fold.members, place);
  std::vector<char> seen(label_count, 0);
  closure(net, code.initial(fold.members), direction::forward, nullptr, "labels of the Sync", &seen, &wanted);
  for (int label = 0; label < label_count; ++label)
    if (seen[static_cast<std::size_t>(label)] && wanted[static_cast<std::size_t>(label)])
      labels.push_back(static_cast<uint16_t>(label));
  return labels;
}

// The check of Sync and Supcon, on label lists exact where it reads them.
bool consistent(const event_list& first_labels, const event_list& first_forcible,
                const event_list& second_labels, const event_list& second_forcible) {
  event_list only_first, only_second;
  event_difference(first_labels, second_labels, only_first, only_second);
  event_list f1 = first_forcible, f2 = second_forcible;
  event_remove(f1, only_first);
  event_remove(f2, only_second);
  return f1 == f2;
}

// Where a product's labels matter to a check: the labels someone already used
// among `also` (a label nobody used so far cannot be on the product).
std::vector<char> labels_wanted(const std::vector<char>& used, const std::vector<const event_list*>& also) {
  std::vector<char> wanted(label_count, 0);
  for (const event_list* list : also)
    for (uint16_t label : *list)
      if (label < label_count && used[label]) wanted[label] = 1;
  return wanted;
}

// Folds one side as `sync` does; false when a step's forcible events disagree.
bool fold_side(encoding& code, const std::vector<int>& members, const std::vector<int>& place,
               side_fold& fold) {
  std::vector<char> used(label_count, 0);
  for (std::size_t i = 0; i < members.size(); ++i) {
    const int j = members[i];
    const tds& next = code.automaton(j);
    const event_list next_labels = used_events(next.states);
    if (i == 0) {
      fold.members = {j};
      fold.forcible = next.forcible;
      fold.empty = next.states.empty();
      for (uint16_t label : next_labels) fold.parts[label] = {j};
    } else {
      const event_list labels =
          product_labels(code, fold, labels_wanted(used, {&next_labels, &fold.forcible, &next.forcible}),
                         place);
      if (!consistent(labels, fold.forcible, next_labels, next.forcible)) return false;
      fold.members.push_back(j);
      if (fold.empty || next.states.empty()) {
        fold.empty = true;
        fold.forcible.clear();
      } else {
        // A label the product so far never reaches is the newcomer's alone:
        // the product got a selfloop on it.
        for (uint16_t label : next_labels) {
          if (!has_event(labels, label)) fold.parts[label].clear();
          fold.parts[label].push_back(j);
        }
        event_union(fold.forcible, next.forcible);
      }
    }
    for (uint16_t label : next_labels) used[label] = 1;
  }
  return true;
}

// --- Exact counts ------------------------------------------------------------------

// Current-state variables by level: the positions counts and codes run over.
struct positions {
  std::vector<int> of_var;  // position of a current variable, -1 for next ones
  std::vector<std::pair<int, int>> bit;  // position -> (component, bit from the top)
  int count = 0;
};

positions current_positions(const encoding& code) {
  positions p;
  p.of_var.assign(static_cast<std::size_t>(bdd_varnum()), -1);
  std::vector<std::pair<int, std::pair<int, int>>> by_level;
  for (std::size_t j = 0; j < code.parts.size(); ++j)
    for (int b = 0; b < code.parts[j].bits; ++b)
      by_level.push_back(
          {bdd_var2level(code.parts[j].cur[static_cast<std::size_t>(b)]), {static_cast<int>(j), b}});
  std::sort(by_level.begin(), by_level.end());
  for (const auto& [level, where] : by_level) {
    const component& c = code.parts[static_cast<std::size_t>(where.first)];
    p.of_var[static_cast<std::size_t>(c.cur[static_cast<std::size_t>(where.second)])] = p.count++;
    p.bit.push_back(where);
  }
  return p;
}

int position_of(const positions& p, int node) {
  return node < 2 ? p.count : p.of_var[static_cast<std::size_t>(bdd_var(node))];
}

// The satisfying assignments of a set of states, over every current bit.
big_count exact_count(const bdd& set, const positions& p) {
  std::unordered_map<int, big_count> memo;
  // Depth-first by hand: the diagram may be deep.
  std::vector<int> stack{set.id()};
  while (!stack.empty()) {
    const int node = stack.back();
    if (node < 2 || memo.count(node)) {
      stack.pop_back();
      continue;
    }
    const int low = bdd_low(node), high = bdd_high(node);
    const bool low_done = low < 2 || memo.count(low), high_done = high < 2 || memo.count(high);
    if (!low_done) stack.push_back(low);
    if (!high_done) stack.push_back(high);
    if (!low_done || !high_done) continue;
    stack.pop_back();
    const int here = position_of(p, node);
    big_count total;
    for (int child : {low, high}) {
      big_count part = child == 0 ? big_count() : child == 1 ? big_from(1) : memo[child];
      big_shift_left(part, static_cast<unsigned>(position_of(p, child) - here - 1));
      big_add(total, part);
    }
    memo[node] = std::move(total);
  }
  const int root = set.id();
  big_count total = root == 0 ? big_count() : root == 1 ? big_from(1) : memo[root];
  big_shift_left(total, static_cast<unsigned>(position_of(p, root)));
  return total;
}

// --- The supervisor read off its diagram --------------------------------------

// A copy of the supervisor's diagram with the number of states below each
// node, so that a state's code gives its rank among the supervisor's states
// in one walk down: a dense number for every kept state, with no hashing.
struct ranked_set {
  struct node {
    int position;
    int32_t low, high;  // indices here; 0 and 1 the terminals
    uint64_t below;     // assignments of the positions from `position` on
  };
  std::vector<node> nodes;
  int32_t root = 0;
  int count = 0;
};

// count * 2^bits, where a nonzero count times the power never passes the
// supervisor's own count (so never 64 bits); the empty set stays 0 however
// many positions it spans.
inline uint64_t times_power_of_two(uint64_t count, int bits) { return count == 0 ? 0 : count << bits; }

ranked_set rank_table(const bdd& set, const positions& p) {
  ranked_set r;
  r.count = p.count;
  r.nodes.push_back({p.count, 0, 0, 0});
  r.nodes.push_back({p.count, 1, 1, 1});
  std::unordered_map<int, int32_t> index{{0, 0}, {1, 1}};
  std::vector<int> stack{set.id()};
  while (!stack.empty()) {
    const int node = stack.back();
    if (index.count(node)) {
      stack.pop_back();
      continue;
    }
    const int low = bdd_low(node), high = bdd_high(node);
    const bool ready = index.count(low) && index.count(high);
    if (!index.count(low)) stack.push_back(low);
    if (!index.count(high)) stack.push_back(high);
    if (!ready) continue;
    stack.pop_back();
    ranked_set::node n{position_of(p, node), index[low], index[high], 0};
    for (int32_t child : {n.low, n.high})
      n.below += times_power_of_two(r.nodes[static_cast<std::size_t>(child)].below,
                                    r.nodes[static_cast<std::size_t>(child)].position - n.position - 1);
    index[node] = static_cast<int32_t>(r.nodes.size());
    r.nodes.push_back(n);
  }
  r.root = index[set.id()];
  return r;
}

// Assignments of positions `from` on under the node.
inline uint64_t below_from(const ranked_set& r, int32_t node, int from) {
  const ranked_set::node& n = r.nodes[static_cast<std::size_t>(node)];
  return times_power_of_two(n.below, n.position - from);
}

// A state's code: bit k of word k / 64 holds the current bit at position k.
using state_code = std::vector<uint64_t>;

inline bool code_bit(const uint64_t* code, int k) { return ((code[k >> 6] >> (k & 63)) & 1) != 0; }

// The walk down the diagram by a state's code, from position `from` with the
// node and partial rank reached there: the rank of the state, or -1 when it is
// not in the set. With `trail`, the node and partial rank before each
// position are kept, so that a successor differing only from some position on
// can start its walk there.
struct walk_point {
  int32_t node;
  uint64_t rank;
};

int64_t rank_of(const ranked_set& r, const uint64_t* code, int from, walk_point start,
                walk_point* trail = nullptr) {
  int32_t node = start.node;
  uint64_t rank = start.rank;
  for (int k = from; k < r.count; ++k) {
    if (node == 0) return -1;
    if (trail) trail[k] = {node, rank};
    const ranked_set::node& n = r.nodes[static_cast<std::size_t>(node)];
    const bool one = code_bit(code, k);
    if (n.position > k) {
      if (one) rank += below_from(r, node, k + 1);
      continue;
    }
    if (one) {
      rank += below_from(r, n.low, k + 1);
      node = n.high;
    } else {
      node = n.low;
    }
  }
  return node == 1 ? static_cast<int64_t>(rank) : -1;
}

// Where a component's bits lie in a code. When they are adjacent positions
// in one word (always, unless reordering moved them), a state is read and
// written as one field, its bits reversed (the most significant bit sits at
// the lowest position).
struct code_field {
  std::vector<int> position;  // per bit, from the top
  bool whole = false;
  int word = 0, shift = 0;
  uint64_t mask = 0;
  std::vector<int32_t> reversed;  // field value <-> state, when whole
};

code_field field_of(const positions& p, int j, int bits) {
  code_field f;
  f.position.assign(static_cast<std::size_t>(bits), 0);
  for (int k = 0; k < p.count; ++k)
    if (const auto& [owner, b] = p.bit[static_cast<std::size_t>(k)]; owner == j)
      f.position[static_cast<std::size_t>(b)] = k;
  f.whole = bits == 0;
  if (bits > 0) {
    const int first = f.position[0];
    f.whole = (first >> 6) == ((first + bits - 1) >> 6);
    for (int b = 0; b < bits && f.whole; ++b) f.whole = f.position[static_cast<std::size_t>(b)] == first + b;
    f.word = first >> 6;
    f.shift = first & 63;
  }
  if (f.whole) {
    f.mask = bits == 0 ? 0 : ((uint64_t{1} << bits) - 1) << f.shift;
    f.reversed.resize(std::size_t{1} << bits);
    for (uint32_t v = 0; v < f.reversed.size(); ++v) {
      uint32_t r = 0;
      for (int b = 0; b < bits; ++b) r |= ((v >> b) & 1u) << (bits - 1 - b);
      f.reversed[v] = static_cast<int32_t>(r);
    }
  }
  return f;
}

inline int32_t read_field(const code_field& f, const uint64_t* code) {
  if (f.whole) return f.reversed[(code[f.word] & f.mask) >> f.shift];
  int32_t state = 0;
  for (int k : f.position) state = (state << 1) | (code_bit(code, k) ? 1 : 0);
  return state;
}

inline void write_field(const code_field& f, uint64_t* code, int32_t state) {
  if (f.whole) {
    const uint64_t field = static_cast<uint64_t>(f.reversed[static_cast<std::size_t>(state)]);
    code[f.word] = (code[f.word] & ~f.mask) | (field << f.shift);
    return;
  }
  const int bits = static_cast<int>(f.position.size());
  for (int b = 0; b < bits; ++b) {
    const int k = f.position[static_cast<std::size_t>(b)];
    const uint64_t bit = uint64_t{1} << (k & 63);
    if ((state >> (bits - 1 - b)) & 1) code[k >> 6] |= bit;
    else code[k >> 6] &= ~bit;
  }
}

// Breadth first from the initial state, successors by ascending label (the
// automaton is deterministic, so this is the order BFS-recode gives), each
// state numbered as found. States are held as codes; a successor's code is
// its source's with the moving components' fields rewritten, and its rank
// among the kept states (one walk down the diagram) says whether it is kept
// and where its number is.
void read_supervisor(const encoding& code, const participation& meet_parts, const bdd& kept,
                     const positions& p, uint64_t states, tds& result) {
  const ranked_set table = rank_table(kept, p);
  const std::size_t n = code.parts.size();
  std::vector<code_field> fields;
  for (std::size_t j = 0; j < n; ++j) fields.push_back(field_of(p, static_cast<int>(j), code.parts[j].bits));
  // Per label taking part in the product, each taker's move from each state.
  struct label_moves {
    uint16_t label;
    std::vector<int> parts;
    std::vector<std::vector<int32_t>> target;  // per taker, per local state (-1 none)
    int first_position;  // where a move of this label can first change the code
  };
  std::vector<label_moves> labels;
  for (int label = 0; label < label_count; ++label) {
    const std::vector<int>& parts = meet_parts[static_cast<std::size_t>(label)];
    if (parts.empty()) continue;
    label_moves m{static_cast<uint16_t>(label), parts, {}, p.count};
    for (int j : parts) {
      for (int k : fields[static_cast<std::size_t>(j)].position)
        m.first_position = std::min(m.first_position, k);
      const state_array& s = code.automaton(j).states;
      std::vector<int32_t> to(s.size(), -1);
      for (std::size_t x = 0; x < s.size(); ++x)
        for (const des_tran& t : s[x].trans)
          if (t.event == label) to[x] = t.target;
      m.target.push_back(std::move(to));
    }
    labels.push_back(std::move(m));
  }
  const std::size_t words = static_cast<std::size_t>(std::max(1, (p.count + 63) / 64));
  if (!can_allocate(states, sizeof(des_state) + 2 * sizeof(int32_t) + words * sizeof(uint64_t)))
    throw std::bad_alloc();
  std::vector<int32_t> number(states, -1);  // by rank
  std::vector<uint64_t> order;               // codes by number
  order.reserve(states * words);
  result.states.clear();
  result.states.resize(states);
  order.assign(words, 0);  // the initial state: every component in state 0
  const walk_point top{table.root, 0};
  const int64_t first = rank_of(table, order.data(), 0, top);
  if (first < 0) return;
  number[static_cast<std::size_t>(first)] = 0;
  std::vector<int32_t> local(n, 0);
  state_code source(words), target(words);
  std::vector<walk_point> trail(static_cast<std::size_t>(p.count) + 1);
  std::vector<des_tran> out;
  std::size_t found = 1;
  for (std::size_t head = 0; head < found; ++head) {
    if (progress_due(head)) report_progress("reading the supervisor, %s states", head);
    std::copy(order.begin() + static_cast<std::ptrdiff_t>(head * words),
              order.begin() + static_cast<std::ptrdiff_t>((head + 1) * words), source.begin());
    des_state& state = result.states[head];
    bool marked = true;
    for (std::size_t j = 0; j < n; ++j) {
      local[j] = read_field(fields[j], source.data());
      marked = marked && is_marked(code.parts[j].automaton->states[static_cast<std::size_t>(local[j])]);
    }
    if (marked) state.status = marked_flag;
    rank_of(table, source.data(), 0, top, trail.data());
    out.clear();
    // The target code is the source's with the movers' fields rewritten,
    // and set back after each label (cheaper than a copy per label).
    std::copy(source.begin(), source.end(), target.begin());
    for (const label_moves& m : labels) {
      std::size_t moved = 0;
      for (; moved < m.parts.size(); ++moved)
        if (m.target[moved][static_cast<std::size_t>(local[static_cast<std::size_t>(m.parts[moved])])] < 0)
          break;
      const bool moves = moved == m.parts.size();
      if (!moves) continue;
      for (std::size_t t = 0; t < m.parts.size(); ++t) {
        const std::size_t j = static_cast<std::size_t>(m.parts[t]);
        write_field(fields[j], target.data(), m.target[t][static_cast<std::size_t>(local[j])]);
      }
      const int64_t rank = m.first_position >= p.count
                               ? rank_of(table, target.data(), 0, top)
                               : rank_of(table, target.data(), m.first_position,
                                         trail[static_cast<std::size_t>(m.first_position)]);
      if (rank >= 0) {
        int32_t& to = number[static_cast<std::size_t>(rank)];
        if (to < 0) {
          to = static_cast<int32_t>(found++);
          order.insert(order.end(), target.begin(), target.end());
        }
        out.push_back(des_tran{to, m.label});
      }
      for (int j : m.parts)
        write_field(fields[static_cast<std::size_t>(j)], target.data(), local[static_cast<std::size_t>(j)]);
    }
    state.trans.assign(out.begin(), out.end());
  }
  result.states.resize(found);
}

// --- Placement of the components -----------------------------------------------

// Breadth first over the graph of shared labels (tick left out), neighbours
// and restarts in the order given.
std::vector<int> placement(const std::vector<component>& parts) {
  const std::size_t n = parts.size();
  std::vector<std::vector<char>> uses(n, std::vector<char>(label_count, 0));
  // A component of one state has no bits, so it links nothing.
  for (std::size_t j = 0; j < n; ++j)
    if (parts[j].bits > 0)
      for (uint16_t label : used_events(parts[j].automaton->states))
        if (label != tick_event && label < label_count) uses[j][label] = 1;
  auto share = [&](std::size_t a, std::size_t b) {
    for (int label = 0; label < label_count; ++label)
      if (uses[a][static_cast<std::size_t>(label)] && uses[b][static_cast<std::size_t>(label)]) return true;
    return false;
  };
  std::vector<int> place(n, -1);
  int next_place = 0;
  for (std::size_t start = 0; start < n; ++start) {
    if (place[start] >= 0) continue;
    std::vector<std::size_t> queue{start};
    place[start] = next_place++;
    for (std::size_t head = 0; head < queue.size(); ++head)
      for (std::size_t j = 0; j < n; ++j)
        if (place[j] < 0 && share(queue[head], j)) {
          place[j] = next_place++;
          queue.push_back(j);
        }
  }
  return place;
}

}  // namespace

void set_default_node_limit(std::size_t nodes) { default_node_limit = nodes; }

namespace {

// Components are deterministic automata in the model's form: the caller
// refuses others.
void check_components(const std::vector<const tds*>& plants, const std::vector<const tds*>& specs) {
  for (const std::vector<const tds*>* list : {&plants, &specs})
    for (const tds* component : *list) {
      check_tds(*component);
      check_deterministic(component->states);
    }
}

}  // namespace

core_status symbolic_supcon(const std::vector<const tds*>& plants,
                            const std::vector<const tds*>& specs,
                            const symbolic_options& options, tds& result,
                            component_counts& counts) {
  check_components(plants, specs);
  const progress_operation operation("Supcon");
  result = tds();
  result.initial = plants[0]->initial;  // results keep the first operand's initial word
  counts = component_counts();

  std::vector<component> parts;
  for (const std::vector<const tds*>* side : {&plants, &specs})
    for (const tds* part : *side) {
      component c;
      c.automaton = part;
      c.bits = bits_for(part->states.size());
      parts.push_back(c);
    }
  const std::vector<int> place = placement(parts);
  std::vector<int> by_place(parts.size());
  for (std::size_t j = 0; j < parts.size(); ++j)
    by_place[static_cast<std::size_t>(place[j])] = static_cast<int>(j);
  int variable = 0;
  for (int j : by_place) {
    component& c = parts[static_cast<std::size_t>(j)];
    for (int b = 0; b < c.bits; ++b) {
      c.cur.push_back(variable++);
      c.next.push_back(variable++);
    }
  }

  // Every diagram below lives and dies inside the session.
  const bdd_session session(node_limit_of(options), variable, options.reorder);
  if (options.reorder)
    for (int j : by_place) {
      const component& c = parts[static_cast<std::size_t>(j)];
      if (c.bits > 0) bdd_intaddvarblock(c.cur.front(), c.next.back(), BDD_REORDER_FREE);
    }
  {
    encoding code;
    code.parts = std::move(parts);
    code.plant_count = plants.size();
    std::vector<int> plant_members, spec_members, all;
    for (std::size_t j = 0; j < code.parts.size(); ++j) {
      (j < plants.size() ? plant_members : spec_members).push_back(static_cast<int>(j));
      all.push_back(static_cast<int>(j));
    }
    side_fold plant, spec;
    if (!fold_side(code, plant_members, place, plant) || !fold_side(code, spec_members, place, spec))
      return core_status::inconsistent_forcible;
    {
      std::vector<char> used(label_count, 1);
      const std::vector<char> wanted = labels_wanted(used, {&plant.forcible, &spec.forcible});
      if (!consistent(product_labels(code, plant, wanted, place), plant.forcible,
                      product_labels(code, spec, wanted, place), spec.forcible))
        return core_status::inconsistent_forcible;
    }
    counts.built = true;
    if (plant.empty || spec.empty) return core_status::done;

    // The meet: a label both sides bring, taken by everyone who takes it on
    // either side.
    participation meet_parts(label_count);
    for (int label = 0; label < label_count; ++label) {
      const auto& p = plant.parts[static_cast<std::size_t>(label)];
      const auto& s = spec.parts[static_cast<std::size_t>(label)];
      if (p.empty() || s.empty()) continue;
      std::vector<int>& takers = meet_parts[static_cast<std::size_t>(label)];
      takers = p;
      takers.insert(takers.end(), s.begin(), s.end());
    }
    const network meet = make_network(code, meet_parts, all, place);
    std::vector<const event_relation*> relation_of(label_count, nullptr);
    for (const auto& r : meet.events) relation_of[r->label] = r.get();

    const bdd init = code.initial(all);
    bdd marked = bddtrue;
    for (std::size_t j = 0; j < code.parts.size(); ++j) {
      std::vector<uint64_t> codes;
      const state_array& states = code.parts[j].automaton->states;
      for (std::size_t s = 0; s < states.size(); ++s)
        if (is_marked(states[s])) codes.push_back(s);
      marked &= code_set(codes, code.parts[j].cur);
    }
    check_bdd();

    bdd kept = closure(meet, init, direction::forward, nullptr, "reachability");
    // Asked to reorder, sift once the reachable states are known (the
    // fixpoints work on them), then again whenever the table fills.
    if (options.reorder) {
      bdd_reorder(BDD_REORDER_SIFT);
      check_bdd();
    }

    // What the plant enables: every even label it brings, tick included.
    struct plant_label {
      uint16_t label;
      bdd enabled;
      const event_relation* relation;
    };
    std::vector<plant_label> even;
    for (int label = 0; label < label_count; label += 2) {
      const auto& p = plant.parts[static_cast<std::size_t>(label)];
      if (p.empty()) continue;
      bdd enabled = bddtrue;
      for (int j : p) enabled &= code.enabled(j, static_cast<uint16_t>(label));
      check_bdd();
      even.push_back({static_cast<uint16_t>(label), enabled, relation_of[static_cast<std::size_t>(label)]});
    }
    std::vector<const event_relation*> forcing;
    for (uint16_t label : plant.forcible)
      if (label < label_count && relation_of[label]) forcing.push_back(relation_of[label]);

    uint64_t control_round = 0;
    for (;;) {
      // Controllability: a state is bad where the plant enables an even
      // label that does not lead to a kept state, unless that label is tick
      // and a forcible label leads to a kept state.
      for (bool changed = true; changed;) {
        changed = false;
        for (const plant_label& e : even) {
          bdd allowed = e.relation ? preimage(*e.relation, kept) : bdd(bddfalse);
          if (e.label == tick_event)
            for (const event_relation* f : forcing) allowed |= preimage(*f, kept);
          const bdd bad = kept & e.enabled & !allowed;
          check_bdd();
          if (bad == bddfalse) continue;
          kept &= !bad;
          check_bdd();
          changed = true;
        }
        report_round("controllability", ++control_round, kept);
      }
      // Coreachability within the states kept.
      const bdd coreached = closure(meet, kept & marked, direction::backward, &kept, "coreachability");
      if (coreached == kept) break;
      kept = coreached;
    }
    if ((kept & init) == bddfalse) return core_status::done;
    kept = closure(meet, init, direction::forward, &kept, "the supervisor's states");

    const positions p = current_positions(code);
    counts.states = exact_count(kept, p);
    for (const auto& r : meet.events) {
      big_add(counts.transitions, exact_count(kept & preimage(*r, kept), p));
      check_bdd();
    }
    uint64_t states = 0;
    if (!big_fits(counts.states, options.most_states, states)) {
      counts.built = false;
      return core_status::done;
    }
    read_supervisor(code, meet_parts, kept, p, states, result);
    // The plant's forcible list cut to the labels the supervisor uses.
    std::vector<char> on_result(label_count, 0);
    for (const des_state& s : result.states)
      for (const des_tran& t : s.trans) on_result[t.event] = 1;
    for (uint16_t label : plant.forcible)
      if (label < label_count && on_result[label]) result.forcible.push_back(label);
  }
  check_tds(result);
  check_deterministic(result.states);
  return core_status::done;
}

// --- The explicit engine -----------------------------------------------------------

namespace {

// Sync of the components left to right, the forcible events of the product
// so far checked against each next one; false when they disagree.
bool fold_sync(const std::vector<const tds*>& parts, tds& product) {
  product = *parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) {
    tds next = *parts[i];
    if (!forcible_consistent(product, next)) return false;
    fold_step(product, next, fold_kind::sync);
  }
  return true;
}

}  // namespace

core_status explicit_supcon(const std::vector<const tds*>& plants,
                            const std::vector<const tds*>& specs, tds& result) {
  check_components(plants, specs);
  tds plant, spec;
  if (!fold_sync(plants, plant) || !fold_sync(specs, spec))
    return core_status::inconsistent_forcible;
  tds supervisor;
  if (supcon(plant, spec, supervisor) == core_status::inconsistent_forcible)
    return core_status::inconsistent_forcible;
  free_states(plant.states);
  free_states(spec.states);
  // What Recode does to the supervisor's file.
  reach_tds(supervisor.states, supervisor.forcible);
  std::vector<int32_t> new_number;
  bfs_recode(supervisor.states, new_number);
  result = std::move(supervisor);
  check_tds(result);
  return core_status::done;
}

uint64_t component_space(const std::vector<const tds*>& plants,
                         const std::vector<const tds*>& specs) {
  uint64_t space = 1;
  for (const std::vector<const tds*>* side : {&plants, &specs})
    for (const tds* part : *side) {
      const uint64_t n = part->states.size();
      if (n == 0) return 0;
      space = space > std::numeric_limits<uint64_t>::max() / n ? std::numeric_limits<uint64_t>::max()
                                                               : space * n;
    }
  return space;
}
