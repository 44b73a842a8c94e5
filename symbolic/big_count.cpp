// Unsigned integers of any size: just the few operations that counting needs.
#include "symbolic/big_count.h"

#include <algorithm>

namespace {

// Every result must pass through here or be unable to end in a zero limb, since big_equal compares
// limbs directly and big_fits and big_text judge size by limb count.
void trim(big_count& n) {
  while (!n.limbs.empty() && n.limbs.back() == 0) n.limbs.pop_back();
}

}  // namespace

big_count big_from(uint64_t value) {
  big_count n;
  n.limbs = {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
  trim(n);
  return n;
}

void big_add(big_count& into, const big_count& more) {
  if (into.limbs.size() < more.limbs.size()) into.limbs.resize(more.limbs.size(), 0);
  uint64_t carry = 0;
  for (std::size_t i = 0; i < into.limbs.size(); ++i) {
    carry += into.limbs[i];
    if (i < more.limbs.size()) carry += more.limbs[i];
    into.limbs[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
    // Past the limbs of `more`, a zero carry leaves the rest of `into` unchanged.
    if (carry == 0 && i >= more.limbs.size()) break;
  }
  if (carry != 0) into.limbs.push_back(static_cast<uint32_t>(carry));
}

void big_shift_left(big_count& into, unsigned bits) {
  if (into.limbs.empty() || bits == 0) return;
  const unsigned whole = bits / 32, part = bits % 32;
  // A whole-limb shift must skip this, as shifting a 32-bit limb right by 32 is undefined. For 35
  // bits, whole is 1 and part is 3.
  if (part != 0) {
    uint32_t carry = 0;
    for (uint32_t& limb : into.limbs) {
      const uint32_t next = limb >> (32 - part);
      limb = (limb << part) | carry;
      carry = next;
    }
    if (carry != 0) into.limbs.push_back(carry);
  }
  into.limbs.insert(into.limbs.begin(), whole, 0);
}

void big_multiply(big_count& into, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t& limb : into.limbs) {
    // The largest limb times the largest factor plus a 32-bit carry still fits 64 bits.
    carry += static_cast<uint64_t>(limb) * factor;
    limb = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  if (carry != 0) into.limbs.push_back(static_cast<uint32_t>(carry));
  // A zero factor leaves only zero limbs, which must go.
  trim(into);
}

bool big_equal(const big_count& a, const big_count& b) { return a.limbs == b.limbs; }

bool big_fits(const big_count& count, uint64_t limit, uint64_t& value) {
  // A third limb is nonzero, so the count is at least 2^64; `value` is then left untouched.
  if (count.limbs.size() > 2) return false;
  value = 0;
  for (std::size_t i = count.limbs.size(); i-- > 0;) value = (value << 32) | count.limbs[i];
  return value <= limit;
}

std::string big_text(const big_count& count) {
  if (count.limbs.empty()) return "0";
  // Nine decimal digits at a time, least significant group first.
  std::vector<uint32_t> rest = count.limbs;
  std::vector<uint32_t> groups;
  while (!rest.empty()) {
    uint64_t remainder = 0;
    for (std::size_t i = rest.size(); i-- > 0;) {
      const uint64_t part = (remainder << 32) | rest[i];
      // The remainder carried down is below 10^9, so each quotient limb fits 32 bits.
      rest[i] = static_cast<uint32_t>(part / 1000000000u);
      remainder = part % 1000000000u;
    }
    groups.push_back(static_cast<uint32_t>(remainder));
    while (!rest.empty() && rest.back() == 0) rest.pop_back();
  }
  std::string text = std::to_string(groups.back());
  for (std::size_t i = groups.size() - 1; i-- > 0;) {
    const std::string digits = std::to_string(groups[i]);
    // Inner groups need their leading zeros: 5000000007 gives groups 7 and 5, printed as "5" then
    // "000000007".
    text += std::string(9 - digits.size(), '0') + digits;
  }
  return text;
}
