// Show: a TDS, an ADS, control data or a text file, page by page.
//
// Nothing is drawn ahead of the page on the screen: a table page starts at a
// remembered position (a state, a list index, or a state and an entry
// index) and the text viewer at a file offset, so a large automaton or file
// opens at once and pages without walking what lies before the page.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "ops/condat.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/pager.h"
#include "shell/proc_interchange.h"
#include "shell/procedures.h"
#include "shell/requests.h"
#include "store/messages.h"
#include "store/regular_file.h"

namespace {

// An entry that would start on this row waits for the pager first.
constexpr int table_last_row = 21;
// The transition heading needs its three rows above this one.
constexpr int transition_heading_row = 18;
// Wider entry formats once state numbers outgrow five and six digits.
constexpr long wide_states = 99999;
// The test is on the number of states, and the highest state number is one less: at 100000 states
// the wide format is already in use although 99999 still has five digits. Only the vocal table has
// a third width for this limit.
constexpr long wider_states = 999999;

// --- TDS and ADS --------------------------------------------------------------

struct position {
  std::size_t item = 0;   // a state or a list index
  // The tables with one entry per item leave this at 0. Show DAT uses it as the index inside a
  // record, so a page can begin in the middle of one.
  std::size_t entry = 0;  // the transition index in the transition table
};

// One table of the sequence: its entries are addressed by positions; `seek`
// moves a position to the first entry at or after it (false past the last).
struct table {
  // run_sequence looks for this letter when the user jumps; a letter the pager does not accept
  // marks a table reached only by paging on.
  char letter;
  // A skipped table prints nothing at all, whereas write_empty_form prints a short line in place
  // of the list and tells run_table not to page.
  std::function<bool()> skipped;           // left out of the sequence
  std::function<bool()> write_empty_form;  // true when written (the table has no list)
  std::function<void()> heading;
  std::function<void()> page_heading;
  // run_table calls seek before each write, so write and advance may rely on a position that names
  // an existing entry.
  std::function<bool(position&)> seek;
  std::function<void(const position&)> write;
  std::function<void(position&)> advance;
  int per_line;   // entries per line; 0: an entry ends its own lines
  bool legend;
  // The transitions and the event names after them: the heading needs three
  // rows, and the table always ends with the pager.
  bool closes_sequence;
};

// `next` goes on to the following table, `exit` leaves Show, and `jump` means that the viewer's
// letter has been changed and the sequence must restart there.
enum class outcome { next, exit, jump };
enum class pager_key { forward, back, exit, jump };

// What the pages share: the header's data and the letter where the sequence starts. The states are
// borrowed, so the automaton must outlive the viewer.
struct viewer {
  bool is_tds = true;
  std::string name;
  const state_array* states = nullptr;
  int32_t initial = 0;
  char letter = 'H';
};

void write_header(const viewer& v) {
  clear_screen();
  // With no states there is no last number to print, so the range is left out; five states give "0
  // ... 4".
  const long n = static_cast<long>(v.states->size());
  put_format("%s    # states: %ld", v.name.c_str(), n);
  if (n <= 0) {
    put_text("    state set: empty ");
    put_text("    initial state: none");
  } else {
    put_format("    state set: 0 ... %ld", n - 1);
    put_format("    initial state: %d", v.initial);
  }
  new_line();
  new_line();
}

// Two line breaks after a heading, or one when the screen is nearly full.
void heading_breaks() {
  new_line();
  // The row is tested after the first break. A heading on row 18 gets its empty line and entries
  // start on row 20; one on row 19 gets none, and entries start on row 20 as well, still above the
  // pager's row.
  if (cursor_row() < table_last_row - 1) new_line();
}

pager_key table_pager(viewer& v, bool end_mode, bool legend, bool can_go_back) {
  clear_row(22);
  clear_row(23);
  if (legend) {
    if (v.is_tds)
      legend_lines(" D=PgDn  U=PgUp  H(ead)  F(orcible events) I(nfo on timers)",
                   " V(ocal table)  T(ransition table)  Esc (Exit Show)  ");
    else
      legend_lines(" D=PgDn  U=PgUp  H(ead)  V(ocal table)  E(vent time bound)",
                   " F(orcible events)  T(ransition table)  Esc (Exit Show)  ");
  }
  // The table letters jump to their table from any page.
  auto jump = [&v](int key) {
    const int letter = upper_key(key);
    if (letter == 'H' || letter == 'F' || letter == 'T' || letter == 'V' ||
        (letter == 'I' && v.is_tds) || (letter == 'E' && !v.is_tds)) {
      v.letter = static_cast<char>(letter);
      return page_move::claimed;
    }
    return page_move::ignored;
  };
  int key = 0;
  // At the end of a table the letter D is not among the forward keys, so Enter is what moves on to
  // the next table. A claimed letter falls to the default case as a jump.
  switch (read_page_move({end_mode ? "\r" : "\rD", "U", false}, true, can_go_back, key, jump)) {
    case page_move::forward: return pager_key::forward;
    case page_move::back: return pager_key::back;
    case page_move::end: return pager_key::exit;
    default: return pager_key::jump;
  }
}

outcome left_with(pager_key key) { return key == pager_key::exit ? outcome::exit : outcome::jump; }

// Runs one table from its heading to its end. `fresh` asks for a new header first, as after a
// jump; otherwise the table continues on the current screen, so several short tables can share a
// page.
outcome run_table(viewer& v, const table& t, bool fresh) {
  if (fresh) write_header(v);
  if (t.write_empty_form()) {
    new_line();
    if (!t.closes_sequence) {
      new_line();
      return outcome::next;
    }
    // An empty closing table still waits, which keeps the sequence from running round without a
    // stop. There is no earlier page here, so a back key just asks again.
    for (;;) {
      const pager_key key = table_pager(v, true, true, false);
      if (key == pager_key::forward) {
        write_header(v);
        return outcome::next;
      }
      if (key != pager_key::back) return left_with(key);
    }
  }
  // Worked out by rows: a transition heading on row 17 ends on row 19 and entries start on row 20.
  // On row 18 it would end on row 20 and the first entry would meet the pager at once, leaving a
  // heading with nothing under it.
  if (t.closes_sequence && cursor_row() >= transition_heading_row) {
    const pager_key key = table_pager(v, false, t.legend, false);
    if (key != pager_key::forward) return left_with(key);
    write_header(v);
  }
  t.heading();
  heading_breaks();
  page_stack<position> pages;
  bool paged = false;
  position pos;
  int count = 0;
  // Turning forward stores the position of the first entry not yet drawn as the start of the new
  // page; turning back takes an earlier start from the stack. The line count restarts because
  // every page begins on a new line.
  auto turn = [&](pager_key key) {
    if (key == pager_key::forward)
      pages.forward(pos);
    else
      pos = pages.back();
    paged = true;
    count = 0;
    write_header(v);
    t.page_heading();
    heading_breaks();
  };
  for (;;) {
    const bool more = t.seek(pos);
    // The row is tested before the entry is written, so `pos` still names an undrawn entry and
    // becomes the start of the next page.
    if (more && cursor_row() >= table_last_row) {
      const pager_key key = table_pager(v, false, t.legend, pages.can_go_back());
      if (key == pager_key::exit || key == pager_key::jump) return left_with(key);
      turn(key);
      continue;
    }
    if (!more) {
      // Ends a line that is only partly filled; a full line has already been ended and has reset
      // the count.
      if (count > 0) new_line();
      count = 0;
      // A table that fitted without paging lets the next one follow on the same screen. Once
      // paged, it waits here, so that its last page can be read before the header is redrawn.
      if (!paged && !t.closes_sequence) return outcome::next;
      const pager_key key = table_pager(v, true, t.legend, pages.can_go_back());
      if (key == pager_key::forward) {
        write_header(v);
        return outcome::next;
      }
      if (key != pager_key::back) return left_with(key);
      // Back is the only key left. It moves `pos` to an earlier page start, and the loop draws
      // from there.
      turn(key);
      continue;
    }
    t.write(pos);
    t.advance(pos);
    // With eight entries to a line, the eighth write breaks the line and resets the count. Tables
    // with 0 end their lines inside write, so their count stays 0.
    if (t.per_line > 0 && ++count == t.per_line) {
      new_line();
      count = 0;
    }
  }
}

// Tables over the states with a property: a position is a state number.
std::function<bool(position&)> seek_states(const state_array& states,
                                           std::function<bool(const des_state&)> wanted) {
  // The states are held by reference and must outlive the table; the test is copied, since the
  // parameter is gone once this function returns.
  return [&states, wanted](position& p) {
    while (p.item < states.size() && !wanted(states[p.item])) ++p.item;
    return p.item < states.size();
  };
}

void next_item(position& p) { ++p.item; }

table marker_table(const state_array& states) {
  auto heading = [] { put_text("marker states:       "); };
  return table{
      'H', [] { return false; },
      [&states] {
        std::size_t marked = 0;
        for (const des_state& s : states) marked += is_marked(s) ? 1 : 0;
        // None is tested before all: without states both counts are 0, and the answer is then
        // "none".
        if (marked == 0) put_text("marker states: none");
        else if (marked == states.size()) put_text("marker states: all");
        return marked == 0 || marked == states.size();
      },
      heading, heading, seek_states(states, [](const des_state& s) { return is_marked(s); }),
      [](const position& p) { put_format("%7ld  ", static_cast<long>(p.item)); }, next_item, 8, true,
      false};
}

// The labels are held by reference, so the caller's list must live as long as the table. A TDS
// passes its own list, an ADS one collected from its bounds.
table forcible_table(const std::vector<uint16_t>& labels, const char* format) {
  auto heading = [] { put_text("forcible events:       "); };
  return table{
      'F', [] { return false; },
      [&labels] {
        if (labels.empty()) put_text("forcible events: none");
        return labels.empty();
      },
      heading, heading, [&labels](position& p) { return p.item < labels.size(); },
      [&labels, format](const position& p) { put_format(format, static_cast<int>(labels[p.item])); },
      next_item, 8, true, false};
}

table timer_table(const state_array& states) {
  // The first state alone decides whether there is timer information to show; the table is left
  // out when it has none or when there are no states.
  return table{
      'I', [&states] { return states.empty() || !states[0].has_timers; }, [] { return false; },
      [] {
        put_text("State and timer information, in format     ");
        new_line();
        put_text("[TTG state]: [ATG state] [event,timer], [event,timer],...");
      },
      [] { put_text("state and timer information:       "); },
      [&states](position& p) { return p.item < states.size(); },
      [&states](const position& p) {
        const des_state& s = states[p.item];
        // A state without an origin shows -1 in the second column.
        put_format("%5ld  :  %5d  ", static_cast<long>(p.item), s.has_origin ? s.origin : -1);
        for (std::size_t k = 0; k < s.timers.size(); ++k) {
          // Three timers go on a line. The padding of 17 columns equals the width of the state and
          // origin before the first timer (5+2+1+2+5+2), so later lines align; seven timers take
          // lines of 3, 3 and 1.
          if (k > 0 && k % 3 == 0) {
            new_line();
            put_format("%-17s", "");
          }
          put_format("[%5d, %5d]  ", s.timers[k].event, s.timers[k].timer);
        }
        // The entry ends its own line, as a table with 0 entries per line has to.
        new_line();
      },
      next_item, 0, true, false};
}

table vocal_table(const state_array& states) {
  auto heading = [] { put_text("vocal states:       "); };
  const long n = static_cast<long>(states.size());
  // Each format is 15 columns wide: what the state number gains is taken from the blanks after the
  // bracket. Five entries fill 75 columns at any size.
  const char* format = n > wider_states ? "[%7ld,%4d] " : n > wide_states ? "[%6ld,%4d]  " : "[%5ld,%4d]   ";
  return table{
      'V', [] { return false; },
      [&states] {
        // One vocal state is enough to need the list, so the search stops at the first.
        for (const des_state& s : states)
          if (is_vocal(s)) return false;
        put_text("vocal states: none");
        return true;
      },
      [] { put_text("vocal states:      "); }, heading, seek_states(states, is_vocal),
      [&states, format](const position& p) {
        put_format(format, static_cast<long>(p.item), static_cast<int>(vocal_field(states[p.item])));
      },
      next_item, 5, false, false};
}

table bounds_table(const time_bound_list& bounds) {
  auto heading = [] { put_text("event time bounds:       "); };
  return table{
      'E', [] { return false; },
      [&bounds] {
        if (bounds.empty()) put_text("No assigned time bounds");
        return bounds.empty();
      },
      [] { put_text("event time bounds:      "); }, heading,
      [&bounds](position& p) { return p.item < bounds.size(); },
      [&bounds](const position& p) {
        const time_bound& b = bounds[p.item];
        // The largest bound stands for no upper limit and is shown as Inf, in the same width as a
        // number.
        if (b.upper == max_time_bound)
          put_format("event: %3ld    [%5ld, Inf]", static_cast<long>(b.event), static_cast<long>(b.lower));
        else
          put_format("event: %3ld    [%5ld,%4ld]", static_cast<long>(b.event), static_cast<long>(b.lower),
                     static_cast<long>(b.upper));
      },
      next_item, 1, true, false};
}

table transition_table(const state_array& states) {
  // The wide entry takes 23 columns instead of 19. Four narrow ones fill 76 columns, but four wide
  // ones would need 92, so the wide table has three to a line.
  const bool wide = static_cast<long>(states.size()) > wide_states;
  auto heading = [&states] {
    put_format("# transitions: %ld", count_transitions(states));
    new_line();
    new_line();
    put_text("transitions: ");
  };
  return table{
      'T', [] { return false; },
      [&states] {
        if (count_transitions(states) != 0) return false;
        put_text("transition table : empty");
        return true;
      },
      heading, heading,
      [&states](position& p) {
        // Steps over states with no transitions and out of a state whose list is used up. After
        // the second of two transitions of state 4 the position is (4,2), which becomes (5,0) if
        // state 5 has any.
        while (p.item < states.size() && p.entry >= states[p.item].trans.size()) {
          ++p.item;
          p.entry = 0;
        }
        return p.item < states.size();
      },
      [&states, wide](const position& p) {
        const des_tran& t = states[p.item].trans[p.entry];
        put_format(wide ? "[%7ld,%3d,%7ld]  " : "[%5ld,%3d,%5ld]  ", static_cast<long>(p.item),
                   static_cast<int>(t.event), static_cast<long>(t.target));
      },
      [](position& p) { ++p.entry; }, wide ? 3 : 4, true, true};
}

// The names EVENTS.TXT gives the automaton's labels: a page of its own after
// the transitions, so the pages before it stay as they are.
table names_table(const std::vector<std::pair<uint16_t, std::string>>& names) {
  auto heading = [] { put_text("event names:       "); };
  // No jump key leads to N: the page comes up after the transitions, and is left out when no label
  // has a name.
  return table{
      'N', [&names] { return names.empty(); }, [] { return false; }, heading, heading,
      [&names](position& p) { return p.item < names.size(); },
      [&names](const position& p) {
        // The label and blanks take 9 columns and the name is cut to 69, so a row ends at column
        // 78 and cannot wrap on the 80-column screen.
        const std::string shown = shown_text(names[p.item].second).substr(0, screen_cols - 11);
        put_format("%7d  %s", static_cast<int>(names[p.item].first), shown.c_str());
      },
      next_item, 1, true, true};
}

// The tables from the current letter to the end, over and over, until Esc.
void run_sequence(viewer& v, const std::vector<table>& tables) {
  write_header(v);
  // The first table follows the header just written. A finished round needs no new one either,
  // because a closing table writes the header when the user pages on.
  bool fresh = false;
  for (;;) {
    std::size_t start = 0;
    while (start < tables.size() && tables[start].letter != v.letter) ++start;
    outcome result = outcome::next;
    for (std::size_t i = start; i < tables.size() && result == outcome::next; ++i) {
      if (tables[i].skipped()) continue;
      result = run_table(v, tables[i], fresh);
      fresh = false;
    }
    if (result == outcome::exit) return;
    fresh = result == outcome::jump;
  }
}

void show_title(const char* kind) {
  clear_screen();
  put_text("SHOW");
  new_line();
  new_line();
  put_format("SHOW(%s)", kind);
  new_line();
  new_line();
}

template <class A>
bool show_dialog(const automaton_form<A>& form, show_request& request) {
  show_title(form.kind);
  return ask_operand(request.operand, form, std::string("Enter name of ") + form.kind + " ...  ");
}

// Loads the named file; a file holding control data is refused.
template <class A>
bool load_shown(const automaton_form<A>& form, const show_request& request, A& automaton) {
  if (!read_operand(request.operand, form, automaton)) return false;
  clear_screen();
  new_line();
  // The initial word read from the file tells control data from an automaton, so it is checked
  // before anything is shown. Localize, for one, writes its tick control data with -1 there.
  return !refuse_control_data(automaton.initial, "Use show DAT command.");
}

// --- Control data ---------------------------------------------------------------

// Short records (at most this many entries) share a line two by two.
constexpr std::size_t short_record = 6;
// A long record breaks its line after every this many entries.
constexpr std::size_t entries_per_line = 12;
constexpr int dat_last_row = 21;

void dat_intro(const std::string& name) {
  clear_screen();
  put_text(name);
  new_line();
  new_line();
  new_line();
  put_lines({"Control data are displayed as a list of supervisor states",
             "where disabling occurs, together with the events that must",
             "be disabled or forced there."});
  new_line();
}

enum class dat_key { forward, back, close, cancel };

// Enter has two meanings. Between pages it is a forward key; at the end no forward keys are given
// and Enter is claimed instead, which comes back as close. Esc is cancel in both cases.
dat_key dat_pager(bool end_mode, bool can_go_back) {
  bottom_prompt(end_mode ? "Press <Enter> to return to VORK Procedures  "
                         : "Press <Enter> or n to page table, p to page back or <ESC> to cancel  ");
  int key = 0;
  const page_move move = read_page_move(
      {end_mode ? "" : "\rnD", "pU", false}, true, can_go_back, key, [end_mode](int k) {
        return end_mode && k == key_enter ? page_move::claimed : page_move::ignored;
      });
  switch (move) {
    case page_move::forward: return dat_key::forward;
    case page_move::back: return dat_key::back;
    case page_move::end: return dat_key::cancel;
    default: return dat_key::close;
  }
}

bool show_dat_dialog(show_request& request) {
  show_title("DAT");
  return ask_operand(request.operand, dat_form, "Enter name of DAT ...  ");
}

void show_dat(const show_request& request) {
  const std::string& name = request.operand.name;
  tds control;
  if (!read_operand(request.operand, dat_form, control)) return;
  const state_array& records = control.states;
  dat_intro(name);
  if (count_transitions(records) == 0) {
    put_text("empty.");
    new_line();
    bottom_prompt("Press <Enter> to return to VORK Procedure  ");
    wait_for_enter();
    return;
  }
  page_stack<position> pages;
  position pos;
  for (;;) {
    // Having no page to go back to marks the first page, the only one with the name and the
    // verdict; paging back to it shows them again.
    if (!pages.can_go_back()) {
      put_format("%s is:", name.c_str());
      put_text(control_is_controllable(records) ? "  Controllable." : "  Uncontrollable.");
      new_line();
      new_line();
      put_text("control data: ");
      new_line();
    }
    // One page from `pos`; the line layout starts afresh on every page.
    bool previous_began_line = false;
    // previous_began_line and previous_count describe the record just drawn and decide whether the
    // next may share its line. They start afresh because a new page has no such record.
    std::size_t previous_count = 0;
    dat_key key = dat_key::cancel;
    bool turned = false;
    while (!turned) {
      // Passes records with nothing to show. A record interrupted by the pager keeps its entry
      // index, so the next page resumes inside it under the same state number.
      while (pos.item < records.size() && records[pos.item].trans.size() <= pos.entry) {
        ++pos.item;
        pos.entry = 0;
      }
      if (pos.item >= records.size()) {
        key = dat_pager(true, pages.can_go_back());
        turned = true;
        break;
      }
      const des_state& record = records[pos.item];
      const std::size_t count = record.trans.size();
      // The vocal field counts the forced events, which stand last in the record. With 5 entries
      // and a count of 2, the first 3 are disabled and the last 2 get an f. The minimum keeps a
      // larger count from wrapping the unsigned subtraction.
      const std::size_t disabled = count - std::min<std::size_t>(vocal_field(record), count);
      bool begins_line = false;
      if (pos.entry == 0 && previous_began_line && previous_count <= short_record && count <= short_record) {
        // An entry takes 5 columns, so each one short of six is padded with 5 blanks: after a
        // record of 4 entries, 10 blanks bring the second record to its fixed column.
        for (std::size_t k = previous_count; k < short_record; ++k) put_format("%5s", "");
      } else {
        new_line();
        if (cursor_row() > dat_last_row) {
          key = dat_pager(false, pages.can_go_back());
          turned = true;
          break;
        }
        put_format("%4s", "");
        // Only a record that starts here at its first entry can take a partner. The remainder of a
        // split record cannot, nor can the second of a pair, so a third record starts a new line.
        begins_line = pos.entry == 0;
      }
      put_format("%4ld:", static_cast<long>(pos.item));
      for (; pos.entry < count; ++pos.entry) {
        // The row is tested for each entry, because a break inside a long record may have passed
        // the last row. `pos` then names the entry that opens the next page.
        if (cursor_row() > dat_last_row) {
          key = dat_pager(false, pages.can_go_back());
          turned = true;
          break;
        }
        const int label = record.trans[pos.entry].event;
        put_format(pos.entry < disabled ? "%4d " : "%4df", label);
        // The test is on the index, so the first line takes entries 0 to 12 and later lines twelve
        // each. The last entry is excluded, or the record would end with an empty line. Nine
        // blanks bring the next line under the first entry.
        if (pos.entry > 0 && pos.entry % entries_per_line == 0 && pos.entry + 1 < count) {
          new_line();
          put_format("%9s", "");
        }
      }
      if (turned) break;
      previous_began_line = begins_line;
      previous_count = count;
      ++pos.item;
      pos.entry = 0;
    }
    if (key == dat_key::cancel) return;
    if (key == dat_key::close) {
      dat_intro(name);
      return;
    }
    if (key == dat_key::forward) {
      // `pos` is the first record or entry not drawn, which is where the next page begins.
      pages.forward(pos);
    } else {
      pos = pages.back();
    }
    dat_intro(name);
  }
}

// --- Text files -----------------------------------------------------------------

// Rows and columns of a page as the MAKEIT scan counts them.
constexpr int text_page_lines = 20;
constexpr int text_last_row = 22;

// Offsets of the pages after the first when every page holds 20 screen
// lines (a line ends at a line feed or after 80 characters other than
// carriage returns), read in one pass without keeping the file.
std::vector<std::size_t> scan_page_starts(std::FILE* file) {
  std::vector<std::size_t> starts{0};
  int lines = 0, column = 0;
  std::size_t offset = 0;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    ++offset;
    // Carriage returns count in the offset, which must match the file's bytes, but not in the
    // column.
    if (c == '\r') continue;
    // The column grows only for characters other than a line feed. A line of exactly 80 characters
    // ends at the 80th, and its line feed then ends a second, empty line.
    if (c == '\n' || ++column == screen_cols) {
      column = 0;
      if (++lines == text_page_lines) {
        lines = 0;
        // The offset already includes the character just read, so the new page starts on the byte
        // after it.
        starts.push_back(offset);
      }
    }
  }
  // A last page start at the very end would show an empty page.
  if (starts.size() > 1 && starts.back() >= offset) starts.pop_back();
  return starts;
}

