// Exact counts of a set of states and the supervisor read off its diagram in
// BFS-recode order.
#include "symbolic/bdd_model.h"

#include <algorithm>
#include <new>
#include <unordered_map>

#include "store/progress.h"

namespace bdd_model {

// --- Exact counts ------------------------------------------------------------------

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

namespace {

int position_of(const positions& p, int node) {
  return node < 2 ? p.count : p.of_var[static_cast<std::size_t>(bdd_var(node))];
}

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace bdd_model
