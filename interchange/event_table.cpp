// EVENTS.TXT: reading, writing, and the labels of imported events.
#include "interchange/event_table.h"

#include <algorithm>
#include <cstdio>

namespace {

// Turns rows of label and name into a table that can be searched both ways, writes it back, and
// uses it to label imported events and to name labels on output. Parsing and assign_labels fill
// the two directions together; the other functions only read them. Label 0 is reserved for tick,
// which is handled apart and gets no table entry from a parsed row. Bad input ends the work with
// an interchange_error that carries a line number.
constexpr int odd_labels = 500;   // 1, 3, ... 999
constexpr int even_labels = 499;  // 2, 4, ... 998

// Taking the byte as unsigned matters: a signed char would make bytes from 128 up negative, and
// names in UTF-8 would be refused.
bool bad_name_byte(unsigned char c) { return c < 32 || c == 127; }

// N from "eN" or "N", 1 to 999 without leading zeros, or 0.
int numbered_label(const std::string& name) {
  // Only the part after the last dot counts, so "cell.e12" and "12" both give 12.
  std::size_t at = name.rfind('.');
  std::string last = at == std::string::npos ? name : name.substr(at + 1);
  if (!last.empty() && last[0] == 'e') last.erase(0, 1);
  // Three digits at most keep the result within 999; "e", "e0" and "e007" all give 0, meaning no
  // number.
  if (last.empty() || last.size() > 3 || last[0] == '0') return 0;
  int n = 0;
  for (char c : last) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// "e<N>": what an unnamed label is written as.
std::string numbered_name(std::size_t label) {
  char text[24];
  std::snprintf(text, sizeof text, "e%zu", label);
  return text;
}

}  // namespace

event_table parse_event_table(const std::string& text) {
  event_table table;
  long line = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    start = end + 1;
    ++line;
    // Accepts files with CRLF line ends.
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (row.empty()) continue;
    std::size_t i = 0;
    int label = 0;
    while (i < row.size() && row[i] >= '0' && row[i] <= '9' && i < 4) label = label * 10 + (row[i++] - '0');
    // The loop above reads up to four digits so that "1000 x" stops here with i at 4. The test for
    // the end of the row must come before row[i] is read.
    if (i == 0 || i > 3 || i == row.size() || (row[i] != ' ' && row[i] != '\t'))
      throw interchange_error{line, "a line \"label name\" expected"};
    while (i < row.size() && (row[i] == ' ' || row[i] == '\t')) ++i;
    // The name runs to the end of the row, inner and trailing blanks included.
    const std::string name = row.substr(i);
    if (name.empty()) throw interchange_error{line, "label " + std::to_string(label) + " has no name"};
    for (unsigned char c : name)
      if (bad_name_byte(c)) throw interchange_error{line, "a name holds a control character"};
    // A tick row is checked but not stored, so repeating it does no harm.
    if (label == 0) {
      if (name != "tick") throw interchange_error{line, "label 0 is tick"};
      continue;
    }
    if (name == "tick") throw interchange_error{line, "tick is label 0"};
    if (!table.names[label].empty()) throw interchange_error{line, "label " + std::to_string(label) + " is named twice"};
    // emplace leaves an existing entry alone, so the message can still look up the label that had
    // the name first.
    if (!table.labels.emplace(name, static_cast<uint16_t>(label)).second)
      throw interchange_error{line, "'" + name + "' already names label " + std::to_string(table.labels[name])};
    table.names[label] = name;
  }
  return table;
}

std::string event_table_text(const event_table& table) {
  std::string text;
  for (int label = 1; label <= max_user_event; ++label)
    if (!table.names[label].empty()) text += std::to_string(label) + " " + table.names[label] + "\n";
  return text;
}

