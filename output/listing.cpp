// Text listings of automata and control data.
#include "output/listing.h"

#include <cstdarg>

#include "store/invariants.h"

namespace {

// Marker states and forcible labels: seven to a line; the break after the
// seventh is written even when nothing follows, so a full last line is
// followed by an empty continuation.
constexpr int labels_per_line = 7;
// Vocal pairs are 15 characters wide, so a full line takes 75 columns.
constexpr int vocal_per_line = 5;
// The break after a second bound is a line end plus a blank line, so pairs of bounds stand apart.
constexpr int bounds_per_line = 2;
constexpr int transitions_per_line = 4;
// Timers of one state: a break after the fourth, ninth, fourteenth, ...
constexpr int timers_per_line = 5;
// Control data: records of at most this many entries may share a line, and
// a long record breaks after every this many entries past the first.
constexpr std::size_t short_record = 6;
constexpr std::size_t entries_per_line = 12;

// Holds a borrowed stream and never closes it. No put or format call reports an error; stdio keeps
// an error flag on the stream, which ok() reads once after the last section.
struct writer {
  std::FILE* file;
  // The text goes out as it stands, so a percent sign in it is not taken for a conversion; only
  // format() interprets one.
  void put(const char* text) { std::fputs(text, file); }
  void put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), file); }
  // The attribute counts the hidden this pointer as argument 1, hence 2 for the format string and
  // 3 for the first value.
  void format(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
  }
  bool ok() const { return std::ferror(file) == 0; }
};

// The name is passed as a value for %s, never as the format itself, so percent signs in it print
// unchanged.
void write_head(writer& out, const std::string& name, const state_array& states,
                int32_t initial) {
  const long n = static_cast<long>(states.size());
  out.format("%s    # states: %ld", name.c_str(), n);
  // Without states there is no last index to print: n - 1 would show as -1. With 5 states the
  // range reads 0 ... 4.
  if (n <= 0) {
    out.put("    state set: empty ");
    out.put("    initial state: none\n");
  } else {
    out.format("    state set: 0 ... %ld", n - 1);
    out.format("    initial state: %d\n", initial);
  }
  out.put("\n");
}

// A list of numbers seven to a line under a heading ("marker states:").
template <class List>
void write_label_rows(writer& out, const char* heading, const List& items) {
  out.put(heading);
  int count = 0;
  for (auto item : items) {
    out.format("%5ld   ", static_cast<long>(item));
    // The break also writes the indent of the next row, so the next item needs no test of its own.
    // Nine items give a row of seven, a blank line and an indented row of two.
    if (++count % labels_per_line == 0) out.put("\n\n                    ");
  }
  out.put("\n");
}

// The marked states are collected before anything is written, because the wording depends on
// whether there are any. Scanning by index leaves the list in ascending order.
void write_markers(writer& out, const state_array& states) {
  state_list marked;
  for (std::size_t s = 0; s < states.size(); ++s)
    if (is_marked(states[s])) marked.push_back(static_cast<int32_t>(s));
  if (marked.empty()) {
    out.put("marker states: none\n");
    out.put("\n");
    return;
  }
  out.put("\n");
  write_label_rows(out, "marker states:       ", marked);
}

// The states are counted first so that the "none" wording can be chosen before the heading goes
// out. A second pass then prints each vocal state with its vocal field.
void write_vocal(writer& out, const state_array& states) {
  if (count_vocal_states(states) == 0) {
    out.put("\n");
    out.put("vocal states: none\n");
    out.put("\n");
    return;
  }
  out.put("\n");
  out.put("vocal states:       \n");
  int count = 0;
  for (std::size_t s = 0; s < states.size(); ++s) {
    if (!is_vocal(states[s])) continue;
    out.format("[%5ld,%4u]   ", static_cast<long>(s), vocal_field(states[s]));
    if (++count % vocal_per_line == 0) out.put("\n");
  }
  // Ends a partly filled row. After exactly five or ten pairs the row is already ended, and this
  // becomes a blank line.
  out.put("\n");
}

