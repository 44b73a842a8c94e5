// Supcon on components, the explicit engine (the folded Syncs, Supcon, then
// BFS-recode), and the size of the components' product.
#include "symbolic/component_supcon.h"

#include <limits>

#include "ops/products.h"
#include "ops/reach.h"
#include "ops/supcon.h"
#include "store/invariants.h"
#include "symbolic/bdd_model.h"

using bdd_model::check_components;

namespace {

// Sync of the components left to right, the forcible events of the product
// so far checked against each next one; false when they disagree.
bool fold_sync(const std::vector<const tds*>& parts, tds& product) {
  product = *parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) {
    tds next = *parts[i];
    if (!forcible_consistent(product, next)) return false;
    fold_step(product, next, fold_kind::sync);
  }
  return true;
}

}  // namespace

core_status explicit_supcon(const std::vector<const tds*>& plants,
                            const std::vector<const tds*>& specs, tds& result) {
  check_components(plants, specs);
  tds plant, spec;
  if (!fold_sync(plants, plant) || !fold_sync(specs, spec))
    return core_status::inconsistent_forcible;
  tds supervisor;
  if (supcon(plant, spec, supervisor) == core_status::inconsistent_forcible)
    return core_status::inconsistent_forcible;
  free_states(plant.states);
  free_states(spec.states);
  // What Recode does to the supervisor's file.
  reach_tds(supervisor.states, supervisor.forcible);
  std::vector<int32_t> new_number;
  bfs_recode(supervisor.states, new_number);
  result = std::move(supervisor);
  check_tds(result);
  return core_status::done;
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
