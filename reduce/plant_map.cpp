// The spanning-tree map: a depth-first tree of the supervisor, then each state's chain to a mapped ancestor.
#include "reduce/plant_map.h"

#include <utility>

bool map_to_plant(const reduction_graph& sup, const reduction_graph& plant, std::vector<int32_t>& image) {
  const int32_t n = sup.states;
  std::vector<int32_t> parent(static_cast<std::size_t>(n), -1);
  // Depth-first: a state is visited the moment it gets its parent, and its
  // own transitions resume after that state's subtree is done.
  std::vector<std::pair<int32_t, uint64_t>> dfs;
  dfs.push_back({0, sup.start[0]});
  while (!dfs.empty()) {
    auto& [s, k] = dfs.back();
    if (k == sup.start[s + 1]) {
      dfs.pop_back();
      continue;
    }
    int32_t t = sup.trans[k++].target;
    if (t != 0 && parent[t] < 0) {
      parent[t] = s;
      dfs.push_back({t, sup.start[t]});
    }
  }
  image.assign(static_cast<std::size_t>(n), -1);
  image[0] = 0;
  std::vector<int32_t> chain;
  for (int32_t x = 1; x < n; ++x) {
    if (image[x] >= 0) continue;
    chain.clear();
    for (int32_t y = x; image[y] < 0; y = parent[y]) {
      if (parent[y] < 0) return false;
      chain.push_back(y);
    }
    for (std::size_t c = chain.size(); c-- > 0;) {
      int32_t y = chain[c], p = parent[y];
      int32_t label = -1;
      for (uint64_t k = sup.start[p]; k < sup.start[p + 1]; ++k)
        if (sup.trans[k].target == y) {
          label = sup.trans[k].event;
          break;
        }
      int32_t from = image[p], to = -1;
      for (uint64_t k = plant.start[from]; k < plant.start[from + 1]; ++k)
        if (plant.trans[k].event == label) {
          to = plant.trans[k].target;
          break;
        }
      if (to < 0) return false;
      image[y] = to;
    }
  }
  return true;
}
