// Outconsis and Hiconsis.
//
// Labels (one per state): 0 every silent stretch into the state is
// uncontrollable, 1 controllable, 2 both. The value of a transition (e from
// s) is 1 for odd e, else 0 from a vocal s (a stretch starts afresh after an
// output), else the label of s. A state's label is the common value of the
// transitions entering it. Those transitions are kept per state (`into`) and
// moved along with every split, so that a labelling pass costs one look at
// each transition instead of a scan of the whole automaton per state.
//
// Hiconsis asks, per controllable transition t of a state i leading into an
// uncontrollable silent way to an output, whether every output t can lead to
// (N(t)) is admissible from i (A(i)). Between two fresh outputs the vocal set
// is fixed, so N and A are computed once per target and per state; a fresh
// output (at most 90 in all) starts them afresh.
#include "hier/hiconsis.h"

#include <algorithm>
#include <new>
#include <vector>

#include "hier/vocalize.h"
#include "ops/graph.h"
#include "ops/minstate.h"
#include "ops/reach.h"

namespace {

struct in_tran {
  int32_t source;
  uint16_t event;
};

struct outconsis_work {
  state_array& states;
  std::vector<uint16_t> label;
  std::vector<uint8_t> split;
  std::vector<int32_t> twin;
  std::vector<std::vector<in_tran>> into;

  unsigned value(const in_tran& t) const {
    if (is_controllable(t.event)) return 1;
    const std::size_t s = static_cast<std::size_t>(t.source);
    return is_vocal(states[s]) ? 0 : label[s];
  }
};

// Step 1: the initial state keeps no entering transition. Its copy takes
// every one of them, its own included, so that behaviour is unchanged and
// no silent stretch ends in state 0 again.
void free_initial_state(state_array& states) {
  bool entered = false;
  for (const des_state& s : states)
    for (const des_tran& t : s.trans) entered = entered || t.target == 0;
  if (!entered) return;
  const int32_t copy = static_cast<int32_t>(states.size());
  des_state added;
  added.status = states[0].status & static_cast<uint16_t>(~(reached_flag | coreachable_flag));
  added.trans = states[0].trans;
  states.push_back(std::move(added));
  for (des_state& s : states) {
    bool moved = false;
    for (des_tran& t : s.trans)
      if (t.target == 0) {
        t.target = copy;
        moved = true;
      }
    // copy is the largest number: each event's run is sorted again by
    // moving its former 0 to the end of the run.
    if (moved) std::sort(s.trans.begin(), s.trans.end(), tran_less);
  }
}

bool labelling_pass(outconsis_work& w) {
  bool changed = false;
  for (std::size_t i = 0; i < w.states.size(); ++i) {
    const std::vector<in_tran>& in = w.into[i];
    unsigned label = 0;
    if (!in.empty()) {
      label = w.value(in[0]);
      for (std::size_t k = 1; k < in.size() && label != 2; ++k)
        if (w.value(in[k]) != label) label = 2;
    }
    if (label == w.label[i]) continue;
    w.label[i] = static_cast<uint16_t>(label);
    changed = true;
    retag_output(w.states[i], label);
  }
  return changed;
}

// Moves every transition entering x with value 1 to `to`.
void move_controllable_entries(outconsis_work& w, int32_t x, int32_t to) {
  std::vector<in_tran>& in = w.into[static_cast<std::size_t>(x)];
  std::size_t kept = 0;
  for (std::size_t k = 0; k < in.size(); ++k) {
    const in_tran t = in[k];
    if (w.value(t) != 1) {
      in[kept++] = t;
      continue;
    }
    if (redirect_tran(w.states[static_cast<std::size_t>(t.source)].trans, t.event, x, to) ==
        redirect_outcome::moved)
      w.into[static_cast<std::size_t>(to)].push_back(t);
  }
  in.resize(kept);
}

void splitting_pass(outconsis_work& w) {
  const int32_t count = static_cast<int32_t>(w.states.size());
  for (int32_t x = 0; x < count; ++x) {
    const std::size_t xs = static_cast<std::size_t>(x);
    if (w.label[xs] != 2) continue;
    if (w.split[xs]) {
      // A split state that conflicts again starts from label 0 like at its
      // first split: left at 2, an even selfloop would keep feeding it 2.
      w.label[xs] = 0;
      retag_output(w.states[xs], 0);
      move_controllable_entries(w, x, w.twin[xs]);
      continue;
    }
    const int32_t y = static_cast<int32_t>(w.states.size());
    const std::size_t ys = static_cast<std::size_t>(y);
    w.states.emplace_back();
    w.label.push_back(1);
    w.split.push_back(1);
    w.twin.push_back(x);
    w.into.emplace_back();
    w.split[xs] = 1;
    w.twin[xs] = y;
    w.label[xs] = 0;
    des_state& xstate = w.states[xs];
    retag_output(xstate, 0);
    w.states[ys].status = xstate.status & marked_flag;
    if (is_vocal(xstate)) set_vocal_field(w.states[ys], vocal_field(xstate) + 1);
    const bool twin_vocal = is_vocal(w.states[ys]);
    std::vector<des_tran> copied = xstate.trans;  // before the move
    move_controllable_entries(w, x, y);
    for (des_tran& t : copied) {
      if (t.target == x && (is_controllable(t.event) || !twin_vocal)) t.target = y;
      w.into[static_cast<std::size_t>(t.target)].push_back(in_tran{y, t.event});
    }
    std::sort(copied.begin(), copied.end(), tran_less);
    w.states[ys].trans = std::move(copied);
  }
}

}  // namespace

