// Isomorph and Nonconflict: two checks that give a verdict, not an automaton.
#pragma once

#include <cstdint>
#include <vector>

#include "ops/products.h"
#include "store/model.h"

// The state-matching search: a correspondence from first to second states
// (-1 where unset), the states that have a partner, and the pairs assumed to
// match while a depth-first comparison runs. The assumed pairs are kept by
// first state (a chain of second states through `assumed`, from
// assumed_head), so looking one up does not grow with their number.
// `work_left` bounds the comparisons: the greedy tries of unmapped states
// can cost a comparison per pair of states, and the complete search decides
// faster than that.
struct isomorph_search {
  const state_array* first = nullptr;
  const state_array* second = nullptr;
  std::vector<int32_t> correspondence;
  std::vector<uint8_t> mapped_first;
  std::vector<uint8_t> mapped_second;
  std::vector<int32_t> assumed_head;          // per first state; -1: none
  std::vector<std::pair<int32_t, int32_t>> assumed;  // (second state, next)
  std::vector<int32_t> assumed_firsts;        // first states with a chain
  long long work_left = 0;
  bool gave_up = false;
  struct frame {
    int32_t first;
    int32_t second;
    std::size_t index;
  };
  std::vector<frame> stack;
};

// Whether x (first) and y (second) match, pairs met on the way counting as
// matched while they are compared. Every pair whose transitions were all
// compared enters the correspondence. Leaves the assumed pairs as they are.
// False with gave_up set once work_left is spent.
bool match_pair(isomorph_search& search, int32_t x, int32_t y);

// The matching of the two state arrays: counts first (states, marked states,
// transitions), then state 0 with state 0 and each unmapped first state
// with the first unmapped second state that matches. True when every try
// succeeded; the correspondence is then what the search recorded. Pairs are
// only assumed, so a true answer alone does not prove an isomorphism; a
// false one does not disprove it either (the tries are greedy, and the
// search gives up after a number of comparisons near linear in the size).
bool search_correspondence(const state_array& first, const state_array& second,
                           std::vector<int32_t>& correspondence);

// True when the correspondence is a bijection that maps 0 to 0 and carries
// marks, vocal outputs and every transition onto the second automaton.
bool is_state_isomorphism(const state_array& first, const state_array& second,
                          const std::vector<int32_t>& correspondence);

// Isomorphism of two TDS (equal forcible lists) or two ADS (equal time-bound
// lists). The verdict is exact: the search above, kept with its
// correspondence when that really is an isomorphism, otherwise the complete
// search (ops/isomorphism_search.h) decides and gives the correspondence.
// `correspondence` gets one entry per first state.
// Out of memory throws std::bad_alloc.
bool is_isomorphic(const tds& first, const tds& second, std::vector<int32_t>& correspondence);
bool is_isomorphic(const ads& first, const ads& second, std::vector<int32_t>& correspondence);

// Nonconflict: true when every reachable state of the meet can still reach
// a marked state.
bool is_nonconflicting(const tds& first, const tds& second);
