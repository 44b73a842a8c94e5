// The reduction's operands: working copies of the automata, disabled tables, control data and the E/D/T tables.
#include "reduce/operands.h"

#include <algorithm>
#include <new>

#include "ops/condat.h"
#include "ops/products.h"

namespace {

// Per-state lists collected as (state, event, target) in stored order are put
// in CSR form, grouped by state in ascending order with the file order kept
// inside a state; states without transitions get their pseudo-transition.
void build_graph(int32_t n, bool is_plant, const std::vector<int32_t>& owner,
                 const std::vector<reduction_tran>& items, reduction_graph& g) {
  const std::size_t un = static_cast<std::size_t>(n);
  std::vector<uint64_t> count(un + 1, 0);
  // owner and items run in parallel: items[k] leaves state owner[k].
  for (int32_t s : owner) ++count[static_cast<std::size_t>(s)];
  std::size_t pseudo = 0;
  for (std::size_t s = 0; s < un; ++s)
    if (count[s] == 0) ++pseudo;
  if (!can_allocate(items.size() + pseudo, sizeof(reduction_tran))) throw std::bad_alloc();
  g.start.assign(un + 1, 0);
  // A state without transitions still gets one slot, so no row is empty: counts 2, 0, 1 give
  // starts 0, 2, 3, 4.
  for (std::size_t s = 0; s < un; ++s) g.start[s + 1] = g.start[s] + std::max<uint64_t>(count[s], 1);
  g.trans.resize(g.start[un]);
  std::vector<uint64_t>& fill = count;  // reused as the fill position of each state
  for (std::size_t s = 0; s < un; ++s) fill[s] = g.start[s];
  // Scanning items in order and advancing the owner's fill position is what keeps the stored order
  // inside a state.
  for (std::size_t k = 0; k < items.size(); ++k) g.trans[fill[static_cast<std::size_t>(owner[k])]++] = items[k];
  const int32_t base = is_plant ? plant_pseudo_base : supervisor_pseudo_base;
  // A fill position that never moved marks a state without items. Its reserved slot becomes a
  // self-loop whose label, base + s, differs from state to state within the automaton.
  for (std::size_t s = 0; s < un; ++s)
    if (fill[s] == g.start[s])
      g.trans[fill[s]] = reduction_tran{base + static_cast<int32_t>(s), static_cast<int32_t>(s)};
  g.states = n;
}

}  // namespace

// Resets and fills every table except plant_marked, which the caller supplies. Rows are appended
// state by state, so each start offset is the length of the set built so far.
void make_control_sets(const reduction_graph& sup, reduce_mode mode, const disabled_table& disabled,
                       control_sets& sets) {
  sets.sup = &sup;
  sets.mode = mode;
  const int32_t n = sup.states;
  auto& sorted_events = sets.sorted_events;
  auto& e_sig = sets.e_sig;
  auto& d_sig = sets.d_sig;
  auto& e_start = sets.e_start;
  auto& d_start = sets.d_start;
  auto& e_set = sets.e_set;
  auto& d_set = sets.d_set;
  e_set.clear();
  d_set.clear();
  const std::size_t un = static_cast<std::size_t>(n);
  sorted_events.assign(un, 1);
  e_sig.assign(un, 0);
  d_sig.assign(un, 0);
  e_start.assign(un + 1, 0);
  d_start.assign(un + 1, 0);
  e_set.reserve(sup.trans.size());
  for (std::size_t x = 0; x < un; ++x) {
    std::size_t from = e_set.size();
    for (uint64_t k = sup.start[x]; k < sup.start[x + 1]; ++k) {
      e_set.push_back(sup.trans[k].event);
      // Compared in stored order, before the copy is sorted. Equal neighbours keep the flag:
      // labels 3, 3, 5 leave 1, while 5, 3 gives 0.
      if (k > sup.start[x] && sup.trans[k].event < sup.trans[k - 1].event) sorted_events[x] = 0;
    }
    // Sorting and erasing begin at `from`, so the rows and offsets of earlier states stay valid.
    std::sort(e_set.begin() + static_cast<std::ptrdiff_t>(from), e_set.end());
    e_set.erase(std::unique(e_set.begin() + static_cast<std::ptrdiff_t>(from), e_set.end()), e_set.end());
    // Labels 3 and 67 share bit 3, so signatures that meet prove nothing; enables_disabled then
    // compares the rows themselves.
    for (std::size_t k = from; k < e_set.size(); ++k) e_sig[x] |= uint64_t{1} << (e_set[k] & 63);
    e_start[x + 1] = e_set.size();

    from = d_set.size();
    // A state beyond the end of the disabled table gets an empty row.
    if (x + 1 < disabled.start.size())
      for (uint64_t k = disabled.start[x]; k < disabled.start[x + 1]; ++k) d_set.push_back(disabled.events[k]);
    std::sort(d_set.begin() + static_cast<std::ptrdiff_t>(from), d_set.end());
    d_set.erase(std::unique(d_set.begin() + static_cast<std::ptrdiff_t>(from), d_set.end()), d_set.end());
    for (std::size_t k = from; k < d_set.size(); ++k) d_sig[x] |= uint64_t{1} << (d_set[k] & 63);
    d_start[x + 1] = d_set.size();
  }
}