// Labels are given in three passes: names already in the table, then numbers within names, then
// the lowest free label of the right parity. The result runs parallel to the events. Each refusal
// comes before the last loop, so it leaves the table unchanged.
std::vector<uint16_t> assign_labels(const std::vector<imported_event>& events, event_table& table) {
  std::vector<uint16_t> labels(events.size(), 0);
  std::vector<bool> assigned(events.size(), false);
  // Labels named in the table count as taken even when no event here uses them.
  std::vector<bool> taken(max_user_event + 1, false);
  for (int label = 1; label <= max_user_event; ++label) taken[label] = !table.names[label].empty();
  auto kind = [](bool controllable) { return controllable ? "controllable" : "uncontrollable"; };
  for (std::size_t i = 0; i < events.size(); ++i) {
    const imported_event& e = events[i];
    for (unsigned char c : e.name)
      if (bad_name_byte(c)) throw interchange_error{e.line, "an event name holds a control character"};
    if (e.name == "tick") {
      if (e.controllable) throw interchange_error{e.line, "event tick is declared controllable: tick (label 0) is not"};
      // The label stays at its initial 0.
      assigned[i] = true;
      continue;
    }
    auto found = table.labels.find(e.name);
    if (found == table.labels.end()) continue;
    if (is_controllable(found->second) != e.controllable)
      throw interchange_error{e.line, "event " + e.name + " is " + kind(e.controllable) + " here and " +
                                          kind(!e.controllable) + " in " + event_table_file + " (label " +
                                          std::to_string(found->second) + ")"};
    labels[i] = found->second;
    assigned[i] = true;
  }
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (assigned[i]) continue;
    const int n = numbered_label(events[i].name);
    // An uncontrollable "m.e12" gets 12 if that is free; a controllable one waits for the next
    // pass. If "a.e5" and "b.e5" both qualify, the earlier event gets 5.
    if (n == 0 || is_controllable(static_cast<unsigned>(n)) != events[i].controllable || taken[n]) continue;
    labels[i] = static_cast<uint16_t>(n);
    taken[n] = assigned[i] = true;
  }
  // Steps of two keep each cursor on its parity. Labels are never freed, so neither cursor has to
  // go back: with 1 and 3 taken, the first controllable event gets 5.
  int next_odd = 1, next_even = 2;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (assigned[i]) continue;
    int& next = events[i].controllable ? next_odd : next_even;
    while (next <= max_user_event && taken[next]) next += 2;
    if (next > max_user_event)
      throw interchange_error{events[i].line, std::string("more ") + kind(events[i].controllable) +
                                                  " events than there are labels (" +
                                                  std::to_string(events[i].controllable ? odd_labels : even_labels) + ")"};
    labels[i] = static_cast<uint16_t>(next);
    taken[next] = assigned[i] = true;
  }
  for (std::size_t i = 0; i < events.size(); ++i) {
    // Skips tick and labels that already had a name; only new pairs enter the table.
    if (labels[i] == 0 || !table.names[labels[i]].empty()) continue;
    table.names[labels[i]] = events[i].name;
    table.labels.emplace(events[i].name, labels[i]);
  }
  return labels;
}

std::vector<std::string> export_names(const event_table& table, const std::vector<uint16_t>& used) {
  // One name for each label from 0 to 1023; the labels in `used` index this directly and must stay
  // in that range.
  std::vector<std::string> names(1024);
  for (std::size_t label = 0; label < names.size(); ++label) {
    if (label == 0) names[label] = "tick";
    else if (label <= static_cast<std::size_t>(max_user_event) && !table.names[label].empty()) names[label] = table.names[label];
    else names[label] = numbered_name(label);
  }
  for (uint16_t label : used) {
    if (label == 0 || (label <= max_user_event && !table.names[label].empty())) continue;
    auto found = table.labels.find(names[label]);
    if (found != table.labels.end())
      throw interchange_error{0, "label " + std::to_string(label) + " has no name and " + names[label] +
                                     " names label " + std::to_string(found->second) + " in " + event_table_file};
  }
  return names;
}

std::vector<std::pair<uint16_t, std::string>> named_labels(const event_table& table, const state_array& states,
                                                           const event_list& forcible) {
  std::vector<bool> used(1024, false);
  // The mask keeps the index inside the 1024 flags.
  for (const des_state& s : states)
    for (const des_tran& t : s.trans) used[t.event & 1023] = true;
  // A forcible label is listed even when no transition carries it.
  for (uint16_t label : forcible) used[label & 1023] = true;
  std::vector<std::pair<uint16_t, std::string>> legend;
  // The list comes out in increasing label order, without tick or unnamed labels.
  for (int label = 1; label <= max_user_event; ++label)
    if (used[label] && !table.names[label].empty()) legend.emplace_back(static_cast<uint16_t>(label), table.names[label]);
  return legend;
}
