// The symbolic engine's model, shared by its files in symbolic/ only: the
// components in bits, the event relations, the encoding, and the readout.
#pragma once

#include <bdd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "store/model.h"
#include "symbolic/big_count.h"

namespace bdd_model {

// Labels are 10 bits in files.
constexpr int label_count = 1024;

// Throws std::bad_alloc when BuDDy has noted a full table or a failed
// allocation since the manager started.
void check_bdd();

// --- Components in bits ---------------------------------------------------------

struct component {
  const tds* automaton = nullptr;
  int bits = 0;
  std::vector<int> cur, next;  // variables, most significant bit first
};

// The set of codes over `vars`, the first variable the code's most
// significant bit.
bdd code_set(std::vector<uint64_t> codes, const std::vector<int>& vars);

// Current and next bits of one component interleaved, as the variables lie.
uint64_t pair_code(int32_t from, int32_t to, int bits);
std::vector<int> pair_vars(const component& c);
bdd state_cube(const component& c, int32_t state);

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

// Components are deterministic automata in the model's form: the caller
// refuses others.
void check_components(const std::vector<const tds*>& plants, const std::vector<const tds*>& specs);

// --- The readout (bdd_readout.cpp) --------------------------------------------------

// Current-state variables by level: the positions counts and codes run over.
struct positions {
  std::vector<int> of_var;  // position of a current variable, -1 for next ones
  std::vector<std::pair<int, int>> bit;  // position -> (component, bit from the top)
  int count = 0;
};

positions current_positions(const encoding& code);

// The satisfying assignments of a set of states, over every current bit.
big_count exact_count(const bdd& set, const positions& p);

// The supervisor's `states` states, numbered as BFS-recode numbers them.
void read_supervisor(const encoding& code, const participation& meet_parts, const bdd& kept,
                     const positions& p, uint64_t states, tds& result);

}  // namespace bdd_model
