// Supcon on components, the symbolic engine: BuDDy's manager, the encoding of
// the components, the folds of the Syncs and the fixpoints.
#include "symbolic/component_supcon.h"

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>

#include "ops/products.h"
#include "ops/reach.h"
#include "store/invariants.h"
#include "store/progress.h"
#include "symbolic/bdd_model.h"

namespace bdd_model {

// --- The manager ------------------------------------------------------------------

namespace {

// BuDDy reports a full node table (or a failed allocation) through its error
// hook and then lets the operation finish with a meaningless result; the
// hook only notes it, and every step below checks the note and throws.
int bdd_failure = 0;
void note_bdd_error(int code) { bdd_failure = code; }

}  // namespace

void check_bdd() {
  if (bdd_failure != 0) throw std::bad_alloc();
}

namespace {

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

}  // namespace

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

namespace {

// --- Event relations ------------------------------------------------------------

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

// Components are deterministic automata in the model's form: the caller
// refuses others.
void check_components(const std::vector<const tds*>& plants, const std::vector<const tds*>& specs) {
  for (const std::vector<const tds*>* list : {&plants, &specs})
    for (const tds* component : *list) {
      check_tds(*component);
      check_deterministic(component->states);
    }
}

}  // namespace bdd_model

using namespace bdd_model;

void set_default_node_limit(std::size_t nodes) { default_node_limit = nodes; }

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
