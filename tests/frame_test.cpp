// Tests of the procedure frame: nondeterminism listing, long records, refusals.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/checks.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "tests/user_dir_fixture.h"

namespace {

struct FrameTest : user_dir_test {};

// Temporary record files of this process left in the user directory.
std::vector<std::string> record_temporaries() {
  std::vector<std::string> found;
  // Searching backwards from position 0 can only match at the start of the name, so this is a
  // prefix test.
  for (const std::string& name : dir_names(user_dir_path))
    if (name.rfind("tmp.$$$", 0) == 0) found.push_back(name);
  return found;
}

// Indexes states by each entry's from without a check, so count must be greater than every source
// state in trans.
state_array with_transitions(int32_t count, const std::vector<triple_entry>& trans) {
  state_array states(count);
  for (const triple_entry& t : trans) insert_tran(states[t.from].trans, t.event, t.to);
  return states;
}

TEST_F(FrameTest, NondeterministicTransitionsStartANewLineWhenTheEventChanges) {
  // State 0 has one transition on event 1 and must stay out of the listing. States 3 and 4 each
  // send one event to two targets, which makes them nondeterministic.
  state_array states = with_transitions(10, {{0, 1, 3}, {3, 5, 7}, {3, 5, 9}, {4, 2, 1}, {4, 2, 4}});
  start_memory_console("y");
  int flag = 0;
  check_nondeterminism(flag, states, "G", false);
  const std::string screen = screen_text();
  // Finding nondeterminism only warns; the flag that cancels the caller is set by Esc, as the next
  // test shows.
  EXPECT_EQ(flag, 0);
  EXPECT_NE(screen.find("Check G for nondeterminism?  (y/*n)  y"), std::string::npos);
  // Matched as one piece, so nothing may stand between the heading and state 3's pair, and the
  // line break must fall where event 5 gives way to event 2.
  EXPECT_NE(screen.find("WARNING: G is nondeterministic!\nNondeterministic transitions:\n"
                        "[    3,  5,    7]  [    3,  5,    9]\n"
                        "[    4,  2,    1]  [    4,  2,    4]\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Please revise G using the editor."), std::string::npos);
}

TEST_F(FrameTest, NondeterminismQuestionAnswers) {
  struct answer_case {
    const char* name;
    const char* keys;
    bool wait;
    int flag;
    // Null when the answer should show no particular text; such a case still checks the flag and
    // that no warning appears.
    const char* shown;
  };
  const answer_case cases[] = {
      {"Esc cancels the caller", "\x1b", false, 1, nullptr},
      {"Enter skips the check", "\r", false, 0, nullptr},
      {"deterministic is OK", "Y", false, 0, "G is OK."},
      {"wait at the end", "y\r", true, 0, "Press <Enter> to continue"},
  };
  // Two different events lead from state 0 to the same target, which is still deterministic: only
  // one event with several targets counts.
  state_array states = with_transitions(2, {{0, 1, 1}, {0, 2, 1}});
  for (const answer_case& c : cases) {
    start_memory_console(c.keys);
    int flag = 0;
    check_nondeterminism(flag, states, "G", c.wait);
    EXPECT_EQ(flag, c.flag) << c.name;
    const std::string screen = screen_text();
    if (c.shown) {
      EXPECT_NE(screen.find(c.shown), std::string::npos) << c.name;
    }
    EXPECT_EQ(screen.find("WARNING"), std::string::npos) << c.name;
  }
}

TEST_F(FrameTest, LongNondeterminismListingPages) {
  std::vector<triple_entry> trans;
  // Each state sends event 1 to both 0 and 1, so 60 states give 120 transitions to list, ending
  // with [59, 1, 1].
  for (int32_t s = 0; s < 60; ++s) {
    trans.push_back({s, 1, 0});
    trans.push_back({s, 1, 1});
  }
  // One y and ten Enters, more than a single page prompt needs, so surplus prompts show up in the
  // page count instead of running out of keys.
  std::string keys(11, '\r');
  keys[0] = 'y';
  start_memory_console(keys);
  int flag = 0;
  check_nondeterminism(flag, with_transitions(60, trans), "G", false);
  int pages = 0;
  for (const std::string& screen : memory_screens())
    if (screen.find("Press <Enter> to page transitions") != std::string::npos) ++pages;
  EXPECT_EQ(pages, 1);
  const std::string last = screen_text();
  EXPECT_NE(last.find("[   59,  1,    1]"), std::string::npos);
  EXPECT_NE(last.find("Please revise G using the editor."), std::string::npos);
}

TEST_F(FrameTest, LongRecordWrapsAfterColumn74WithTheIndent) {
  std::string text = "LONGNAME = Selfloop(G,[";
  for (int label = 1; label < 120; label += 2) text += std::to_string(label) + ",";
  text += "121])  (3,5)";
  // The indent of 11 is the length of "LONGNAME = ", which lines up continuation lines with the
  // operation. The text has 220 characters: a first line of up to 74 and later ones of up to 63
  // new characters reach only 200 in three lines, hence the four expected below.
  append_long_record(text, 11);
  const std::string log = makeit();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.substr(log.size() - 2), "\n\n");
  // Both closing newlines are cut off; leaving one more would make getline return an empty last
  // line, which fails the indent check.
  std::istringstream lines(log.substr(0, log.size() - 2));
  std::string line, joined;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 74u) << line;
    if (count++ > 0) {
      // Must be an ASSERT: a line shorter than the indent ends the test here, before substr(11)
      // could throw.
      ASSERT_EQ(line.compare(0, 11, std::string(11, ' ')), 0) << line;
      line = line.substr(11);
    }
    joined += line;
  }
  EXPECT_EQ(count, 4);
  // Joining the lines without their indents must give back the exact text, so wrapping may neither
  // drop nor add a character, spaces included.
  EXPECT_EQ(joined, text);
  EXPECT_EQ(record_temporaries(), std::vector<std::string>{});
}

