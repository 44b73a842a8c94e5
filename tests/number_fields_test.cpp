// Numbers typed into the entries of Create and the event lists: what each
// field shows, what the hint row says when a key or a number is refused, and
// what the entry takes. A list typed on one line is read as meant.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/console.h"
#include "shell/list_entry.h"
#include "tests/user_dir_fixture.h"

namespace {

// Selects both the entry that run_entry starts and the text form of its result. Each ads_ value
// runs the same entry function as its plain partner and differs only in one argument, which
// decides whether label 0 is accepted.
enum class entry { labels, ads_labels, transitions, ads_transitions, markers, outputs, bounds };

// One typed session. The keys run through the entry once, then the screen row, the hint row and
// the result are each compared, so a refused key must show its note and also leave the result
// untouched.
struct field_case {
  const char* rule;
  entry kind;
  std::string keys;
  std::string shown;  // a row of the screen once the keys are read
  std::string hint;   // the hint row then
  std::string used;   // what the entry took
};

// The hint row with no refusal pending. A case that expects this bare text after an earlier
// refusal, such as "1l" followed by Enter, checks that the note has gone again.
const std::string hint = "Press <ESC> to cancel";
std::string noted(const std::string& note) { return hint + "   " + note; }

// A screen row with each text starting at its column.
std::string at(const std::vector<std::pair<int, std::string>>& texts) {
  std::string row;
  for (const auto& [column, text] : texts) {
    // Pads with blanks up to the column: "11" at 0 and "13" at 10 give "11", eight blanks, "13".
    // Columns must ascend and each text must end before the next column, because resize would also
    // cut a longer row.
    row.resize(static_cast<std::size_t>(column), ' ');
    row += text;
  }
  return row;
}

// Puts commas only between values: 5 and 7 give "5,7", and an empty list gives "", which is how a
// case states that nothing was taken.
std::string joined(const std::vector<long>& values) {
  std::string text;
  for (long v : values) {
    if (!text.empty()) text += ',';
    text += std::to_string(v);
  }
  return text;
}

// The highest state is therefore 12. The state notes, the refused target 13 and the list expected
// for "*" all spell this out and must change along with it.
constexpr int32_t state_count = 13;

// Runs the entry on `keys` until it ends or the keys run out; gives what it took.
std::string run_entry(entry kind, const std::string& keys) {
  start_memory_console(keys);
  clear_screen();
  event_list labels;
  state_array states(state_count);
  time_bound_list bounds;
  std::vector<long> used;
  // Running out of keys is a normal end here: a case that stops at a refused field leaves the
  // entry waiting for input, and the console throws. The lists are declared outside the try so
  // that whatever was stored before then can still be read.
  try {
    switch (kind) {
      case entry::labels:
      case entry::ads_labels: {
        list_fields fields = first_field(create_list_layout);
        // The last argument is true for the form that takes labels from 0 and false for the ADS
        // form, which starts at 1.
        enter_labels(labels, fields, [] {}, kind == entry::labels);
        break;
      }
      case entry::transitions:
        transition_entry(states, transition_labels::with_tick, "G");
        break;
      case entry::ads_transitions:
        transition_entry(states, transition_labels::without_tick, "G");
        break;
      case entry::markers:
        marker_entry(states, "G");
        break;
      case entry::outputs:
        vocal_entry(states, "G");
        break;
      case entry::bounds:
        // The labels are fixed, so the keys of a bounds case answer for label 2 first and then for
        // label 3.
        time_bound_entry({2, 3}, bounds);
        break;
    }
  } catch (const console_end_of_input&) {
  }
  std::string text;
  switch (kind) {
    case entry::labels:
    case entry::ads_labels:
      return joined(std::vector<long>(labels.begin(), labels.end()));
    case entry::transitions:
    case entry::ads_transitions:
      // Transitions come out by source state, each followed by a blank, so the expected text ends
      // in one too: "0-1>2 ".
      for (int32_t s = 0; s < state_count; ++s)
        for (const des_tran& t : states[s].trans)
          text += std::to_string(s) + "-" + std::to_string(t.event) + ">" +
                  std::to_string(t.target) + " ";
      return text;
    case entry::markers:
      for (int32_t s = 0; s < state_count; ++s)
        if (is_marked(states[s])) used.push_back(s);
      return joined(used);
    case entry::outputs:
      for (int32_t s = 0; s < state_count; ++s)
        if (is_vocal(states[s])) text += std::to_string(s) + ":" + std::to_string(vocal_field(states[s]));
      return text;
    case entry::bounds:
      for (const time_bound& b : bounds)
        text.append(1, '[').append(joined({b.event, b.lower, b.upper})).append(1, ']');
      return text;
  }
  return text;
}

// Looks for the whole row anywhere on the screen, so a case need not know which line the entry has
// reached. The match is exact: extra text on the row makes it fail.
bool row_shown(const std::string& row) {
  for (int r = 0; r < screen_rows; ++r)
    if (screen_row(r) == row) return true;
  return false;
}

// Where Create's rows put their fields.
std::string transition_row(const std::string& source, const std::string& label,
                           const std::string& target) {
  return at({{0, "Source State:  " + source}, {25, "Event Label:  " + label},
             {50, "Target State:  " + target}});
}
std::string bound_row(int label, const std::string& lower, const std::string& upper) {
  char head[16];
  // The label is padded to four places, so 2 gives "Event    2  ", twelve characters that fit the
  // buffer with their terminator.
  std::snprintf(head, sizeof head, "Event %4d  ", label);
  return at({{0, head + std::string("Lower Time Bound:  ") + lower},
             {50, "Upper Time Bound:  " + upper}});
}

TEST(NumberFields, KeysShownAndUsed) {
  const std::string tds_labels = "Event labels are 0 to 999.";
  const std::string ads_labels = "Event labels are 1 to 999.";
  const std::string states = "States are 0 to 12.";
  // Accepted lists end with -1 and a separator, so the entry returns by itself, while most
  // refusals stop with the field still open. In the corrected target, Enter on 13 is refused,
  // backspace leaves 1, the 2 makes 12, and the next Enter stores 0-1>12.
  const field_case cases[] = {
      // Event lists.
      {"a list on one line, blanks between", entry::labels, "11 13 14 -1 ",
       at({{0, "11"}, {10, "13"}, {20, "14"}, {30, "-1"}}), hint, "11,13,14"},
      {"commas, and blanks before a number pass over", entry::labels, "11, 13,14 ,  -1\r",
       at({{0, "11"}, {10, "13"}, {20, "14"}, {30, "-1"}}), hint, "11,13,14"},
      {"a letter is refused and said so", entry::labels, "1l", "1", noted(tds_labels), ""},
      {"Enter takes what the field shows; the hint comes back", entry::labels, "1l\r-1\r",
       at({{0, "1"}, {10, "-1"}}), hint, "1"},
      {"a fourth digit is refused and said so", entry::labels, "1000", "100", noted(tds_labels),
       ""},
      {"a lone - is refused", entry::labels, "- ", "-", noted(tds_labels), ""},
      {"the ADS form refuses 0", entry::ads_labels, "0 ", "0", noted(ads_labels), ""},
      {"the ADS form on one line", entry::ads_labels, "5,7,-1,", at({{0, "5"}, {10, "7"}, {20, "-1"}}),
       hint, "5,7"},
      // Labels and states of transitions.
      {"a transition on one line", entry::transitions, "0 1 2 -1 ", transition_row("0", "1", "2"),
       hint, "0-1>2 "},
      {"a source past the field's width keeps its digits and says why", entry::transitions,
       "12345678", "Source State:  12", noted(states), ""},
      {"a target beyond the states is refused", entry::transitions, "0 1 13\r",
       transition_row("0", "1", "13"), noted(states), ""},
      {"a corrected target is the one used", entry::transitions, "0 1 13\r\b2\r-1\r",
       transition_row("0", "1", "12"), hint, "0-1>12 "},
      {"label 1000 cannot be typed", entry::transitions, "0 1000",
       at({{0, "Source State:  0"}, {25, "Event Label:  100"}}), noted(tds_labels), ""},
      {"tick in an ADS is refused", entry::ads_transitions, "0 0 ",
       at({{0, "Source State:  0"}, {25, "Event Label:  0"}}), noted(ads_labels), ""},
      // Marker states.
      {"markers on one line", entry::markers, "0 5 12 -1,",
       at({{0, "0"}, {10, "5"}, {20, "12"}, {30, "-1"}}), hint, "0,5,12"},
      {"* after a digit is refused at Enter", entry::markers, "1*\r", "1*",
       noted("States are 0 to 12, or * for all."), ""},
      {"* and a blank mark all", entry::markers, "* ", "*", hint, "0,1,2,3,4,5,6,7,8,9,10,11,12"},
      // Time bounds of labels 2 and 3 (3 controllable: no upper bound asked).
      {"bounds on one line", entry::bounds, "5 7 1 ", bound_row(2, "5", "7"), hint,
       "[2,5,7][3,1,1000]"},
      {"an upper bound below the lower is refused", entry::bounds, "5 4\r",
       bound_row(2, "5", "4"), noted("Upper time bounds are 5 to 1000."), ""},
      {"an upper bound above 1000 is refused", entry::bounds, " ,5 1001\r",
       bound_row(2, "5", "1001"), noted("Upper time bounds are 5 to 1000."), ""},
      {"- is refused in a bound", entry::bounds, "-", "Event    2  Lower Time Bound:",
       noted("Lower time bounds are 0 to 1000."), ""},
      {"Enter on empty bounds gives the defaults", entry::bounds, "\r\r\r",
       bound_row(2, "0", "1000"), hint, "[2,0,1000][3,0,1000]"},
      // Vocal outputs.
      {"an output on one line", entry::outputs, "3 20 -1 ", at({{0, "State:  3"}, {20, "Output:  20"}}),
       hint, "3:20"},
      {"an output below 10 is refused", entry::outputs, "3 5\r",
       at({{0, "State:  3"}, {20, "Output:  5"}}), noted("Vocal outputs are 10 to 99."), ""},
      {"a third digit of an output is refused", entry::outputs, "3 100",
       at({{0, "State:  3"}, {20, "Output:  10"}}), noted("Vocal outputs are 10 to 99."), ""},
  };
  for (const field_case& c : cases) {
    // The run state is shared by all cases, so a cancel flag left by one would carry over into the
    // next.
    current_run().cancelled = 0;
    // Must come before the two checks below, which read the screen this call leaves behind.
    EXPECT_EQ(run_entry(c.kind, c.keys), c.used) << c.rule;
    EXPECT_TRUE(row_shown(c.shown)) << c.rule << "\n" << screen_text();
    EXPECT_EQ(screen_row(23), c.hint) << c.rule;
  }
  // Leaves the flag clear for tests that run later in the same process.
  current_run().cancelled = 0;
}

}  // namespace
