// Supcon on components, the explicit engine: the Syncs folded as the Sync
// command folds them, the landed Supcon, then BFS-recode.
#include "symbolic/component_supcon.h"

#include <limits>

#include "ops/products.h"
#include "ops/reach.h"
#include "ops/supcon.h"

namespace {

// Sync of the components left to right, the forcible events of the product
// so far checked against each next one; false when they disagree.
bool fold_sync(const std::vector<const tds*>& parts, tds& product) {
  product = *parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) {
    tds next = *parts[i];
    if (!forcible_consistent(product, next)) return false;
    tds folded;
    product_maps maps;
    sync_product(product, next, folded, maps);
    free_product_maps(maps);
    product = std::move(folded);
  }
  return true;
}

}  // namespace

components_status explicit_supcon(const std::vector<const tds*>& plants,
                                  const std::vector<const tds*>& specs, tds& result) {
  tds plant, spec;
  if (!fold_sync(plants, plant) || !fold_sync(specs, spec))
    return components_status::inconsistent_forcible;
  tds supervisor;
  if (supcon(plant, spec, supervisor) == supcon_status::inconsistent_forcible)
    return components_status::inconsistent_forcible;
  free_states(plant.states);
  free_states(spec.states);
  // What Recode does to the supervisor's file.
  reach_tds(supervisor.states, supervisor.forcible);
  std::vector<int32_t> new_number;
  bfs_recode(supervisor.states, new_number);
  result = std::move(supervisor);
  return components_status::done;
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