bool same_name_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_key(static_cast<unsigned char>(a[i])) != upper_key(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

void text_viewer(const std::string& path, const std::string& name) {
  // A FIFO or a device under a text file's name would block or never end.
  std::FILE* file = open_regular_stream(path);
  if (file == nullptr) {
    file_message("Could not open file: %s\n", path.c_str());
    return_prompt();
    return;
  }
  struct stat info;
  char date[32] = "";
  long size = 0;
  // If the file's data cannot be read, the size stays 0 and the date empty, and the text is shown
  // all the same.
  if (fstat(fileno(file), &info) == 0) {
    size = static_cast<long>(info.st_size);
    std::tm when{};
    // The date in the header is that of the last access, not of the last change.
    const std::time_t accessed = info.st_atime;
    if (localtime_r(&accessed, &when) != nullptr) std::strftime(date, sizeof date, "%Y.%m.%d", &when);
  }
  std::vector<std::size_t> starts{0};
  // Only MAKEIT has its page starts computed in advance. For other files just the start of the
  // first page is known, and each later one comes from the end of the page drawn before it.
  if (same_name_ignoring_case(name, "MAKEIT")) starts = scan_page_starts(file);
  auto draw_page = [&](std::size_t first) {
    clear_screen();
    put_format("%s     ", name.c_str());
    put_format("%ld", size);
    // The percentage is that of the page's first byte: offset 500 in a file of 2000 bytes gives
    // 25. An empty file gives 0 without dividing.
    put_format(" (%3d%%)", size > 0 ? static_cast<int>(100.0 * static_cast<double>(first) / static_cast<double>(size)) : 0);
    put_format("%-35s DATE: %s", " ", date);
    new_line();
    new_line();
    // The scan or an earlier last page leaves the stream at its end, so its state is cleared
    // before moving to the page's offset.
    std::clearerr(file);
    std::fseek(file, static_cast<long>(first), SEEK_SET);
    std::size_t offset = first;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
      ++offset;
      if (c == '\n') new_line();
      else if (c != '\r' && c != 0xFF) put_char(static_cast<char>(c));
      if (cursor_row() >= text_last_row) {
        // Reads one byte ahead to learn whether another page follows. It is not counted in the
        // offset, and the next page seeks to its own start, so nothing is lost.
        const int after = std::fgetc(file);
        return page_end{offset, after != EOF};
      }
    }
    return page_end{offset, false};
  };
  page_through_from(starts, draw_page, " D=PgDn  U=PgUp  Esc (Exit Show)  ");
  std::fclose(file);
}

