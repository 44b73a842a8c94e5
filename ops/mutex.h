// Mutex: a product of two automata from which pairs of states that may not be
// occupied together are removed, with every state from which the system could
// be driven into a removed one by events a supervisor cannot refuse.
#pragma once

#include <cstdint>

#include "ops/products.h"
#include "store/model.h"

struct mutex_counts {
  int64_t excluded = 0;  // product states met by the excluded pairs
  int64_t removed = 0;   // states removed in all, the excluded ones included
};

// Removes from the product the states of the excluded pairs (pairs out of the
// operands' ranges or never reached are passed over) and then every state
// that has an uncontrollable (even, nonzero) transition into a removed state,
// or a tick into a removed state while no transition with a forcible label
// (tick excepted) leads to a remaining state: the largest set of remaining
// states closed under that rule, independent of the order of the pairs. The
// remaining states keep their order and are renumbered 0, 1, 2, ...;
// transitions into removed states are dropped. When state 0 is removed the
// product becomes empty. `maps` must be the product's own, as built. Throws
// bad_alloc when memory runs out (the product is then unchanged).
mutex_counts mutex_exclude(state_array& product, const event_list& forcible,
                           const product_maps& maps, const pair_list& excluded);
