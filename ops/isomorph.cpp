// Isomorph and Nonconflict.
//
// The isomorphism search compares states depth-first and takes a pair it
// meets again as matched (co-inductively), so it can settle on a
// correspondence that matches the behaviours of the two automata without
// being a renumbering of one into the other: two states of the first mapped
// to one of the second, say, when a cycle of two states faces a selfloop.
// Its greedy tries also miss renumberings: of two nondeterministic
// transitions with one label it only pairs the k-th with the k-th. Its
// correspondence therefore stands only when checked, and every other
// verdict comes from the complete search. Nonconflict reverses the
// product's transitions once and searches backwards from all marked states
// together.
#include "ops/isomorph.h"

#include <algorithm>
#include <new>

#include "ops/isomorphism_search.h"
#include "store/invariants.h"

namespace {

bool same_kind(const des_state& a, const des_state& b) {
  return is_marked(a) == is_marked(b) && vocal_field(a) == vocal_field(b) &&
         a.trans.size() == b.trans.size();
}

long count_marked(const state_array& states) {
  long n = 0;
  for (const des_state& s : states) n += is_marked(s) ? 1 : 0;
  return n;
}

bool same_bounds(const time_bound_list& a, const time_bound_list& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].event != b[i].event || a[i].lower != b[i].lower || a[i].upper != b[i].upper ||
        a[i].forcible != b[i].forcible)
      return false;
  return true;
}

// The search and the check, once the side lists are found equal.
bool isomorphic_states(const state_array& first, const state_array& second,
                       std::vector<int32_t>& correspondence) {
  if (search_correspondence(first, second, correspondence) &&
      is_state_isomorphism(first, second, correspondence))
    return true;
  if (find_isomorphism(first, second, correspondence)) return true;
  correspondence.assign(first.size(), -1);
  return false;
}

bool assumed_pair(const isomorph_search& search, int32_t x, int32_t y) {
  for (int32_t k = search.assumed_head[x]; k != -1; k = search.assumed[k].second)
    if (search.assumed[k].first == y) return true;
  return false;
}

void assume_pair(isomorph_search& search, int32_t x, int32_t y) {
  if (assumed_pair(search, x, y)) return;
  if (search.assumed_head[x] == -1) search.assumed_firsts.push_back(x);
  search.assumed.emplace_back(y, search.assumed_head[x]);
  search.assumed_head[x] = static_cast<int32_t>(search.assumed.size() - 1);
}

void clear_assumed(isomorph_search& search) {
  for (int32_t x : search.assumed_firsts) search.assumed_head[x] = -1;
  search.assumed_firsts.clear();
  search.assumed.clear();
}

}  // namespace

bool match_pair(isomorph_search& search, int32_t x, int32_t y) {
  if (--search.work_left < 0) search.gave_up = true;
  if (search.gave_up) return false;
  const state_array& a = *search.first;
  const state_array& b = *search.second;
  if (!same_kind(a[x], b[y])) return false;
  if (a[x].trans.empty()) return true;
  std::vector<int32_t>& corr = search.correspondence;
  search.stack.clear();
  int32_t cur1 = x, cur2 = y;
  std::size_t k = 0;
  for (;;) {
    while (k < a[cur1].trans.size()) {
      const des_tran& ta = a[cur1].trans[k];
      const des_tran& tb = b[cur2].trans[k];
      if (--search.work_left < 0) {
        search.gave_up = true;
        return false;
      }
      if (ta.event != tb.event) return false;
      assume_pair(search, cur1, cur2);
      const int32_t tx = ta.target, ty = tb.target;
      if ((corr[tx] == ty && corr[ty] != -1) || assumed_pair(search, tx, ty)) {
        ++k;
        continue;
      }
      if (tx == cur1 && !(cur1 == cur2 && ty > cur1)) return false;
      if (!same_kind(a[tx], b[ty])) return false;
      search.stack.push_back({cur1, cur2, k});
      cur1 = tx;
      cur2 = ty;
      k = 0;
    }
    corr[cur1] = cur2;
    search.mapped_first[cur1] = 1;
    search.mapped_second[cur2] = 1;
    if (search.stack.empty()) return true;
    cur1 = search.stack.back().first;
    cur2 = search.stack.back().second;
    k = search.stack.back().index + 1;
    search.stack.pop_back();
  }
}

