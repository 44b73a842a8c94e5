// Text and PostScript listings of automata and control data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/listing.h"
#include "output/postscript.h"
#include "tests/output_util.h"
#include "tests/test_util.h"

namespace {

// Handed to the PostScript writers so their output does not depend on the clock; the text writers
// take no time. No test compares the date's characters, only how many there are.
const std::time_t when = 1797256686;  // a fixed date for the header

// Overloaded on the automaton type, so a test that switches from tds to ads keeps the same call.
std::string text_of(const std::string& name, const tds& a) {
  return written_by([&](std::FILE* f) { return write_text_listing(f, name, a); });
}
std::string text_of(const std::string& name, const ads& a) {
  return written_by([&](std::FILE* f) { return write_text_listing(f, name, a); });
}
std::string dat_text_of(const std::string& name, const tds& a) {
  return written_by([&](std::FILE* f) { return write_dat_text_listing(f, name, a); });
}

// A whole PostScript listing, checked by ghostscript.
template <class A>
std::string ps_of(const std::string& name, const A& a) {
  // The ghostscript check is an EXPECT, so a rejected listing is recorded as a failure and the
  // text still reaches the caller's own comparisons.
  std::string ps = written_by([&](std::FILE* f) { return write_ps_listing(f, name, a, when); });
  EXPECT_TRUE(ghostscript_accepts(ps));
  return ps;
}
std::string dat_ps_of(const std::string& name, const tds& a) {
  std::string ps = written_by([&](std::FILE* f) { return write_dat_ps_listing(f, name, a, when); });
  EXPECT_TRUE(ghostscript_accepts(ps));
  return ps;
}

// These two strings frame the body: the opening of the first page, and the close of the last page
// together with the end of the document.
const std::string page_start = "/sheet 1 def\n\n\n\nstartpage\n";
const std::string trailer = "endpage\n\n%%Trailer\ncleanup\ndocsave restore end\n";

// The body of a listing: from the first startpage to the trailer.
std::string ps_body(const std::string& ps) {
  // Searching forward for the start and backward for the end keeps every endpage and startpage
  // between pages inside the body, which the page break test counts. The trailer must also be the
  // very last text of the listing.
  std::size_t start = ps.find(page_start);
  std::size_t end = ps.rfind(trailer);
  EXPECT_NE(start, std::string::npos);
  EXPECT_EQ(end + trailer.size(), ps.size());
  start += page_start.size();
  return ps.substr(start, end - start);
}

// Each line must end in a newline: "a\n\nb\n" gives "a", "" and "b", with no empty element for the
// final newline. Text after the last newline would be dropped.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

std::string blanks(int n) { return std::string(n, ' '); }

// Marks states 0 to marked - 1 out of n. Or-ing the flag in leaves the other bits of the status as
// they were.
tds marked_in_a_row(int32_t n, int32_t marked) {
  tds a;
  a.states.resize(n);
  for (int32_t s = 0; s < marked; ++s) a.states[s].status |= marked_flag;
  return a;
}

}  // namespace

TEST(TextListing, EmptyAutomatonHasEmptySetsInBothForms) {
  tds none;
  EXPECT_EQ(text_of("Z", none),
            "Z    # states: 0    state set: empty     initial state: none\n\n"
            "marker states: none\n\n"
            "\nvocal states: none\n\n"
            "\nforcible events: none\n\n"
            "transition table : empty\n");
  EXPECT_FALSE(has_timer_section(none));
  // The same lines as the text form: each text line becomes a string followed by N, and each blank
  // line becomes a lone n.
  EXPECT_EQ(ps_body(ps_of("Z", none)),
            "(Z    # states: 0    state set: empty     initial state: none)N\nn\n"
            "(marker states: none) N\nn\n"
            "n\n(vocal states: none)N\nn\n"
            "n\n(forcible events: none)N\nn\n"
            "(transition table : empty)N\n");
}

TEST(TextListing, EverySectionOfASmallTds) {
  // Triples are source, label, target. State 0 is given label 1 before label 0, yet the listing
  // shows [0, 0, 2] first, because transitions are kept in label order. The last two arguments are
  // the marker states and the forcible labels.
  tds a = make_tds(3, {{0, 1, 1}, {0, 0, 2}, {1, 2, 0}, {2, 0, 0}}, {0}, {1});
  set_vocal_field(a.states[1], 12);
  EXPECT_EQ(text_of("T", a),
            "T    # states: 3    state set: 0 ... 2    initial state: 0\n\n"
            "\nmarker states:           0   \n"
            "\nvocal states:       \n[    1,  12]   \n"
            "\nforcible events:           1   \n"
            "\n# transitions: 4\n\ntransitions: \n\n"
            "[    0,  0,    2]  [    0,  1,    1]  [    1,  2,    0]  [    2,  0,    0]  \n\n");
  EXPECT_EQ(ps_body(ps_of("T", a)),
            "(T    # states: 3    state set: 0 ... 2    initial state: 0)N\nn\n"
            "(marker states:             0 )N\n"
            "n\n(vocal states:       )N\n([    1,  12]   )N\n"
            "n\n(forcible events:           1   )N\n"
            "n\n(# transitions: 4)N\nn\n(transitions: )N\nn\n"
            "([    0,  0,    2]  [    0,  1,    1]  [    1,  2,    0]  [    2,  0,    0]  )N\n"
            "n\nn\n");
}