void write_forcible(writer& out, const event_list& forcible) {
  out.put("\n");
  if (forcible.empty()) {
    out.put("forcible events: none\n");
    out.put("\n");
    return;
  }
  write_label_rows(out, "forcible events:       ", forcible);
}

// An empty list leaves the section out altogether, unlike the marker, vocal and forcible sections,
// which print "none".
void write_bounds(writer& out, const time_bound_list& bounds) {
  if (bounds.empty()) return;
  out.put("\n");
  out.put("event timebounds:       \n");
  int count = 0;
  for (const time_bound& b : bounds) {
    // The largest bound stands for no upper limit and prints as Inf. ", Inf" is as wide as a comma
    // and a four-character number, so the two forms line up in their columns.
    if (b.upper == max_time_bound)
      out.format("event: %3ld    [%5ld, Inf]    ", static_cast<long>(b.event),
                 static_cast<long>(b.lower));
    else
      out.format("event: %3ld    [%5ld,%4ld]    ", static_cast<long>(b.event),
                 static_cast<long>(b.lower), static_cast<long>(b.upper));
    if (++count % bounds_per_line == 0) out.put("\n\n");
  }
  out.put("\n");
}

void write_timers(writer& out, const state_array& states) {
  out.put("\n");
  out.put("state and timer information:       \n");
  for (std::size_t s = 0; s < states.size(); ++s) {
    const des_state& state = states[s];
    out.format("%5ld  :  %5d  ", static_cast<long>(s), state.origin);
    for (std::size_t i = 0; i < state.timers.size(); ++i) {
      out.format("[%5u, %5u]  ", state.timers[i].event, state.timers[i].timer);
      // With eleven timers the breaks fall after indexes 3 and 8, giving rows of four, five and
      // two. The second condition drops a break after the last timer, since the end of the state
      // writes its own blank line.
      if (i % timers_per_line == timers_per_line - 2 && i + 1 < state.timers.size())
        out.put("\n\n");
    }
    out.put("\n\n");
  }
  out.put("\n");
}

// The counter runs on across states, so one line can hold transitions of several states; six
// transitions give a line of four and a line of two.
void write_transitions(writer& out, const state_array& states) {
  const long total = count_transitions(states);
  if (total == 0) {
    out.put("transition table : empty\n");
    return;
  }
  out.put("\n");
  out.format("# transitions: %ld\n", total);
  out.put("\n");
  out.put("transitions: \n");
  out.put("\n");
  long count = 0;
  for (std::size_t s = 0; s < states.size(); ++s) {
    for (const des_tran& t : states[s].trans) {
      out.format("[%5ld,%3u,%5ld]  ", static_cast<long>(s), static_cast<unsigned>(t.event),
                 static_cast<long>(t.target));
      if (++count % transitions_per_line == 0) out.put("\n");
    }
  }
  out.put("\n");
}

}  // namespace

// Looks at state 0 alone as the sign for the whole automaton; the emptiness test must come first,
// since there may be no state 0 to index.
bool has_timer_section(const tds& automaton) {
  return !automaton.states.empty() && automaton.states[0].has_timers;
}

// Gives a timed automaton's bounds the shape write_forcible takes, so both kinds of automaton
// share that section.
event_list forcible_bound_events(const time_bound_list& bounds) {
  event_list events;
  for (const time_bound& b : bounds)
    if (b.forcible != 0) events.push_back(b.event);
  return events;
}

// The checks run before the first write, so one that stops the listing leaves no partial text
// behind.
bool write_text_listing(std::FILE* file, const std::string& name, const tds& automaton) {
  check_sorted(automaton.states);
  check_events(automaton.forcible);
  writer out{file};
  write_head(out, name, automaton.states, automaton.initial);
  write_markers(out, automaton.states);
  write_vocal(out, automaton.states);
  write_forcible(out, automaton.forcible);
  if (has_timer_section(automaton)) write_timers(out, automaton.states);
  write_transitions(out, automaton.states);
  return out.ok();
}

