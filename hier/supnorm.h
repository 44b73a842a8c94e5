// Supnorm: the supremal normal sublanguage of a legal language under a
// plant and a projection, as a chain of products, complements, one
// projection and a minimization.
//
// With K1 and L2 the marked languages of the legal generator and the plant,
// P the projection erasing the null labels and A(M) the labels of their
// meet M, the result marks K1 ∩ L2 less every string whose projection is
// the projection of a marked plant string over A(M) that is not in K1; its
// closed behaviour is the prefix closure of that (the result is trim).
#pragma once

#include <cstdint>
#include <vector>

#include "store/model.h"

// Size and time of one intermediate automaton, for the timing programs.
struct supnorm_step {
  const char* name;
  int64_t states;
  int64_t transitions;
  double seconds;      // wall clock spent building it
  double cpu_seconds;  // processor time spent building it
};

// The operands are left unchanged. The result's forcible list is the legal
// generator's, cut to the labels of the result; the plant's forcible labels
// never pass. When `steps` is given it receives the intermediates in order.
// Throws std::bad_alloc when memory runs out.
tds supnorm_core(const tds& legal, const state_array& plant, const event_list& null_labels,
                 std::vector<supnorm_step>* steps = nullptr);