TEST(TextListing, SevenMarkerStatesLeaveAnEmptyContinuation) {
  // Seven entries of eight characters fill a marker row exactly. Unlike the timer lines, the row
  // is broken even though nothing follows, which leaves a line of blanks: 20 in the text form, 21
  // in PostScript.
  tds a = marked_in_a_row(8, 7);
  std::string row;
  for (int s = 0; s < 7; ++s) row += "    " + std::to_string(s) + "   ";
  EXPECT_NE(text_of("M", a).find("\nmarker states:       " + row + "\n\n" + blanks(20) + "\n"),
            std::string::npos);
  // PostScript entries are also eight characters wide, but the number stands two columns further
  // right than in the text form.
  std::string ps_row;
  for (int s = 0; s < 7; ++s) ps_row += "      " + std::to_string(s) + " ";
  EXPECT_NE(ps_body(ps_of("M", a))
                .find("(marker states:       " + ps_row + ")N\n(" + blanks(21) + ")N\n"),
            std::string::npos);
}

TEST(TextListing, TimerSectionOnlyForTimedGraphs) {
  tds a = make_tds(2, {{0, 1, 1}});
  EXPECT_EQ(text_of("C", a).find("timer"), std::string::npos);
  a.states[0].has_timers = true;
  a.states[0].origin = 7;
  // Five timers are one more than the first line holds, so the fifth goes to a line of its own.
  // State 1 has the flag but no timers, and still prints its origin.
  for (uint16_t e = 1; e <= 5; ++e) a.states[0].timers.push_back({e, 2});
  a.states[1].has_timers = true;
  a.states[1].origin = 8;
  ASSERT_TRUE(has_timer_section(a));
  std::string timers;
  for (int e = 1; e <= 4; ++e) timers += "[    " + std::to_string(e) + ",     2]  ";
  EXPECT_NE(text_of("C", a).find("\nstate and timer information:       \n"
                                 "    0  :      7  " + timers + "\n\n[    5,     2]  \n\n"
                                 "    1  :      8  \n\n\n\n# transitions: 1"),
            std::string::npos);
  // The PostScript form leaves the timers out even when has_timer_section is true.
  EXPECT_EQ(ps_of("C", a).find("timer"), std::string::npos);
}

// A timer line breaks after the fourth, ninth, ... timer only when more
// follow: exactly 4 and exactly 9 timers end without an empty continuation.
TEST(TextListing, TimerLinesBreakOnlyWhenMoreFollow) {
  tds a = make_tds(2, {{0, 1, 1}});
  for (uint16_t e = 1; e <= 4; ++e) a.states[0].timers.push_back({e, 3});
  for (uint16_t e = 1; e <= 9; ++e) a.states[1].timers.push_back({e, 3});
  // The section depends on this flag. The origins are not set and print as 0.
  a.states[0].has_timers = a.states[1].has_timers = true;
  auto timers = [](int from, int to) {
    std::string text;
    for (int e = from; e <= to; ++e) text += "[    " + std::to_string(e) + ",     3]  ";
    return text;
  };
  EXPECT_NE(text_of("C", a).find("\nstate and timer information:       \n"
                                 "    0  :      0  " + timers(1, 4) + "\n\n"
                                 "    1  :      0  " + timers(1, 4) + "\n\n" + timers(5, 9) +
                                 "\n\n\n\n# transitions: 1"),
            std::string::npos);
}

