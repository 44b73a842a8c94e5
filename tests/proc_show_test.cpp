// Whole-procedure tests of Show: tables, paging and letters of the TDS and
// ADS views, the control-data listing and the text viewer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ops/timed_graph.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "store/model.h"
#include "tests/user_dir_fixture.h"

namespace {

struct ProcShowTest : user_dir_test {
  // Code 0 files a .TDS and code -1 files control data as a .DAT. A failed ASSERT returns from
  // this helper only; the test itself goes on.
  void put_tds(const std::string& name, const tds& automaton, int32_t code = 0) const {
    ASSERT_GT(write_tds(automaton, code, user_dir + name), 0);
  }
  void put_ads(const std::string& name, const ads& automaton) const {
    ASSERT_GT(write_ads(automaton, 0, user_dir + name), 0);
  }
  // The screen just before the last key was read, trailing rows and all.
  std::string last_screen() const {
    // Falls back to the current screen if none has been recorded.
    const auto& screens = memory_screens();
    return screens.empty() ? screen_text() : screens.back();
  }
  int screens_showing(const std::string& text) const {
    int count = 0;
    for (const std::string& screen : memory_screens()) count += screen.find(text) != std::string::npos;
    return count;
  }
};

// States 0 to n-1 in a line joined by label 1. The last state has no transition, so chain(200) has
// 199, and n = 0 or 1 gives none.
tds chain(int n, std::vector<int32_t> marked = {}) {
  tds t;
  std::vector<edge> edges;
  for (int i = 0; i + 1 < n; ++i) edges.push_back({i, 1, i + 1});
  t.states = make_states(n, edges, marked);
  return t;
}

// Without states each section has its own words for having nothing to list, while the timer
// section is left out altogether.
TEST_F(ProcShowTest, EmptyTdsShowsEveryEmptyForm) {
  put_tds("Z", tds{});
  run(show_tds_procedure, "Z\r\x1b");
  const std::string screen = last_screen();
  EXPECT_NE(screen.find("Z    # states: 0    state set: empty     initial state: none"), std::string::npos);
  for (const char* form : {"marker states: none", "forcible events: none", "vocal states: none",
                           "transition table : empty"})
    EXPECT_NE(screen.find(form), std::string::npos) << form;
  EXPECT_EQ(screen.find("State and timer"), std::string::npos);
  EXPECT_NE(screen.find(" V(ocal table)  T(ransition table)  Esc (Exit Show)"), std::string::npos);
}

// Markers are printed eight to a line. The 17 even states from 0 to 32 fill two lines and leave
// one for a third, which tests the wrap and the short last line. When every state is marked, as in
// A, the word all replaces the list.
TEST_F(ProcShowTest, MarkerLinesAndAllMarked) {
  std::vector<int32_t> seventeen;
  for (int i = 0; i < 17; ++i) seventeen.push_back(i * 2);
  put_tds("S", chain(40, seventeen));
  run(show_tds_procedure, "S\r\x1b");
  const std::string screen = last_screen();
  EXPECT_NE(screen.find("\n      0        2        4        6        8       10       12       14\n"
                        "     16       18       20       22       24       26       28       30\n"
                        "     32\n"),
            std::string::npos)
      << screen;
  put_tds("A", chain(3, {0, 1, 2}));
  run(show_tds_procedure, "A\r\x1b");
  EXPECT_NE(last_screen().find("marker states: all"), std::string::npos);
}

// Event 1 is bounded [1,2], so its timer starts at 2 and each tick lowers it: three timed states,
// all of activity state 0, with timers 2, 1 and 0. The event needs one tick first, so it leaves
// states 1 and 2 but not 0. At timer 0 the upper bound is reached and tick is no longer possible.
// This makes the four transitions, printed as source, label, target.
TEST_F(ProcShowTest, TimerTableOfATimedGraph) {
  ads a;
  a.states = make_states(1, {{0, 1, 0}}, {0});
  a.bounds = {{1, 1, 2, 1}};
  tds t;
  timed_graph(a, true, t);
  put_tds("T", t);
  run(show_tds_procedure, "T\r\x1b");
  const std::string screen = last_screen();
  EXPECT_NE(screen.find("State and timer information, in format\n"
                        "[TTG state]: [ATG state] [event,timer], [event,timer],...\n\n"
                        "    0  :      0  [    1,     2]\n"
                        "    1  :      0  [    1,     1]\n"
                        "    2  :      0  [    1,     0]\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("[    0,  0,    1]  [    1,  0,    2]  [    1,  1,    0]  [    2,  1,    0]"),
            std::string::npos)
      << screen;
}

// Only state 1 has a vocal output, so the vocal table holds the single entry [1, 12].
TEST_F(ProcShowTest, LettersJumpAndIWithoutTimersLeadsToVocal) {
  tds t = chain(3);
  set_vocal_field(t.states[1], 12);
  put_tds("V", t);
  // The whole sequence fits one screen and waits in the transition table's
  // end mode; I jumps to the vocal table on a fresh screen.
  run(show_tds_procedure, "V\ri\x1b");
  const std::string screen = last_screen();
  // The marker section belongs to the head of the listing. If it were still visible, the vocal
  // table would not have started a fresh screen.
  EXPECT_EQ(screen.find("marker states"), std::string::npos);
  EXPECT_NE(screen.find("vocal states:\n\n[    1,  12]"), std::string::npos) << screen;
}

TEST_F(ProcShowTest, TransitionTablePagesForwardAndBack) {
  put_tds("C", chain(200));
  // Page 1 holds the first transitions; D twice, U once: page 2 again.
  run(show_tds_procedure, "C\rDDU\x1b");
  const std::string screen = last_screen();
  EXPECT_NE(screen.find("# transitions: 199\n\ntransitions:"), std::string::npos) << screen;
  // A screen is recorded for each key read, so the last four are page 1 before D, page 2 before
  // the second D, page 3 before U and page 2 again before Esc. Counting from the end leaves out
  // the screens of the name prompt.
  const auto& screens = memory_screens();
  ASSERT_GE(screens.size(), 4u);
  const std::string page2 = screens[screens.size() - 3];
  EXPECT_EQ(screen, page2);
  // Without this check, keys that never turned the page would pass too, since the two screens
  // compared above would still be equal.
  EXPECT_EQ(screen.find("[    0,  1,    1]"), std::string::npos);
}

// An upper bound of 1000 is shown as Inf. The last field of a bound makes its label forcible, so 1
// is listed and 2 is not.
TEST_F(ProcShowTest, ActivityGraphShowsBoundsWithInf) {
  ads a;
  a.states = make_states(2, {{0, 1, 1}, {1, 2, 0}}, {0});
  a.bounds = {{1, 0, 1000, 1}, {2, 1, 3, 0}};
  put_ads("G", a);
  run(show_ads_procedure, "G\r\x1b");
  const std::string screen = last_screen();
  EXPECT_NE(screen.find("event time bounds:\n\nevent:   1    [    0, Inf]\nevent:   2    [    1,   3]"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("forcible events:\n\n      1"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" D=PgDn  U=PgUp  H(ead)  V(ocal table)  E(vent time bound)"), std::string::npos);
}

// In control data the record of a state holds the labels disabled there, and the target of each
// entry stays 0. States 0, 3 and 5 have empty records and get no line in the listing.
TEST_F(ProcShowTest, ControlDataRefusedBySeAndListedBySa) {
  tds control;
  control.initial = -1;
  control.states.resize(6);
  control.states[1].trans = {{0, 3}};
  control.states[2].trans = {{0, 1}, {0, 7}};
  control.states[4].trans = {{0, 0}, {0, 3}, {0, 5}};
  // A non-zero vocal field says that an event is forced at this state. It is printed as the f
  // after the last label, and it allows tick, label 0, to be disabled here while the data still
  // count as controllable.
  set_vocal_field(control.states[4], 1);
  put_tds("D", control, -1);
  // The same file under the TDS extension: refused by SE.
  std::filesystem::copy_file(user_dir + "D.DAT", user_dir + "D.TDS");
  // Only the extension differs from the .DAT, so the refusal has to come from the contents.
  run(show_tds_procedure, "D\r\r");
  EXPECT_TRUE(ever_shown("This is a DAT file.\nUse show DAT command."));
  run(show_dat_procedure, "D\r\r");
  const std::string screen = last_screen();
  // Two short records share a line, the second from column 39.
  const std::string shared = "       1:   3 " + std::string(25, ' ') + "   2:   1    7\n";
  // Checks the hand-made expected line itself: 14 characters of the first record and 25 blanks put
  // the second at column 39.
  ASSERT_EQ(shared.find("   2:"), 39u);
  EXPECT_NE(screen.find("D is:  Controllable.\n\ncontrol data:\n\n" + shared + "       4:   0    3    5f"),
            std::string::npos)
      << screen;
  // Tick disabled with nothing forced: uncontrollable.
  control.states[4].trans = {{0, 0}};
  // With the field back at 0 no forced event preempts tick, and the verdict turns. States 1 and 2
  // still disable 3, 1 and 7, which did not prevent a controllable verdict for D.
  set_vocal_field(control.states[4], 0);
  put_tds("U", control, -1);
  run(show_dat_procedure, "U\r\r");
  EXPECT_TRUE(ever_shown("U is:  Uncontrollable."));
}

TEST_F(ProcShowTest, ControlDataPagesWithNAndP) {
  tds control;
  control.initial = -1;
  control.states.resize(60);
  for (auto& record : control.states)
    for (uint16_t e = 1; e <= 13; e += 2) record.trans.push_back({0, e});  // 7 entries: a line each
  put_tds("P", control, -1);
  run(show_dat_procedure, "P\rnnp\x1b");
  // The last four screens are page 1, page 2, page 3 and, after p, page 2 again.
  const auto& screens = memory_screens();
  ASSERT_GE(screens.size(), 4u);
  const std::string& page2 = screens[screens.size() - 3];
  EXPECT_EQ(screens.back(), page2);
  // Page 3 must differ, which shows that the second n moved on and that p came back.
  EXPECT_NE(screens[screens.size() - 2], page2);
  // The verdict heads the first page only.
  EXPECT_EQ(page2.find("P is:"), std::string::npos);
  EXPECT_NE(page2.find("Press <Enter> or n to page table, p to page back or <ESC> to cancel"), std::string::npos);
  // The second page goes on with the state after the last one of the first.
  const std::string& page1 = screens[screens.size() - 4];
  // Finds the last record of page 1 and reads its state number between the line break and the
  // colon; stoi skips the padding blanks. If that state were 12, page 2 would need a row for 13,
  // so no record is lost at the page break.
  const std::size_t last = page1.rfind(":   1    3");
  ASSERT_NE(last, std::string::npos);
  const int state = std::stoi(page1.substr(page1.rfind('\n', last) + 1, last - page1.rfind('\n', last) - 1));
  EXPECT_NE(page2.find(std::to_string(state + 1) + ":   1    3    5    7    9   11   13"), std::string::npos)
      << page1 << page2;
}

// Records exist for three states but disable nothing, which counts as empty; the procedure still
// ends at its return prompt.
TEST_F(ProcShowTest, EmptyControlData) {
  tds control;
  control.initial = -1;
  control.states.resize(3);
  put_tds("E", control, -1);
  run(show_dat_procedure, "E\r\r");
  EXPECT_TRUE(ever_shown("empty."));
  EXPECT_TRUE(ever_shown("Press <Enter> to return to VORK Procedure"));
}

// Both files hold the same text, so only the name decides the opening page: MAKEIT opens at its
// end, NOTES at its start.
TEST_F(ProcShowTest, TextViewerOpensMakeitAtItsLastPage) {
  std::string log;
  // Each record takes two lines, its own and a blank one, so the text is 200 lines long.
  for (int i = 0; i < 100; ++i) {
    log += 'R';  // appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "R" + string
    log += std::to_string(i) + " = Trim(X)  (1,0)\n\n";
  }
  write_text("MAKEIT.TXT", log);
  write_text("NOTES.TXT", log);
  run(show_txt_procedure, "MAKEIT\rU\x1b");
  const auto& screens = memory_screens();
  ASSERT_GE(screens.size(), 2u);
  // The screen before U is the opening page; the one after it, recorded before Esc, is the last.
  const std::string last_page = screens[screens.size() - 2];
  EXPECT_NE(last_page.find("R99 = Trim(X)"), std::string::npos) << last_page;
  EXPECT_NE(last_page.find("MAKEIT     "), std::string::npos);
  EXPECT_NE(last_page.find(" D=PgDn  U=PgUp  Esc (Exit Show)"), std::string::npos);
  EXPECT_NE(screens.back().find("R89 = Trim(X)"), std::string::npos) << screens.back();
  run(show_txt_procedure, "NOTES\rD\x1b");
  // The status line gives the size of the text in bytes and the position, 0% at the start.
  EXPECT_TRUE(ever_shown("NOTES     " + std::to_string(log.size()) + " (  0%)"));
  // R10 starts 20 lines below the top, and one D brings it into view.
  EXPECT_NE(last_screen().find("R10 = Trim(X)"), std::string::npos) << last_screen();
}

}  // namespace