// A log that cannot be opened loses the record, as a direct record is lost,
// and leaves nothing behind in the user directory.
TEST_F(FrameTest, LongRecordWithoutTheLogLeavesNoFileBehind) {
  std::filesystem::create_directory(user_dir + "MAKEIT.TXT");
  append_long_record("R = Selfloop(G,[1])  (1,1)", 4);
  // Compares the whole directory listing, so a leftover under any name fails, not just one with
  // the temporary prefix.
  EXPECT_EQ(dir_names(user_dir_path), std::vector<std::string>{"MAKEIT.TXT"});
}

// A run never inherits the last one's refusal, whatever its dialog opens with.
TEST_F(FrameTest, EveryRunStartsNotCancelled) {
  current_run().cancelled = 1;
  // Starts at a value the flag is never given here, so a body that did not run fails the test too.
  int seen = -1;
  start_memory_console("\r");
  run_procedure([&] { seen = current_run().cancelled; });
  EXPECT_EQ(seen, 0);
}

// Global because hear_count is a plain function with no other place to store what it hears; a test
// must clear it before use.
std::vector<uint64_t> counts_heard;
void hear_count(const progress_point& point) { counts_heard.push_back(point.count); }

// A run hands the core its own sink and takes it back as it ends, even when
// an exception the frame lets pass ends it; its account stays readable.
TEST_F(FrameTest, ARunsSinkAndStateLastAsLongAsTheRun) {
  // Unrelated to std::exception, unlike the bad_alloc that the frame turns into a message in
  // NoRecordWithoutAResultFile.
  struct end_of_input {};
  counts_heard.clear();
  progress_sink outer{hear_count};
  {
    const progress_scope scope(outer);
    start_memory_console("");
    bool escaped = false;
    try {
      run_procedure([] {
        report_progress("%s before processing", 1);  // the run's sink has no listener yet
        start_processing();
        current_run().cancelled = 1;
        throw end_of_input{};
      });
    } catch (const end_of_input&) {
      escaped = true;
    }
    EXPECT_TRUE(escaped);
    // The outer sink is back in place, so 3 is heard. Count 1 went to the run's own sink and 4
    // comes after the scope has closed, which leaves exactly {3}.
    report_progress("%s after the run", 3);
  }
  report_progress("%s with no sink", 4);
  EXPECT_EQ(counts_heard, std::vector<uint64_t>{3});
  EXPECT_EQ(current_run().cancelled, 1);
  // The outcome follows the cancelled flag set before the throw, and both stay readable until the
  // next run resets them.
  EXPECT_EQ(last_outcome(), run_outcome::refused);
  run_procedure([] {});
  EXPECT_EQ(current_run().cancelled, 0);
  EXPECT_EQ(last_outcome(), run_outcome::done);
}

