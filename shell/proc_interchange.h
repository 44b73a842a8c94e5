// Import and export of the other DES tools' formats (command line only),
// and the event names of EVENTS.TXT as Show's legend gives them.
#pragma once

#include "shell/shell_only.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "shell/names.h"
#include "store/model.h"

struct model_import_request {
  std::string file;  // the path as given
  std::string name;  // the TDS name for a file of one automaton, or ""
  bool no_clobber = false;
};

struct model_export_request {
  std::vector<name_slot> operands;
  std::string file;  // the path as given
  std::string kind;  // plant, requirement, supervisor
};

void run_import(const model_import_request& request);
void run_export_models(const model_export_request& request);

// The named labels of an automaton (its transitions and `labels`) from the
// user directory's EVENTS.TXT; none when the table is missing or unreadable.
std::vector<std::pair<uint16_t, std::string>> event_legend(const state_array& states, const event_list& labels);
// "event names:" and a line "%7d  %s" per label, as `vork show` prints them after the listing.
void print_event_legend(std::FILE* out, const std::vector<std::pair<uint16_t, std::string>>& legend);
