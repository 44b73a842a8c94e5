// Flat graphs: the transition structure of an automaton as arrays built once.
//
// A flat graph holds state s's transitions in trans[start[s] .. start[s + 1])
// in the order its record holds them (compressed rows, CSR), and marked[s] = 1
// when s is marked; a graph of 0 states has all three lists empty. A reverse
// graph holds the transitions into state t as source[start[t] .. start[t+1]),
// by ascending source, their labels beside them in `event` when asked for.
// Searches and compactions work on these forms or, where the caller keeps
// state records, build the form they need from the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/model.h"

struct flat_graph {
  std::vector<uint64_t> start;  // state count + 1 entries
  std::vector<des_tran> trans;
  std::vector<uint8_t> marked;
};
inline std::size_t graph_states(const flat_graph& graph) { return graph.marked.size(); }
// The shape above: row starts ascending from 0 to the transition count (all
// lists empty for 0 states). For the debug checks of store/invariants.h.
bool graph_holds(const flat_graph& graph);

struct reverse_graph {
  std::vector<uint64_t> start;  // state count + 1 entries
  std::vector<int32_t> source;
  std::vector<uint16_t> event;  // empty unless the labels were asked for
};

// The flat form of a state array. With `only`, just the transitions whose
// label is in the set; targets are copied as they stand.
void make_flat_graph(const state_array& states, flat_graph& graph);
void make_flat_graph(const state_array& states, const label_set& only, flat_graph& graph);
void free_flat_graph(flat_graph& graph);

// The reverse of a flat graph or of a state array. Transitions whose target
// lies outside the states are left out; so are, with `only`, those whose
// label is not in the set. `with_events` fills the labels too. Throws
// std::bad_alloc when the arrays do not fit in memory.
void make_reverse_graph(const flat_graph& graph, reverse_graph& reverse);
void make_reverse_graph(const state_array& states, reverse_graph& reverse,
                        const label_set* only = nullptr, bool with_events = false);

// Grow `seen` (one entry per state, nonzero = found) to every state that can
// be reached forwards (or, over a reverse graph, backwards) from the states
// already in it, passing only through states with a nonzero `alive` entry
// (all states when `alive` is null). The seeds are the caller's to choose.
void reach_forward(const flat_graph& graph, std::vector<uint8_t>& seen,
                   const std::vector<uint8_t>* alive = nullptr);
void reach_backward(const reverse_graph& reverse, std::vector<uint8_t>& seen,
                    const std::vector<uint8_t>* alive = nullptr);

// Keep-map of a cut: the new number of each old state, or -1 when the state
// is dropped. Retained states are numbered 0, 1, 2, ... in ascending order of
// their old numbers.
using keep_map = std::vector<int32_t>;

// The keep-map of the states with a nonzero `keep` entry; `kept` gets their
// count.
void make_keep_map(const std::vector<uint8_t>& keep, keep_map& map, int32_t& kept);

// Applies a keep-map to state records: transitions into dropped states are
// removed, targets are renumbered, retained records (status, timer data,
// transitions) move to their new index, and the array is shrunk to the
// retained count.
void compact_states(state_array& states, const keep_map& keep);

// The retained states of a flat graph as state records (marking and
// transitions among themselves), renumbered by the keep-map.
void compact_to_records(const flat_graph& graph, const keep_map& keep, state_array& states);

// Entries of a per-state list follow their states to their new numbers; the
// list is cut to the retained count.
template <class T>
void compact_entries(std::vector<T>& entries, const keep_map& keep) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < keep.size(); ++i) {
    if (keep[i] < 0) continue;
    ++kept;
    if (i < entries.size()) entries[static_cast<std::size_t>(keep[i])] = entries[i];
  }
  if (kept < entries.size()) entries.resize(kept);
}
