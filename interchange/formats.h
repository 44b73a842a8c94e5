// The readers and writers of each format (one file each), for interchange.cpp.
#pragma once

#include <string>
#include <vector>

#include "interchange/interchange.h"

imported_file read_gen(const std::string& text);
imported_file read_fsm(const std::string& text, const std::string& file_stem);
imported_file read_supremica(const std::string& text);
imported_file read_waters(const std::string& text);
imported_file read_cif(const std::string& text);

// Each writer gets the automata and every label's name (by label).
std::string write_gen(const exported_automaton& a, const std::vector<std::string>& names);
std::string write_fsm(const exported_automaton& a, const std::vector<std::string>& names);
std::string write_supremica(const std::vector<exported_automaton>& automata, const std::vector<std::string>& names,
                            const export_options& options);
std::string write_waters(const std::vector<exported_automaton>& automata, const std::vector<std::string>& names,
                         const export_options& options);
std::string write_cif(const std::vector<exported_automaton>& automata, const std::vector<std::string>& names,
                      const export_options& options);

// Writers append numbers without formatting through printf.
inline void append_number(std::string& out, long value) {
  char digits[24];
  int n = 0;
  bool negative = value < 0;
  unsigned long v = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) out += '-';
  while (n > 0) out += digits[--n];
}
// "&", "<", ">", '"' as XML writes them in an attribute.
std::string xml_escaped(const std::string& text);
