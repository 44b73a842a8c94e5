// Reading MAKEIT record texts back.
#include "cli/record_parse.h"

#include <algorithm>
#include <climits>

bool at_end(const record_cursor& c) { return c.at >= c.text.size(); }

// At the end of the text only an empty literal fits. `at` must not pass the size, where compare
// throws; take keeps to that by moving over matched text alone.
bool next_is(const record_cursor& c, const std::string& literal) {
  return c.text.compare(c.at, literal.size(), literal) == 0;
}

bool take(record_cursor& c, const std::string& literal) {
  if (!next_is(c, literal)) return false;
  c.at += literal.size();
  return true;
}

namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

}  // namespace

bool take_number(record_cursor& c, long& value) {
  std::size_t at = c.at;
  const bool negative = at < c.text.size() && c.text[at] == '-';
  if (negative) ++at;
  const std::size_t first = at;
  long magnitude = 0;
  while (at < c.text.size() && is_digit(c.text[at])) {
    const int digit = c.text[at] - '0';
    // Tested before multiplying, so the sum cannot overflow. With a 64-bit long,
    // 922337203685477580 may still take a 7 but not an 8.
    if (magnitude > (LONG_MAX - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
    ++at;
  }
  const std::size_t digits = at - first;
  // Refuses no digits, "007" and "-0". Cursor and value are set after this test, so a failure
  // leaves both as they were.
  if (digits == 0 || (digits > 1 && c.text[first] == '0') || (negative && magnitude == 0)) return false;
  value = negative ? -magnitude : magnitude;
  c.at = at;
  return true;
}

bool take_padded(record_cursor& c, int width, long& value) {
  const std::size_t start = c.at;
  while (c.at < c.text.size() && c.text[c.at] == ' ') ++c.at;
  if (!take_number(c, value)) {
    c.at = start;
    return false;
  }
  // With width 4, the number 10 needs two blanks before it and 12345 none. On a mismatch the
  // cursor goes back, but value has already been overwritten.
  const std::size_t printed = std::to_string(value).size();
  const std::size_t used = c.at - start;
  // The blanks are exactly those "%<width>d" puts before the number.
  const std::size_t expected = std::max(printed, static_cast<std::size_t>(width));
  if (used != expected) {
    c.at = start;
    return false;
  }
  return true;
}

bool take_numbers(record_cursor& c, const std::string& end, std::vector<long>& values) {
  values.clear();
  if (next_is(c, end)) return true;
  for (;;) {
    long value = 0;
    // On failure the cursor stays where reading stopped and the numbers read so far remain, so a
    // caller cannot try another form from here without a cursor of its own.
    if (!take_number(c, value)) return false;
    values.push_back(value);
    if (next_is(c, end)) return true;
    if (!take(c, ",")) return false;
  }
}

bool take_tuple(record_cursor& c, std::size_t count, std::vector<long>& values) {
  if (!take(c, "[")) return false;
  if (!take_numbers(c, "]", values) || values.size() != count) return false;
  return take(c, "]");
}

bool take_tuples(record_cursor& c, std::size_t count, const std::string& end,
                 std::vector<std::vector<long>>& tuples) {
  tuples.clear();
  if (next_is(c, end)) return true;
  for (;;) {
    std::vector<long> tuple;
    if (!take_tuple(c, count, tuple)) return false;
    tuples.push_back(std::move(tuple));
    if (next_is(c, end)) return true;
    if (!take(c, ",")) return false;
  }
}

bool all_within(const std::vector<long>& values, long lowest, long highest) {
  return std::all_of(values.begin(), values.end(), [&](long v) { return v >= lowest && v <= highest; });
}

bool strictly_rising(const std::vector<long>& values) {
  // Looks for a neighbour pair that does not rise; lists of no or one value pass.
  return std::adjacent_find(values.begin(), values.end(), [](long a, long b) { return a >= b; }) ==
         values.end();
}

bool strictly_rising(const std::vector<std::vector<long>>& tuples) {
  // Vectors compare lexicographically, so [0,11,1] rises to [0,12,0].
  return std::adjacent_find(
             tuples.begin(), tuples.end(),
             [](const std::vector<long>& a, const std::vector<long>& b) { return !(a < b); }) == tuples.end();
}