// Forcible events have no list of their own here; they are derived from the bounds, which are then
// printed in full as well.
bool write_text_listing(std::FILE* file, const std::string& name, const ads& automaton) {
  check_sorted(automaton.states);
  check_bounds(automaton.bounds);
  writer out{file};
  write_head(out, name, automaton.states, automaton.initial);
  write_markers(out, automaton.states);
  write_vocal(out, automaton.states);
  write_forcible(out, forcible_bound_events(automaton.bounds));
  write_bounds(out, automaton.bounds);
  write_transitions(out, automaton.states);
  return out.ok();
}

// A record is its state and its entries: the disabled events, then the
// vocal-field count of forced events. A record starts a new line unless the
// line holds exactly one record and both are short; the second then starts
// at column 44, past seven fields of the first.
void for_each_control_line(const state_array& records, char forced_mark,
                           const std::function<void(const std::string&)>& line) {
  // The line being built is held back until the next record shows whether it can share it; `open`
  // says that such a line is waiting.
  std::string current;
  bool open = false;
  int records_on_line = 0;
  std::size_t previous_count = 0;
  char field[32];
  for (std::size_t s = 0; s < records.size(); ++s) {
    const std::vector<des_tran>& entries = records[s].trans;
    // A record without entries takes no line and leaves the sharing state untouched, so short
    // records on either side of it can still share one.
    if (entries.empty()) continue;
    const std::size_t count = entries.size();
    if (open && records_on_line == 1 && previous_count <= short_record && count <= short_record) {
      // Each entry takes five characters after a nine-character head. A first record of three
      // entries ends at 9 + 15 = 24, and (7 - 3) * 5 = 20 blanks bring it to 44. The short-record
      // limit keeps the unsigned difference above zero.
      current.append((labels_per_line - previous_count) * 5, ' ');
      ++records_on_line;
    } else {
      if (open) line(current);
      current.assign(4, ' ');
      open = true;
      records_on_line = 1;
    }
    std::snprintf(field, sizeof field, "%-4ld:", static_cast<long>(s));
    current += field;
    const std::size_t forced = vocal_field(records[s]);
    // Forced events are the last ones in the list: five entries with a count of 2 give three
    // disabled, then two marked. A count at or above the number of entries marks them all, and the
    // test keeps the unsigned subtraction from wrapping.
    const std::size_t disabled = forced < count ? count - forced : 0;
    for (std::size_t i = 0; i < count; ++i) {
      std::snprintf(field, sizeof field, "%4u", static_cast<unsigned>(entries[i].event));
      current += field;
      current += i < disabled ? ' ' : forced_mark;
      // The first break comes after index 12, so the first line holds 13 entries and later ones
      // 12. With 13 entries nothing follows and no break is made; with 14 the last one moves to a
      // continuation.
      if (i % entries_per_line == 0 && i > 0 && i + 1 < count) {
        line(current);
        current.assign(9, ' ');
        records_on_line = 2;  // a continuation line takes no second record
      }
    }
    previous_count = count;
  }
  // The last line has no later record to push it out.
  if (open) line(current);
}

bool write_dat_text_listing(std::FILE* file, const std::string& name, const tds& control) {
  writer out{file};
  out.format("%s\n", name.c_str());
  out.put("\n\n");
  out.put("Control data are displayed as a list of supervisor states\n");
  out.put("where disabling occurs, together with the events that must\n");
  out.put("be disabled there. If TICK is disabled f signifies the events\n");
  out.put("which are forced.\n\n");
  out.put("control data:\n");
  if (count_transitions(control.states) == 0) {
    out.put("empty.\n");
    return out.ok();
  }
  out.put("\n");
  // The line end goes before each line, not after, so the last table line is still open when the
  // loop ends; the two line ends below close it and add a blank line.
  for_each_control_line(control.states, 'f', [&](const std::string& text) {
    out.put("\n");
    out.put(text);
  });
  out.put("\n");
  out.put("\n");
  return out.ok();
}
