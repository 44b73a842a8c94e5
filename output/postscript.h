// PostScript listings (.PSS, .PST): the text listings laid out for printing.
//
// A listing is the prolog, the file's header, one body line per listing line
// (a string shown with N, or n for an empty line) with a page break after
// every 66 body lines, and the trailer. Every string is escaped, so no name
// can end a string early or reach the interpreter as code.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

#include "store/model.h"

// The prolog with the page parameters and `when` as the header date.
bool write_ps_prolog(std::FILE* file, std::time_t when);

bool write_ps_listing(std::FILE* file, const std::string& name, const tds& automaton,
                      std::time_t when);
bool write_ps_listing(std::FILE* file, const std::string& name, const ads& automaton,
                      std::time_t when);
bool write_dat_ps_listing(std::FILE* file, const std::string& name, const tds& control,
                          std::time_t when);

// The text inside a PostScript string: "(", ")" and "\" escaped.
std::string ps_escape(const std::string& text);