// Needs the E table built: its rows have no repeats, so a row shorter than the state's transition
// list means a repeated label. Labels 3, 3, 5 give 2 against 3, even when both 3s lead to the same
// target.
bool deterministic(const control_sets& sets) {
  const reduction_graph& sup = *sets.sup;
  for (int32_t x = 0; x < sup.states; ++x)
    if (sets.e_start[x + 1] - sets.e_start[x] != sup.start[x + 1] - sup.start[x]) return false;
  return true;
}

core_status make_reduction_graph(const state_array& states, bool is_plant, reduction_graph& graph) {
  graph = reduction_graph();
  const int32_t n = static_cast<int32_t>(states.size());
  std::vector<int32_t> owner;
  std::vector<reduction_tran> items;
  graph.marked.resize(states.size());
  for (int32_t s = 0; s < n; ++s) {
    graph.marked[s] = is_marked(states[s]) ? 1 : 0;
    for (const des_tran& t : states[s].trans) {
      // Later steps index arrays by target, so one bad target empties the graph and refuses the
      // whole automaton.
      if (t.target < 0 || t.target >= n) {
        graph = reduction_graph();
        return core_status::target_out_of_range;
      }
      owner.push_back(s);
      items.push_back(reduction_tran{t.event, t.target});
    }
  }
  build_graph(n, is_plant, owner, items, graph);
  return core_status::done;
}

// Flattens the control records into one row per state. Records missing at the end give empty rows;
// order and repeats are left for make_control_sets to settle.
void make_disabled_table(const state_array& control, int32_t states, disabled_table& table) {
  table = disabled_table();
  table.start.assign(static_cast<std::size_t>(states) + 1, 0);
  for (int32_t x = 0; x < states; ++x) {
    if (static_cast<std::size_t>(x) < control.size())
      for (const des_tran& t : control[x].trans) table.events.push_back(t.event);
    table.start[x + 1] = table.events.size();
  }
}

// Walks the pairs of the plant and supervisor product and gathers disabled labels under the
// supervisor state of each pair. It needs both automata intact, so supreduce calls it before
// make_reduction_operands frees them.
void reduction_control_data(const state_array& plant, const state_array& supervisor,
                            const event_list* only, tds& control) {
  control = tds();
  control.initial = -1;
  flat_product product;
  meet_product_flat(plant, supervisor, product);
  // Sized by the supervisor, not the product: a supervisor state that occurs in no pair keeps an
  // empty record.
  control.states.resize(supervisor.size());
  const int32_t m = flat_state_count(product);
  for (int32_t j = 0; j < m; ++j) {
    const des_state& x1 = plant[static_cast<std::size_t>(first_component(product.maps, j))];
    // Several pairs can share a supervisor state, each with its own plant state, and all of them
    // add to the same record.
    des_state& record = control.states[static_cast<std::size_t>(second_component(product.maps, j))];
    collect_disabled(x1.trans, product.trans.data() + product.start[j],
                     static_cast<std::size_t>(product.start[j + 1] - product.start[j]), record);
  }
  // A record is a set of labels, so cutting it to the list at the end
  // leaves what inserting only listed labels would have.
  if (only)
    for (des_state& record : control.states)
      std::erase_if(record.trans, [&](const des_tran& t) { return !has_event(*only, t.event); });
}