TEST(TextListing, AdsWithAnOddNumberOfTimeBounds) {
  ads a;
  a.states = make_states(2, {{0, 1, 1}, {1, 2, 0}, {1, 3, 0}});
  // Fields are label, lower bound, upper bound and forcible flag. An upper bound of 1000 prints as
  // Inf, and the forcible events line is drawn from the flag, so it shows label 1 alone. Two
  // bounds go on a line, which leaves the third by itself.
  a.bounds = {{1, 0, 1000, 1}, {2, 3, 5, 0}, {3, 1, 2, 0}};
  EXPECT_NE(text_of("A", a).find("\nforcible events:           1   \n"
                                 "\nevent timebounds:       \n"
                                 "event:   1    [    0, Inf]    event:   2    [    3,   5]    \n\n"
                                 "event:   3    [    1,   2]    \n"
                                 "\n# transitions: 3\n"),
            std::string::npos);
  // The heading is worded differently here: "event time bounds" against "event timebounds" in the
  // text form.
  EXPECT_NE(ps_body(ps_of("A", a))
                .find("n\n(forcible events:           1   )N\n"
                      "n\n(event time bounds:      )N\n"
                      "(event:   1    [    0, Inf]    event:   2    [    3,   5]    )N\n"
                      "(event:   3    [    1,   2]    )N\n"
                      "n\n(# transitions: 3)N\n"),
            std::string::npos);
  a.bounds.pop_back();  // an even count closes its last line with ")N" and adds "n"
  EXPECT_NE(ps_body(ps_of("A", a)).find("[    3,   5]    )N\nn\nn\n(# transitions"),
            std::string::npos);
}

TEST(TextListing, VocalEntriesWidenWithTheStateCount) {
  struct {
    // The width follows the state count, not the number printed: with 100000 states, 99999 already
    // gets six columns. Trailing blanks shrink from three to one as the number widens, so each
    // entry stays 15 characters long.
    int32_t n;
    std::string entry;
  } cases[] = {{99999, "[99998,  12]   "}, {100000, "[ 99999,  12]  "}, {1000000, "[ 999999,  12] "}};
  for (const auto& c : cases) {
    tds a;
    a.states.resize(c.n);
    set_vocal_field(a.states[c.n - 1], 12);
    // Calls the writer directly rather than through ps_of, so ghostscript is not run on these
    // large listings.
    std::string body = ps_body(
        written_by([&](std::FILE* f) { return write_ps_listing(f, "V", a, when); }));
    EXPECT_NE(body.find("(vocal states:       )N\n(" + c.entry + ")N\n"), std::string::npos)
        << c.n;
  }
}

TEST(PostScriptListing, PageBreakAfterSixtySixBodyLines) {
  // Head 2, markers 2, vocal 3, forcible 3, transition heading 5, and after
  // full rows "n" twice: 17 lines besides the transition rows of four.
  struct {
    int rows;
    int breaks;
  } cases[] = {{49, 0}, {50, 1}, {115, 1}, {116, 2}};
  // A page breaks only when another line follows a full one. 49 rows make 17 + 49 = 66 lines and
  // fit one page, while 50 make 67 and need a break. Likewise 115 rows make 132 lines, exactly two
  // pages, and 116 start a third.
  for (const auto& c : cases) {
    tds a;
    a.states.resize(1);
    // Distinct labels on self-loops of state 0 give exactly four transitions per row, so every row
    // is full.
    for (int e = 1; e <= 4 * c.rows; ++e) insert_tran(a.states[0].trans, e, 0);
    // ps_body has removed the first startpage and the last endpage, so each endpage left in these
    // lines is a break between two pages.
    const std::vector<std::string> lines = lines_of(ps_body(ps_of("P", a)));
    int body_lines = 0, breaks = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == "endpage") {
        ++breaks;
        // Holds at every break, so each page before the last is exactly full.
        EXPECT_EQ(body_lines, 66 * breaks) << c.rows;
        // Guards the read of the following line.
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i + 1], "startpage");
      } else if (lines[i] != "startpage") {
        ++body_lines;
      }
    }
    // A break adds no body line of its own.
    EXPECT_EQ(body_lines, 17 + c.rows);
    EXPECT_EQ(breaks, c.breaks) << c.rows;
  }
}

TEST(PostScriptListing, NamesAreEscapedInEveryString) {
  tds a = make_tds(1, {});
  // The parentheses do not balance: unescaped, they would end the string early and leave showpage
  // to run as an operator.
  const std::string name = "A(B)\\C)) showpage (";
  std::string ps = ps_of(name, a);
  EXPECT_NE(ps.find("(A\\(B\\)\\\\C\\)\\) showpage \\() newfile\n"), std::string::npos);
  EXPECT_NE(ps.find("(A\\(B\\)\\\\C\\)\\) showpage \\(    # states: 1"), std::string::npos);
  // The result is dropped because the ghostscript check inside dat_ps_of is the test here.
  dat_ps_of(name, a);
}

