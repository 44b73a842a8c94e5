// Text listings: an automaton (.PDS) or control data (.PDT) as a person reads them.
//
// The writers take an open file and plain data and write every section of
// the listing; nothing here prints to the console. Each gives false when a
// write to the file failed.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "store/model.h"

// True when the TDS carries the timer data of a timed graph (state 0 has a
// timer array): only then does its text listing hold the timer section.
bool has_timer_section(const tds& automaton);

bool write_text_listing(std::FILE* file, const std::string& name, const tds& automaton);
bool write_text_listing(std::FILE* file, const std::string& name, const ads& automaton);
bool write_dat_text_listing(std::FILE* file, const std::string& name, const tds& control);

// The labels of the bounds marked forcible, in list order.
event_list forcible_bound_events(const time_bound_list& bounds);

// The lines of the control-data table, without line ends: a record line
// starts with 4 blanks and a continuation with 9; two short records share a
// line. `forced_mark` follows each forced event ('f' in text, ' ' in
// PostScript). Shared by the text and PostScript listings.
void for_each_control_line(const state_array& records, char forced_mark,
                           const std::function<void(const std::string&)>& line);
