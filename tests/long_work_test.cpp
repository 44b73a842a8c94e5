// Long computations as the user meets them: the progress line and its
// phases, Esc that stops, the sizes on the closing screen, and the refusals
// that keep a wrong result off the disk (nondeterministic operands, tick as
// a forcible event).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "hier/project.h"
#include "reduce/supreduce.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/procedures.h"
#include "shell/requests.h"
#include "store/io_desff.h"
#include "store/progress.h"
#include "store/templates.h"
#include "tests/session_util.h"
#include "tests/user_dir_fixture.h"

namespace {

using std::chrono::milliseconds;

// A ring of n states over one label, state 0 marked.
tds ring(int32_t n, uint16_t label) {
  tds t;
  t.states.resize(static_cast<std::size_t>(n));
  for (int32_t s = 0; s < n; ++s) t.states[s].trans.push_back(des_tran{(s + 1) % n, label});
  t.states[0].status = marked_flag;
  return t;
}

class LongWork : public user_dir_test {
 protected:
  void SetUp() override {
    user_dir_test::SetUp();
    set_progress_timing(milliseconds(0), milliseconds(0));
  }
  void TearDown() override {
    set_progress_timing(std::chrono::seconds(1), milliseconds(250));
    user_dir_test::TearDown();
  }
  void put_tds(const std::string& name, const tds& automaton) const {
    ASSERT_GT(write_tds(automaton, 0, user_dir + name), 0);
  }
  // Rings of 300 and 301 states over one label: a Meet of 90,300 states,
  // long enough for the product walk to report.
  void put_long_product_operands() const {
    put_tds("A", ring(300, 1));
    put_tds("B", ring(301, 1));
  }
};

// --- Esc -----------------------------------------------------------------------

TEST_F(LongWork, EscAtATerminalStopsTheProductAndTheSessionGoesOn) {
  put_long_product_operands();
  put_tds("M", ring(3, 1));
  const std::vector<unsigned char> old_file = read_bytes(user_dir + "M.TDS");
  // The dialog, then (polled while the product runs) Esc and y, then the
  // return prompt.
  start_memory_console("A\rB\rM\ry\x1by\r");
  memory_console_as_terminal(true);
  meet_procedure();
  EXPECT_TRUE(ever_shown("Stop the computation? (y/*n)"));
  EXPECT_NE(screen_text().find("Computation stopped."), std::string::npos) << screen_text();
  EXPECT_TRUE(ever_shown("Press <Enter> to return to VORK Procedures"));
  EXPECT_EQ(read_bytes(user_dir + "M.TDS"), old_file);
  EXPECT_FALSE(exists("MAKEIT.TXT"));
  EXPECT_EQ(current_run().cancelled, 1);

  // The next procedure runs as usual.
  run(trim_tds_procedure, "A\ry\rT\r\r");
  EXPECT_EQ(makeit(), "T = Trim(A)  (300,300)\n\n");
}

TEST_F(LongWork, AnswerOtherThanYesLetsTheComputationFinish) {
  put_long_product_operands();
  start_memory_console("A\rB\rM\r\x1bn\r");
  memory_console_as_terminal(true);
  meet_procedure();
  EXPECT_TRUE(ever_shown("Stop the computation? (y/*n)"));
  EXPECT_EQ(makeit(), "M = Meet(A,B)  (90300,90300)\n\n");
}

// Without a terminal the keys queued behind a computation belong to the
// prompts that follow it: an Esc there is the return prompt's, not a stop.
TEST_F(LongWork, KeysQueuedBehindAComputationAreNotReadWithoutATerminal) {
  put_long_product_operands();
  run(meet_procedure, "A\rB\rM\r\x1by\r");
  EXPECT_FALSE(ever_shown("Stop the computation?"));
  EXPECT_EQ(makeit(), "M = Meet(A,B)  (90300,90300)\n\n");
}

TEST(LongWorkSession, HeadlessComputationFinishesWithKeysQueuedBehindIt) {
  temp_dir dir{"vork_long_"};
  const std::string user = dir.file("USER");
  std::filesystem::create_directory(user);
  ASSERT_GT(write_tds(ring(600, 1), 0, user + "/A"), 0);
  ASSERT_GT(write_tds(ring(601, 1), 0, user + "/B"), 0);
  write_text(dir.path + "/vork.ini", user + "/\n0\n");
  // Meet of 360,600 states, then Esc and y typed ahead: the Esc belongs to
  // the return prompt, which waits for Enter; y is the menu's, then quit.
  session run = run_session(dir.path, " t4a\rb\rm\r\x1b\ry\rxx");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(occurrences(run.out, "Stop the computation?"), 0);
  EXPECT_NE(read_text(user + "/MAKEIT.TXT").find("M = Meet(A,B)  (360600,360600)"), std::string::npos);
}

// --- Progress phases -------------------------------------------------------

// A fake core naming its phases: the line names the operation and the phase
// with the count grouped by thousands.
TEST_F(LongWork, ProgressLineNamesThePhase) {
  start_memory_console("");
  run_procedure([] {
    start_processing();
    {
      const progress_operation operation("Supcon");
      report_progress("product %s states", 3906250);
      EXPECT_EQ(screen_row(23), "Processing:  Please wait...  Supcon: product 3,906,250 states");
      report_progress("removing bad states, %s removed", 1200000);
      EXPECT_EQ(screen_row(23), "Processing:  Please wait...  Supcon: removing bad states, 1,200,000 removed");
    }
    {
      const progress_operation operation("Project");
      report_progress("group 2 of 3, %s subsets", 65536);
      EXPECT_EQ(screen_row(23), "Processing:  Please wait...  Project: group 2 of 3, 65,536 subsets");
    }
    report_progress("%s supervisor states examined", 999);
    EXPECT_EQ(screen_row(23), "Processing:  Please wait...  999 supervisor states examined");
    end_of_processing();
    EXPECT_EQ(screen_row(23), "");
  });
}

std::vector<std::pair<std::string, uint64_t>> points;
void keep_point(const progress_point& point) {
  points.emplace_back(std::string(point.operation ? point.operation : "") + ": " + point.phase, point.count);
}

// One blow-up of the subset construction over {a, b} when `silent` is
// erased: from state `first` a silent step guesses that the a now read is
// the 17th last letter, so the subsets remember the last 17 letters
// (2^17 of them). Every state has `exit` to `next`, so that after the
// projection the part minimizes to one state.
void add_guessing_part(state_array& states, int32_t first, uint16_t a, uint16_t b, uint16_t silent,
                       uint16_t exit, int32_t next, bool marked) {
  constexpr int32_t length = 18;
  for (int32_t k = 0; k <= length; ++k) {
    des_state& s = states[static_cast<std::size_t>(first + k)];
    if (marked) s.status = marked_flag;
    if (k == 0) {
      insert_tran(s.trans, a, first);
      insert_tran(s.trans, b, first);
      insert_tran(s.trans, silent, first + 1);
    } else if (k == 1) {
      insert_tran(s.trans, a, first + 2);
    } else if (k < length) {
      insert_tran(s.trans, a, first + k + 1);
      insert_tran(s.trans, b, first + k + 1);
    }
    if (next >= 0) insert_tran(s.trans, exit, next);
  }
}

// Three groups of one null label each (the automaton has 1000 states); the
// first two build 2^17 subsets each. Each group is a phase of its own, in
// which the count only grows.
TEST(LongWorkProgress, ProjectCountsNeverFallWithinAGroup) {
  state_array states(1000);
  add_guessing_part(states, 0, 1, 3, 5, 7, 19, false);
  add_guessing_part(states, 19, 9, 11, 13, 0, -1, true);
  insert_tran(states[0].trans, 15, 0);
  event_list forcible;
  points.clear();
  {
    progress_sink sink{keep_point};
    const progress_scope progress(sink);
    project_events(event_list{5, 13, 15}, states, forcible);
  }
  ASSERT_FALSE(points.empty());
  std::vector<std::string> phases;
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (phases.empty() || phases.back() != points[k].first) {
      phases.push_back(points[k].first);
      continue;
    }
    EXPECT_GT(points[k].second, points[k - 1].second) << points[k].first;
  }
  EXPECT_EQ(phases.front(), "Project: group 1 of 3, %s subsets");
  EXPECT_NE(std::find(phases.begin(), phases.end(), "Project: group 2 of 3, %s subsets"), phases.end());
}