// The search's allowance of comparisons: enough for the tries of every
// automaton of up to a few hundred states, and linear in the size beyond.
constexpr long long search_work_per_item = 16;
constexpr long long search_work_floor = 1 << 20;

bool search_correspondence(const state_array& first, const state_array& second,
                           std::vector<int32_t>& correspondence) {
  const std::size_t n = first.size();
  correspondence.assign(n, -1);
  if (second.size() != n || count_marked(first) != count_marked(second) ||
      count_transitions(first) != count_transitions(second))
    return false;
  if (n == 0) return true;
  isomorph_search search;
  search.first = &first;
  search.second = &second;
  search.correspondence.assign(n, -1);
  search.mapped_first.assign(n, 0);
  search.mapped_second.assign(n, 0);
  search.assumed_head.assign(n, -1);
  search.work_left = search_work_per_item * (static_cast<long long>(n) + count_transitions(first)) +
                     search_work_floor;
  bool found = match_pair(search, 0, 0);
  if (found) search.correspondence[0] = 0;
  for (std::size_t i = 1; found && i < n; ++i) {
    if (search.mapped_first[i]) continue;
    found = false;
    for (std::size_t j = 1; j < n && !found; ++j) {
      if (search.mapped_second[j]) continue;
      clear_assumed(search);
      if (match_pair(search, static_cast<int32_t>(i), static_cast<int32_t>(j))) {
        search.mapped_first[i] = search.mapped_second[j] = 1;
        search.correspondence[i] = static_cast<int32_t>(j);
        found = true;
      }
    }
  }
  correspondence.swap(search.correspondence);
  return found;
}

bool is_state_isomorphism(const state_array& first, const state_array& second,
                          const std::vector<int32_t>& correspondence) {
  const std::size_t n = first.size();
  if (second.size() != n || correspondence.size() != n) return false;
  if (n == 0) return true;
  if (correspondence[0] != 0) return false;
  std::vector<uint8_t> taken(n, 0);
  for (int32_t c : correspondence) {
    if (c < 0 || static_cast<std::size_t>(c) >= n || taken[c]) return false;
    taken[c] = 1;
  }
  std::vector<des_tran> image;
  for (std::size_t i = 0; i < n; ++i) {
    const des_state& a = first[i];
    const des_state& b = second[correspondence[i]];
    if (!same_kind(a, b)) return false;
    image.clear();
    for (const des_tran& t : a.trans) {
      if (t.target < 0 || static_cast<std::size_t>(t.target) >= n) return false;
      image.push_back(des_tran{correspondence[t.target], t.event});
    }
    std::sort(image.begin(), image.end(), tran_less);
    if (!std::equal(image.begin(), image.end(), b.trans.begin())) return false;
  }
  return true;
}

bool is_isomorphic(const tds& first, const tds& second, std::vector<int32_t>& correspondence) {
  check_tds(first);
  check_tds(second);
  correspondence.assign(first.states.size(), -1);
  if (first.forcible != second.forcible) return false;
  return isomorphic_states(first.states, second.states, correspondence);
}

bool is_isomorphic(const ads& first, const ads& second, std::vector<int32_t>& correspondence) {
  check_ads(first);
  check_ads(second);
  correspondence.assign(first.states.size(), -1);
  if (!same_bounds(first.bounds, second.bounds)) return false;
  return isomorphic_states(first.states, second.states, correspondence);
}

bool is_nonconflicting(const tds& first, const tds& second) {
  check_tds(first);
  check_tds(second);
  flat_product product;
  meet_product_flat(first.states, second.states, product);
  free_product_maps(product.maps);
  reverse_graph reverse;
  make_reverse_graph(product, reverse);
  std::vector<uint8_t> coreachable;
  coreachable.swap(product.marked);
  free_flat_graph(product);
  reach_backward(reverse, coreachable);
  return std::find(coreachable.begin(), coreachable.end(), 0) == coreachable.end();
}