void retag_output(des_state& state, unsigned digit) {
  if (digit == 2 || !is_vocal(state)) return;
  const unsigned output = vocal_field(state);
  set_vocal_field(state, (output <= 99 ? output : output / 10) * 10 + digit);
}

void outconsis_core(state_array& states, event_list& forcible) {
  for (des_state& s : states) retag_output(s, 0);
  if (!states.empty()) free_initial_state(states);

  {
    outconsis_work w{states, {}, {}, {}, {}};
    const std::size_t n = states.size();
    w.label.assign(n, 0);
    w.split.assign(n, 0);
    w.twin.assign(n, 0);
    w.into.resize(n);
    for (std::size_t s = 0; s < n; ++s)
      for (const des_tran& t : states[s].trans)
        w.into[static_cast<std::size_t>(t.target)].push_back(
            in_tran{static_cast<int32_t>(s), t.event});
    while (labelling_pass(w)) splitting_pass(w);
  }  // the label arrays go before reach and minimization need memory

  reach_tds(states, forcible);
  minimize_states(states);
}

namespace {

// N of a silent state, summarized: no output, the one vocal state, or many.
constexpr int32_t no_output = -1;
constexpr int32_t many_outputs = -2;
// Path status of the admissible-set search: free, dead, or bound to one
// vocal state (its number).
constexpr int32_t path_free = -1;
constexpr int32_t path_dead = -2;

// The transitions entering each state, for the backward searches; the
// transitions do not change while fresh outputs are given, so both are built
// once.
struct hiconsis_work {
  state_array& states;
  reverse_graph reverse;                 // every transition
  reverse_graph reverse_uncontrollable;  // the uncontrollable ones
  // A vocal state is reached from here by even transitions through silent
  // states (the state itself counts when vocal).
  std::vector<uint8_t> to_output;
  // N of the state: itself when vocal; for a silent state the vocal states
  // reached through silent ones, summarized.
  std::vector<int32_t> single;
  // N of silent states with many outputs, computed when first asked.
  std::vector<int32_t> set_slot;
  std::vector<std::vector<int32_t>> sets;
  // Admissible set of the current state: admitted[v] == stamp; the vocal
  // states it is asked about: needed[v] == stamp.
  std::vector<uint32_t> admitted, entered, needed;
  uint32_t stamp = 0;