// Supreduce's two long phases, merging and the lower bound, each say how far
// they are, row by row: a stop offered during either ends the run.
TEST(LongWorkProgress, SupreduceReportsMergingAndTheLowerBound) {
  // A ring of six states on label 1 with a selfloop on 3 everywhere; the
  // supervisor disables 3 at even states, so odd and even states stay apart.
  std::vector<edge> plant_edges, sup_edges;
  for (int32_t s = 0; s < 6; ++s) {
    plant_edges.push_back({s, 1, (s + 1) % 6});
    plant_edges.push_back({s, 3, s});
    sup_edges.push_back({s, 1, (s + 1) % 6});
    if (s % 2) sup_edges.push_back({s, 3, s});
  }
  state_array plant = make_states(6, plant_edges);
  state_array sup = make_states(6, sup_edges);
  points.clear();
  reduction out;
  core_status status = core_status::done;
  {
    progress_sink sink{keep_point};
    const progress_scope progress(sink);
    status = supreduce(plant, sup, out);
  }
  ASSERT_EQ(status, core_status::done);
  EXPECT_EQ(out.result_states, 2);
  std::vector<std::pair<std::string, uint64_t>> lower_bound;
  bool merging = false;
  for (const auto& point : points) {
    if (point.first == ": %s supervisor states examined") merging = true;
    if (point.first == ": lower bound, %s states compared") lower_bound.push_back(point);
  }
  EXPECT_TRUE(merging);
  ASSERT_EQ(lower_bound.size(), 5u);
  EXPECT_EQ(lower_bound.back().second, 4u);
}

