// Supcon on components: the supervisor of Sync(P1..Pk) under Sync(S1..Sm),
// computed either on binary decision diagrams without building any product
// (BuDDy), or explicitly by folding the Syncs and running Supcon.
//
// Both engines give the same automaton, numbered as BFS-recode numbers the
// explicit Supcon's result, so their files agree byte for byte. The Syncs are
// those of the left-to-right fold that `sync P1 P2 ... PLANT` files: at each
// step the forcible events of the product so far are checked against the
// next component, a label that only one side uses runs freely, and a label
// that the product so far never reaches is taken over by the next component
// alone. Components must be deterministic (the caller refuses others).
//
// The symbolic engine. Each component's states are encoded in bits, the most
// significant first, each component's bits together and the current and next
// bits interleaved (current b0, next b0, current b1, ...), so that a
// transition relation touches a compact band of levels. Components are
// placed in the order given, except that each is pulled next to the
// components it shares events with (breadth first over the graph of shared
// events; tick is left out, as nearly every timed component has it, and so
// are components of one state, which have no bits to keep close): plants are
// given before specifications, and a buffer placed far from its machines
// would make every diagram of the line exponential. Reordering by BuDDy
// (sifting, once the reachable states are known and then whenever the node
// table fills) is an option, off by default: the placement above already
// suits lines of components, and sifting costs more than it gains there.
// Each event has its own relation over the components that take part in it
// (never one monolithic relation); images and preimages quantify those
// components' bits only. Reachability, the controllability fixpoint and the
// coreachability fixpoint chain the events (each event's image is added as
// soon as it is known; backward in reverse order), which converges in far
// fewer rounds on lines of components than breadth-first rounds would. The
// supervisor's states are then counted exactly from the diagram, and read
// off it, breadth first, when a file can hold them.
//
// BuDDy is one global manager: each computation here starts it and ends it,
// whichever way the computation ends. Its node table is limited by the
// memory the machine can give; reaching the limit throws std::bad_alloc.
// Progress is reported by phase (store/progress.h), so a listener may stop
// the computation with computation_stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/core_status.h"
#include "store/model.h"
#include "symbolic/big_count.h"

struct symbolic_options {
  bool reorder = false;       // BuDDy's sifting, when the tables fill
  std::size_t node_limit = 0; // 0: from the memory the machine can give
  // The supervisor is built as an automaton when it has at most this many
  // states; its counts are exact either way.
  uint64_t most_states = static_cast<uint64_t>(max_file_states);
};

struct component_counts {
  big_count states, transitions;
  bool built = false;  // the result holds the supervisor
};

// The symbolic engine. On done, `counts` holds the supervisor's exact counts
// and, when it has at most options.most_states states, `result` holds it
// (BFS-recode numbering, the plant's forcible list cut to the labels it uses,
// the first plant's initial word); otherwise `result` is empty.
core_status symbolic_supcon(const std::vector<const tds*>& plants,
                            const std::vector<const tds*>& specs,
                            const symbolic_options& options, tds& result,
                            component_counts& counts);

// The explicit engine: the folded Syncs, Supcon, then BFS-recode. The
// components are copied, never changed.
core_status explicit_supcon(const std::vector<const tds*>& plants,
                            const std::vector<const tds*>& specs, tds& result);

// A node limit for every symbolic computation that gives none of its own
// (0: from the memory the machine can give), so that the out-of-memory road
// of a whole command can be taken on purpose.
void set_default_node_limit(std::size_t nodes);

// The product of the component sizes (saturating), for choosing an engine.
uint64_t component_space(const std::vector<const tds*>& plants,
                         const std::vector<const tds*>& specs);
