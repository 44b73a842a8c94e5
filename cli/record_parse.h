// Reading MAKEIT record texts back: a cursor that takes exactly what the
// record writers print, so that a text it accepts is written again the same.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct record_cursor {
  const std::string& text;
  std::size_t at = 0;
};

bool at_end(const record_cursor& c);
bool next_is(const record_cursor& c, const std::string& literal);
// Consumes the literal when it comes next.
bool take(record_cursor& c, const std::string& literal);
// A number as "%ld" prints it: an optional "-", then digits without a
// leading zero (unless the number is 0), no larger than fits a long.
bool take_number(record_cursor& c, long& value);
// A number as "%<width>d" prints it: blanks before it up to the width.
bool take_padded(record_cursor& c, int width, long& value);
// Numbers separated by "," up to (not taking) `end`; none when `end` comes
// first.
bool take_numbers(record_cursor& c, const std::string& end, std::vector<long>& values);
// "[n1,n2,...]" with exactly `count` numbers.
bool take_tuple(record_cursor& c, std::size_t count, std::vector<long>& values);
// Tuples of `count` numbers separated by "," up to (not taking) `end`.
bool take_tuples(record_cursor& c, std::size_t count, const std::string& end,
                 std::vector<std::vector<long>>& tuples);

// True when every value lies in [lowest, highest].
bool all_within(const std::vector<long>& values, long lowest, long highest);
// True when the values rise strictly: a sorted list without repeats.
bool strictly_rising(const std::vector<long>& values);
bool strictly_rising(const std::vector<std::vector<long>>& tuples);