// --- Sizes on the closing screen -------------------------------------------------------

TEST_F(LongWork, ClosingScreenGivesTheSizeOfTheResult) {
  put_tds("A", ring(5, 1));
  put_tds("B", ring(2, 1));
  ads activity;
  activity.states = make_states(3, {{0, 1, 1}, {1, 2, 0}}, {0});  // state 2 cannot be reached
  activity.bounds = {time_bound{1, 0, 4, 0}, time_bound{2, 1, 1000, 0}};
  ASSERT_GT(write_ads(activity, 0, user_dir + "G"), 0);
  struct procedure_case {
    void (*procedure)();
    const char* keys;
    const char* line;
  };
  const procedure_case cases[] = {
      {trim_tds_procedure, "A\ry\rT\r\r", "T has 5 states and 5 transitions."},
      {trim_ads_procedure, "G\ry\rH\r\r", "H has 2 states and 2 transitions."},
      {meet_procedure, "A\rB\rM\r\r", "M has 10 states and 10 transitions."},
      {supcon_procedure, "A\rB\rS\r\r", "S has 10 states and 10 transitions."},
      {supreduce_procedure, "A\rS\rR\r\r", "R has 2 states and 2 transitions."},
  };
  for (const procedure_case& c : cases) {
    SCOPED_TRACE(c.line);
    run(c.procedure, c.keys);
    const std::string screen = screen_text();
    const std::size_t at = screen.find(c.line);
    ASSERT_NE(at, std::string::npos) << screen;
    EXPECT_LT(at, screen.find("Press <Enter> to return"));
    EXPECT_EQ(screen.find("is empty"), std::string::npos);
  }
}

TEST_F(LongWork, EmptySupervisorIsSaidPlainly) {
  // The plant may do 2 (uncontrollable), the specification never allows it.
  put_tds("P", make_tds(1, {{0, 2, 0}}, {0}));
  put_tds("E", make_tds(1, {{0, 1, 0}}, {0}));
  run(supcon_procedure, "P\rE\rS\r\r");
  EXPECT_NE(screen_text().find("S has 0 states and 0 transitions.\n"
                               "No supervisor exists for this plant and specification."),
            std::string::npos)
      << screen_text();
  put_tds("Z", tds());
  run(trim_tds_procedure, "Z\ry\rT\r\r");
  EXPECT_NE(screen_text().find("T has 0 states and 0 transitions.\nT is empty: no state is left."),
            std::string::npos)
      << screen_text();
}

// --- Nondeterministic operands -----------------------------------------------------