TEST(PostScriptListing, PrologCarriesParametersAndProcedures) {
  std::string ps = ps_of("X", tds{});
  // Searching backward from position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(ps.rfind("%! Generated by the VORK 1.0 Program.\n\n", 0), 0u);
  for (const char* part :
       {"/landscape false def", "/sheetheight 11 def", "/sheetwidth 8.5 def", "/page_margin 1.2 def",
        "/bind_margin 0.3 def", "/col_margin 0.2 def", "/headersize 0.22 def",
        "/bodyfontwidth 7.10234 def", "/bodyfontheight 7.98953 def", "/columns 80 def",
        "/lines 66 def", "/startdoc", "/newfile", "/startpage", "/endpage", "/cleanup", "/N ",
        "/n ", "/printheader", "/printborder", "/printpage", "/sheetnumber", "/Normal", "/Bold",
        "/Italic", "/BoldItalic", "/BU ", "Helvetica-Bold", "/Courier ",
        "%%EndProlog\n/docsave save def\nstartdoc\ncleanup\n(X) newfile\n"})
    EXPECT_NE(ps.find(part), std::string::npos) << part;
  // The date in the 24 characters of the C time text.
  std::size_t at = ps.find("/date (");
  ASSERT_NE(at, std::string::npos);
  // Skips the 7 characters of "/date (" and the 24 of the date, after which the string must close.
  EXPECT_EQ(ps.substr(at + 7 + 24, 6), ") def\n");
}

// Control data: state 0 disables tick and forces 3; 2 and 5, 6 are short
// and share lines; 4 (seven entries) and 7 (fourteen) stand alone.
TEST(DatListing, RecordsShareLinesOnlyWhenBothAreShort) {
  tds control;
  // Control data carry -1 here in place of an initial state.
  control.initial = -1;
  control.states.resize(8);
  // Appends the labels in the order given, all with target 0. Disabled labels come first, and the
  // vocal field counts the forced ones at the end: {0, 3} with forced = 1 disables 0 and forces 3.
  // States 1 and 3 get no entries and so no record.
  auto entries = [&](int s, std::vector<uint16_t> events, unsigned forced = 0) {
    for (uint16_t e : events) control.states[s].trans.push_back({0, e});
    set_vocal_field(control.states[s], forced);
  };
  entries(0, {0, 3}, 1);
  entries(2, {5});
  entries(4, {1, 3, 5, 7, 9, 11, 13});
  entries(5, {2});
  entries(6, {4});
  entries(7, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27});
  const std::string seven = "   1    3    5    7    9   11   13 ";
  // A line holds thirteen entries, so the fourteenth of state 7 moves to a line indented by 9, the
  // width of the state prefix.
  const std::string thirteen = seven + "  15   17   19   21   23   25 ";
  const std::vector<std::string> text_lines = {
      "    0   :   0    3f" + blanks(25) + "2   :   5 ",
      "    4   :" + seven,
      "    5   :   2 " + blanks(30) + "6   :   4 ",
      "    7   :" + thirteen,
      blanks(9) + "  27 "};
  // Checks the hand-counted blanks: a prefix of 9, two entries of 5 and 25 blanks put the second
  // record at column 44.
  ASSERT_EQ(text_lines[0].find("2   :"), 44u);
  std::string expected =
      "D\n\n\nControl data are displayed as a list of supervisor states\n"
      "where disabling occurs, together with the events that must\n"
      "be disabled there. If TICK is disabled f signifies the events\n"
      "which are forced.\n\ncontrol data:\n\n";
  for (const std::string& line : text_lines) expected += "\n" + line;
  EXPECT_EQ(dat_text_of("D", control), expected + "\n\n");

  // The PostScript introduction stops before the sentence about TICK and f.
  std::string body = "(D)N\nn\nn\n(Control data are displayed as a list of supervisor states)N\n"
                     "(where disabling occurs, together with the events that must)N\n"
                     "(be disabled there.)N\nn\n(control data:)N\nn\n";
  for (std::string line : text_lines) {
    // Forced labels are not marked in PostScript; a blank takes the place of the f, so the columns
    // stay aligned.
    if (std::size_t f = line.find('f'); f != std::string::npos) line[f] = ' ';
    body += "(" + line + ")N\n";
  }
  EXPECT_EQ(ps_body(dat_ps_of("D", control)), body + "n\n");
}

TEST(DatListing, EmptyControlData) {
  tds control;
  control.initial = -1;
  // Three states without entries: "empty." means that nothing is disabled, not that there are no
  // states.
  control.states.resize(3);
  EXPECT_NE(dat_text_of("E", control).find("control data:\nempty.\n"), std::string::npos);
  EXPECT_EQ(dat_text_of("E", control).back(), '\n');
  EXPECT_NE(ps_body(dat_ps_of("E", control)).find("(control data:)N\n(empty.)N\nn\n"),
            std::string::npos);
}