TEST_F(FrameTest, NoRecordWithoutAResultFile) {
  tds automaton{with_transitions(2, {{0, 1, 1}}), 0, {}};
  name_slot result{"R", user_dir + "R.TDS"};

  start_memory_console("\r");
  run_procedure([&] {
    start_processing();
    // Thrown inside the frame, which catches it and reports it on the screen; the Enter in the
    // console answers that message.
    throw std::bad_alloc();
  });
  EXPECT_NE(screen_text().find("Problem too large -- out of memory!"), std::string::npos);

  // A directory in the result's place makes the write fail.
  std::filesystem::create_directory(user_dir + "R.TDS");
  start_memory_console("\r");
  start_processing();
  ::testing::internal::CaptureStderr();
  finish(result, automaton, "R = Op(G)");
  ::testing::internal::GetCapturedStderr();
  // A failed write is reported through the cancelled flag, and no log is created for a result that
  // does not exist.
  EXPECT_EQ(current_run().cancelled, 1);
  EXPECT_FALSE(std::filesystem::exists(user_dir + "MAKEIT.TXT"));

  std::filesystem::remove(user_dir + "R.TDS");
  // Cleared by hand because finish is called here outside run_procedure, which would otherwise
  // reset it.
  current_run().cancelled = 0;
  start_memory_console("\r");
  start_processing();
  finish(result, automaton, "R = Op(G)");
  // finish adds the size itself: two states and one transition give (2,1).
  EXPECT_EQ(makeit(), "R = Op(G)  (2,1)\n\n");
}

TEST_F(FrameTest, ControlDataAndTicksAreRefusedWithTheirMessages) {
  start_memory_console("\r\r");
  // Zero lets the caller go on and leaves the flag alone, while -1 refuses and sets it.
  EXPECT_FALSE(refuse_control_data(0, "Use show DAT command."));
  EXPECT_EQ(current_run().cancelled, 0);
  EXPECT_TRUE(refuse_control_data(-1, "Use show DAT command."));
  EXPECT_EQ(current_run().cancelled, 1);
  EXPECT_NE(screen_text().find("This is a DAT file.\nUse show DAT command."), std::string::npos);

  current_run().cancelled = 0;
  // Only the event label matters: state 0 is a source and a target here, yet the labels are 1 and
  // 2. The next line has a transition labelled 0.
  EXPECT_EQ(has_tick(with_transitions(2, {{0, 1, 1}, {1, 2, 0}})), 0);
  EXPECT_EQ(has_tick(with_transitions(2, {{0, 1, 1}, {1, 0, 0}})), 1);
  // Wipes the DAT message so that the rows checked below hold only what tick_refusal writes.
  clear_screen();
  tick_refusal();
  EXPECT_EQ(current_run().cancelled, 1);
  EXPECT_EQ(screen_row(15), "There are either TICKs in your TDS (operation not defined)");
  EXPECT_EQ(screen_row(16), "or you used 0 as event label which is reserved for TICK");
}

}  // namespace
