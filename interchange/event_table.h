// The event-name table EVENTS.TXT of a user directory: one "label name" pair
// a line, sorted by label. Components imported one by one share the labels
// of the events they share, and an export writes the names back.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "interchange/interchange.h"
#include "store/model.h"

constexpr const char* event_table_file = "EVENTS.TXT";

struct event_table {
  std::vector<std::string> names;  // by label, 0..999; "" when unnamed
  std::unordered_map<std::string, uint16_t> labels;  // by name
  event_table() : names(max_user_event + 1) {}
};

// Parses the table's text; throws interchange_error with the bad line.
event_table parse_event_table(const std::string& text);
std::string event_table_text(const event_table& table);

// Labels for the file's events, in its order (event_table rules): names in
// the table keep their labels, new names are added to `table`. Throws
// interchange_error at the event's line.
std::vector<uint16_t> assign_labels(const std::vector<imported_event>& events, event_table& table);

// The name of every label as an export writes it: the table's, else e<N>,
// tick for 0. Throws interchange_error when an unnamed label's e<N> is
// another label's name (the file would merge two events).
std::vector<std::string> export_names(const event_table& table, const std::vector<uint16_t>& used);

// The labels of the automaton (its transitions and forcible events) that
// have a name, ascending, with their names: Show's legend.
std::vector<std::pair<uint16_t, std::string>> named_labels(const event_table& table, const state_array& states,
                                                           const event_list& forcible);
