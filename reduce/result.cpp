// The reduction's result: triples of every transition, sorted, repeats dropped, renumbered.
#include "reduce/result.h"

#include <algorithm>
#include <new>
#include <vector>

#include "reduce/selection_sort.h"

namespace {

struct triple {
  int32_t source;
  int32_t event;
  int32_t target;
};

}  // namespace

// Steps of the result: triples of every transition, sorted by source,
// repeats within a source dropped, classes renumbered, sorted by label
// within each source.
void build_result(const reduction_graph& sup, const class_partition& classes, reduction& out) {
  const int32_t n = sup.states;
  std::vector<triple> t;
  if (!can_allocate(sup.trans.size(), sizeof(triple))) throw std::bad_alloc();
  t.reserve(sup.trans.size());
  for (int32_t j = 0; j < n; ++j)
    for (uint64_t k = sup.start[j]; k < sup.start[j + 1]; ++k)
      t.push_back(triple{class_of(classes, j), sup.trans[k].event, class_of(classes, sup.trans[k].target)});
  selection_sort(t.data(), t.size(), [](const triple& a) { return a.source; });

  // Repeats: within each source, keep the first of equal triples.
  std::size_t kept = 0;
  std::vector<uint32_t> order;
  for (std::size_t b = 0; b < t.size();) {
    std::size_t e = b;
    while (e < t.size() && t[e].source == t[b].source) ++e;
    order.resize(e - b);
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<uint32_t>(b + k);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
      return t[x].event != t[y].event ? t[x].event < t[y].event : t[x].target < t[y].target;
    });
    std::vector<uint8_t> drop(e - b, 0);
    for (std::size_t k = 1; k < order.size(); ++k)
      if (t[order[k]].event == t[order[k - 1]].event && t[order[k]].target == t[order[k - 1]].target)
        drop[order[k] - b] = 1;
    for (std::size_t k = b; k < e; ++k)
      if (!drop[k - b]) t[kept++] = t[k];
    b = e;
  }
  t.resize(kept);

  // Renumbering: classes in ascending order of their representatives, which
  // keeps the class of state 0 at 0.
  std::vector<int32_t> number(static_cast<std::size_t>(n), -1);
  int32_t numbered = 0;
  for (int32_t x = 0; x < n; ++x)
    if (class_of(classes, x) == x) number[x] = numbered++;
  for (triple& tr : t) {
    tr.source = number[tr.source];
    tr.target = number[tr.target];
  }
  for (std::size_t b = 0; b < t.size();) {
    std::size_t e = b;
    while (e < t.size() && t[e].source == t[b].source) ++e;
    selection_sort(t.data() + b, e - b, [](const triple& a) { return a.event; });
    b = e;
  }

  const int32_t result_states = t.empty() ? 0 : t.back().source + 1;
  out.result_states = result_states;
  out.ratio = static_cast<double>(n) / static_cast<double>(result_states);
  state_array result(static_cast<std::size_t>(result_states));
  for (int32_t x = 0; x < n; ++x)
    if (sup.marked[x]) result[number[class_of(classes, x)]].status = marked_flag;
  for (const triple& tr : t)
    if (tr.event < first_pseudo_event)
      result[tr.source].trans.push_back(des_tran{tr.target, static_cast<uint16_t>(tr.event)});
  out.result = std::move(result);
}

state_array result_automaton(reduction& out) {
  state_array states = std::move(out.result);
  out.result = state_array();
  for (des_state& s : states) std::sort(s.trans.begin(), s.trans.end(), tran_less);
  return states;
}