namespace {

bool show_txt_dialog(show_request& request) {
  show_title("TXT");
  return ask_operand(request.operand, ".TXT", "Enter name of TXT ...  ");
}

}  // namespace

void run_show_tds(const show_request& request) {
  tds automaton;
  if (!load_shown(tds_form, request, automaton)) return;
  // The viewer and the tables refer to the automaton and the names without copying them, so these
  // locals must stay unchanged until run_sequence returns.
  viewer v{true, request.operand.name, &automaton.states, automaton.initial, 'H'};
  const auto names = event_legend(automaton.states, automaton.forcible);
  // The order here is the order of display. The transition table must stay after the others, as
  // its pager guarantees a stop in each round even when the names are skipped.
  const std::vector<table> tables = {marker_table(automaton.states),
                                     forcible_table(automaton.forcible, "%7d  "),
                                     timer_table(automaton.states), vocal_table(automaton.states),
                                     transition_table(automaton.states), names_table(names)};
  run_sequence(v, tables);
}

void run_show_ads(const show_request& request) {
  ads automaton;
  if (!load_shown(ads_form, request, automaton)) return;
  viewer v{false, request.operand.name, &automaton.states, automaton.initial, 'H'};
  // An ADS marks forcible events in its bounds, so a list is collected for the table both forms
  // share. It is declared here because the table keeps a reference to it.
  event_list forcible;
  for (const time_bound& b : automaton.bounds)
    if (b.forcible != 0) forcible.push_back(b.event);
  // The legend gets every bounded label, forcible or not, in the place where a TDS passes its
  // forcible list.
  event_list bounded;
  for (const time_bound& b : automaton.bounds) bounded.push_back(b.event);
  const auto names = event_legend(automaton.states, bounded);
  const std::vector<table> tables = {marker_table(automaton.states), vocal_table(automaton.states),
                                     bounds_table(automaton.bounds),
                                     forcible_table(forcible, "%7d   "),
                                     transition_table(automaton.states), names_table(names)};
  run_sequence(v, tables);
}

void run_show_dat(const show_request& request) { show_dat(request); }

void run_show_txt(const show_request& request) {
  text_viewer(request.operand.path, request.operand.name);
}

void show_tds_procedure() {
  run_procedure<show_request>([](show_request& r) { return show_dialog(tds_form, r); },
                              run_show_tds);
}
void show_ads_procedure() {
  run_procedure<show_request>([](show_request& r) { return show_dialog(ads_form, r); },
                              run_show_ads);
}
// These two dialogs have a single fixed form and take the request alone, so they are passed
// directly, without a lambda.
void show_dat_procedure() { run_procedure<show_request>(show_dat_dialog, run_show_dat); }
void show_txt_procedure() { run_procedure<show_request>(show_txt_dialog, run_show_txt); }