  bool vocal(int32_t s) const { return is_vocal(states[static_cast<std::size_t>(s)]); }
};

bool join_output(int32_t& summary, int32_t output) {
  if (summary == many_outputs || summary == output) return false;
  summary = summary == no_output ? output : many_outputs;
  return true;
}

void compute_view(hiconsis_work& w) {
  const std::size_t n = w.states.size();
  w.to_output.assign(n, 0);
  w.single.assign(n, no_output);
  std::vector<uint8_t> silent(n, 0);
  for (std::size_t s = 0; s < n; ++s) {
    if (is_vocal(w.states[s])) {
      w.to_output[s] = 1;
      w.single[s] = static_cast<int32_t>(s);
    } else {
      silent[s] = 1;
    }
  }
  reach_backward(w.reverse_uncontrollable, w.to_output, &silent);
  // Summaries only grow (none, one, many): each silent state is queued at
  // most twice.
  std::vector<int32_t> queue;
  for (std::size_t v = 0; v < n; ++v)
    if (is_vocal(w.states[v])) queue.push_back(static_cast<int32_t>(v));
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const std::size_t u = static_cast<std::size_t>(queue[head]);
    for (std::size_t k = w.reverse.start[u]; k < w.reverse.start[u + 1]; ++k) {
      const int32_t s = w.reverse.source[k];
      if (w.vocal(s)) continue;
      if (join_output(w.single[static_cast<std::size_t>(s)], w.single[u])) queue.push_back(s);
    }
  }
  for (std::vector<int32_t>& set : w.sets) set.clear();
  w.sets.clear();
  w.set_slot.assign(n, -1);
}

// N of a silent state with many outputs, sorted.
const std::vector<int32_t>& output_set(hiconsis_work& w, int32_t start) {
  int32_t& slot = w.set_slot[static_cast<std::size_t>(start)];
  if (slot >= 0) return w.sets[static_cast<std::size_t>(slot)];
  std::vector<int32_t> set, stack{start};
  const uint32_t mark = ++w.stamp;
  w.entered[static_cast<std::size_t>(start)] = mark;
  while (!stack.empty()) {
    const int32_t u = stack.back();
    stack.pop_back();
    for (const des_tran& t : w.states[static_cast<std::size_t>(u)].trans) {
      uint32_t& seen = w.entered[static_cast<std::size_t>(t.target)];
      if (seen == mark) continue;
      seen = mark;
      if (w.vocal(t.target))
        set.push_back(t.target);
      else
        stack.push_back(t.target);
    }
  }
  std::sort(set.begin(), set.end());
  slot = static_cast<int32_t>(w.sets.size());
  w.sets.push_back(std::move(set));
  return w.sets.back();
}

bool considered(const hiconsis_work& w, const des_tran& t) {
  return is_controllable(t.event) && w.to_output[static_cast<std::size_t>(t.target)];
}

// A(i): the depth-first search from i in list order, silent states entered
// once each; the status of the path to a state says which vocal states it
// may still admit. Admission is never taken back, so the search may stop as
// soon as every state of `w.needed` (stamp `needed_mark`, `needed_count` of
// them) is admitted: nothing else of A(i) is ever asked.
uint32_t admissible_set(hiconsis_work& w, int32_t i, uint32_t needed_mark, std::size_t needed_count) {
  const uint32_t mark = ++w.stamp;
  struct frame {
    int32_t state;
    std::size_t next;
    int32_t status;
  };
  std::vector<frame> stack{{i, 0, path_free}};
  if (!w.vocal(i)) w.entered[static_cast<std::size_t>(i)] = mark;
  std::size_t found = 0;
  while (!stack.empty() && found < needed_count) {
    frame& f = stack.back();
    const std::vector<des_tran>& trans = w.states[static_cast<std::size_t>(f.state)].trans;
    if (f.next == trans.size()) {
      stack.pop_back();
      continue;
    }
    const des_tran t = trans[f.next++];
    const std::size_t target = static_cast<std::size_t>(t.target);
    if (w.vocal(t.target)) {
      // The last step is always admissible: N of a vocal target is itself.
      if (w.admitted[target] != mark && (f.status == path_free || f.status == t.target)) {
        w.admitted[target] = mark;
        if (w.needed[target] == needed_mark) ++found;
      }
      continue;
    }
    if (w.entered[target] == mark) continue;
    w.entered[target] = mark;
    int32_t status = f.status;
    if (considered(w, t)) {
      const int32_t only = w.single[target];
      if (only < 0 || (status != path_free && status != only))
        status = path_dead;
      else
        status = only;
    }
    stack.push_back(frame{t.target, 0, status});
  }
  return mark;
}