TEST_F(LongWork, NondeterministicOperandIsRefused) {
  // Two transitions under 11 from state 0 of N.
  put_tds("N", make_tds(3, {{0, 11, 1}, {0, 11, 2}, {1, 12, 0}, {2, 12, 0}}, {0}));
  put_tds("D", make_tds(2, {{0, 11, 1}, {1, 12, 0}}, {0}));
  put_tds("OLD", ring(2, 11));
  struct refusal_case {
    void (*procedure)();
    const char* keys;
  };
  const refusal_case cases[] = {
      {supcon_procedure, "N\rD\rOLD\ry\r\r"},
      {condat_procedure, "D\rN\rOLD\ry\r\r"},
      {supreduce_procedure, "N\rD\rOLD\ry\r\r"},
      {localize_procedure, "D\rN\rOLD\ryX4\r-1\r\r"},
  };
  const std::vector<unsigned char> old_file = read_bytes(user_dir + "OLD.TDS");
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.keys);
    run(c.procedure, c.keys);
    // Longer than a row: broken between words.
    EXPECT_TRUE(ever_shown("N is nondeterministic at state 0, event 11: this procedure needs deterministic\n"
                           "automata."))
        << screen_text();
    EXPECT_EQ(read_bytes(user_dir + "OLD.TDS"), old_file);
    EXPECT_FALSE(exists("OLD.DAT"));
    EXPECT_FALSE(exists("X4.TDS"));
    EXPECT_FALSE(exists("X4.DAT"));
    EXPECT_FALSE(exists("MAKEIT.TXT"));
  }
}

TEST(Nondeterminism, FirstStateAndSmallestRepeatedLabel) {
  long state = -1;
  int event = -1;
  EXPECT_FALSE(find_nondeterminism(make_states(2, {{0, 1, 1}, {0, 3, 0}, {1, 1, 0}}), state, event));
  // Unsorted lists count as well.
  state_array states = make_states(3, {{1, 5, 0}, {1, 3, 2}, {1, 5, 2}, {1, 3, 0}, {2, 1, 0}, {2, 1, 1}});
  ASSERT_TRUE(find_nondeterminism(states, state, event));
  EXPECT_EQ(state, 1);
  EXPECT_EQ(event, 3);
}

// --- Tick is never forcible -------------------------------------------------------

std::string ats_with_forcible(const std::string& forcible) {
  return "# VORK ATS Template\n\nG\n\nState size (State set will be (0,1....,size-1)):\n2\n\n"
         "Marker states:\n0\n\nVocal states:\n\nTransitions:\n0 0 1\n1 11 0\n1 12 1\n\n"
         "Forcible events:\n" +
         forcible;
}

TEST_F(LongWork, TemplateNeverMakesTickForcible) {
  struct template_case {
    const char* forcible;
    event_list expected;
    int error;  // 0: none
  };
  const template_case cases[] = {
      {"*\n", {11, 12}, 0},
      {"11\n", {11}, 0},
      {"0\n", {}, 39},
      {"11\n0\n", {11}, 39},
  };
  for (const template_case& c : cases) {
    SCOPED_TRACE(c.forcible);
    write_text("G.ATS", ats_with_forcible(c.forcible));
    tds automaton;
    const std::vector<template_error> errors = parse_template(user_dir + "G.ATS", template_mode::collecting, automaton);
    if (c.error == 0) {
      EXPECT_TRUE(errors.empty());
      EXPECT_EQ(automaton.forcible, c.expected);
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].code, c.error);
      EXPECT_STREQ(template_message(template_kind::ats, c.error), "Tick (event 0) cannot be forcible");
    }
  }
}

TEST_F(LongWork, CreateRefusesTickAtTheForcibleEntry) {
  // Two states, no markers, 0 -0-> 1 and 1 -11-> 0; forcible 0 refused,
  // then 11; no nondeterminism check.
  run(create_tds_procedure, "1\rG\r2\r-1\r0\r0\r1\r1\r11\r0\r-1\r0\r11\r-1\rn\r\r");
  EXPECT_TRUE(ever_shown("Tick (event 0) cannot be forcible; enter another label.")) << screen_text();
  EXPECT_EQ(read_result("G").forcible, event_list{11});
}

}  // namespace
