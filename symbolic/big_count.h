// Exact counts of unbounded size: the states and transitions of a supervisor
// found on decision diagrams, which overflow 64 bits long before memory ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An unsigned integer of any size, least significant 32-bit limb first, with
// no leading zero limbs (zero has none).
struct big_count {
  std::vector<uint32_t> limbs;
};

big_count big_from(uint64_t value);
void big_add(big_count& into, const big_count& more);
// into := into * 2^bits.
void big_shift_left(big_count& into, unsigned bits);
// into := into * factor.
void big_multiply(big_count& into, uint32_t factor);
bool big_equal(const big_count& a, const big_count& b);
// True when the count is at most `limit`; `value` then holds it.
bool big_fits(const big_count& count, uint64_t limit, uint64_t& value);
// Decimal digits, no separators.
std::string big_text(const big_count& count);