// The vocal states whose admission the transitions of i from `first` on
// ask about, stamped in w.needed; gives the stamp and their count. A vocal
// target asks nothing: i's own transition admits it.
uint32_t needed_outputs(hiconsis_work& w, std::size_t i, std::size_t first, std::size_t& count) {
  const uint32_t mark = ++w.stamp;
  count = 0;
  auto need = [&](int32_t v) {
    uint32_t& slot = w.needed[static_cast<std::size_t>(v)];
    if (slot == mark) return;
    slot = mark;
    ++count;
  };
  const std::vector<des_tran>& trans = w.states[i].trans;
  for (std::size_t k = first; k < trans.size(); ++k) {
    if (!considered(w, trans[k]) || w.vocal(trans[k].target)) continue;
    const int32_t only = w.single[static_cast<std::size_t>(trans[k].target)];
    if (only >= 0)
      need(only);
    else if (only == many_outputs)
      for (int32_t v : output_set(w, trans[k].target)) need(v);
  }
  return mark;
}

}  // namespace

bool hiconsis_core(state_array& states, event_list& forcible) {
  outconsis_core(states, forcible);
  constexpr unsigned output_bases = 100;  // bases 10..99
  std::vector<uint8_t> used(output_bases, 0);
  for (const des_state& s : states) {
    const unsigned output = vocal_field(s);
    const unsigned base = output >= output_bases ? output / 10 : output;
    if (base < output_bases) used[base] = 1;
  }
  unsigned candidate = min_vocal_output;

  hiconsis_work w{states, {}, {}, {}, {}, {}, {}, {}, {}, {}, 0};
  make_reverse_graph(states, w.reverse);
  label_set uncontrollable;
  for (std::size_t e = 0; e < uncontrollable.size(); e += 2) uncontrollable.set(e);
  make_reverse_graph(states, w.reverse_uncontrollable, &uncontrollable);
  // The stamp arrays are shared by the admissible sets and the output sets:
  // each search takes a stamp of its own.
  w.admitted.assign(states.size(), 0);
  w.entered.assign(states.size(), 0);
  w.needed.assign(states.size(), 0);
  compute_view(w);
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < states.size(); ++i) {
      uint32_t admissible = 0;  // not yet searched
      for (std::size_t k = 0; k < states[i].trans.size(); ++k) {
        const des_tran t = states[i].trans[k];
        if (!considered(w, t)) continue;
        const std::size_t target = static_cast<std::size_t>(t.target);
        if (w.vocal(t.target)) continue;
        const int32_t only = w.single[target];
        bool fresh = only == no_output;
        if (!fresh) {
          if (admissible == 0) {
            std::size_t count = 0;
            const uint32_t needed = needed_outputs(w, i, k, count);
            admissible = admissible_set(w, static_cast<int32_t>(i), needed, count);
          }
          if (only >= 0) {
            fresh = w.admitted[static_cast<std::size_t>(only)] != admissible;
          } else {
            for (int32_t v : output_set(w, t.target))
              if (w.admitted[static_cast<std::size_t>(v)] != admissible) {
                fresh = true;
                break;
              }
          }
        }
        if (!fresh) continue;
        while (candidate < output_bases && used[candidate]) ++candidate;
        if (candidate >= output_bases) return true;
        set_vocal_field(states[target], candidate);
        used[candidate] = 1;
        changed = true;
        compute_view(w);
        admissible = 0;
      }
    }
  }
  outconsis_core(states, forcible);
  return false;
}
