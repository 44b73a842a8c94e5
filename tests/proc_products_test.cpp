// Sync, Meet and Comp driven through their dialogs in a temporary user directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/config.h"
#include "shell/console.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "store/model.h"
#include "tests/user_dir_fixture.h"

namespace {

struct arc {
  int32_t from;
  uint16_t event;
  int32_t to;
};

// State numbers in the arcs and in the marked list must be below count, as they index the array
// directly.
state_array make_states(int32_t count, const std::vector<arc>& arcs,
                        const std::vector<int32_t>& marked = {}) {
  state_array states(count);
  for (const arc& a : arcs) insert_tran(states[a.from].trans, a.event, a.to);
  // Only the marker bit is added; other bits of the status stay as they are.
  for (int32_t s : marked) states[s].status |= marked_flag;
  return states;
}

class ProcProducts : public user_dir_test {
 protected:
  // An existing file of the same name is replaced, which lets the loops and later steps reuse A
  // and B. States without a forcible list get an empty one.
  void file_tds(const std::string& name, const state_array& states, const event_list& forcible = {}) {
    tds t;
    t.states = states;
    t.forcible = forcible;
    ASSERT_GT(write_tds(t, 0, user_dir + name), 0);
  }
  void file_ads(const std::string& name, const state_array& states, const time_bound_list& bounds) {
    ads a;
    a.states = states;
    a.bounds = bounds;
    ASSERT_GT(write_ads(a, 0, user_dir + name), 0);
  }
};

// A has every label of the list from state 0; B has them only at its state 1,
// which the product never reaches: all of them are blocked.
TEST_F(ProcProducts, SyncReportsBlockedEventsOnScreenAndInRecord) {
  struct blocked_case {
    int labels;
    const char* screen;
    const char* record;
  };
  // Seven labels still fit on the screen line and eight send the reader to the log, so the limit
  // lies between these two cases. The screen pads each label to three places, while the record
  // lists them unpadded and in full at either length.
  const blocked_case cases[] = {
      {0, "Events blocked in C: None.", "C = Sync(A,B)  (1,0)  Blocked_events = None  \n\n"},
      {7, "Events blocked in C: [  1,  2,  3,  4,  5,  6,  7]",
       "C = Sync(A,B)  (1,0)  Blocked_events = [1,2,3,4,5,6,7]  \n\n"},
      {8, "Events blocked in C: See MAKEIT.TXT file.",
       "C = Sync(A,B)  (1,0)  Blocked_events = [1,2,3,4,5,6,7,8]  \n\n"},
  };
  for (const blocked_case& c : cases) {
    SCOPED_TRACE(c.labels);
    // The record is compared with the whole log and C.TDS must come from this run, so both are
    // removed first.
    std::filesystem::remove(user_dir + "MAKEIT.TXT");
    std::filesystem::remove(user_dir + "C.TDS");
    std::vector<arc> a_arcs, b_arcs;
    // With both automata in state 0, A offers every label and B none. A shared label needs both,
    // so the product never leaves its first state and has size (1,0).
    for (uint16_t label = 1; label <= c.labels; ++label) {
      a_arcs.push_back({0, label, 1});
      b_arcs.push_back({1, label, 1});
    }
    file_tds("A", make_states(2, a_arcs));
    file_tds("B", make_states(2, b_arcs));
    run(sync_procedure, "A\rB\rC\r\r");
    EXPECT_NE(screen_text().find(c.screen), std::string::npos) << screen_text();
    EXPECT_EQ(makeit(), c.record);
    EXPECT_TRUE(exists("C.TDS"));
  }
}

TEST_F(ProcProducts, SyncAndMeetRefuseInconsistentForcibleEvents) {
  // Label 1 is used by both, forcible only in A.
  file_tds("A", make_states(1, {{0, 1, 0}}), {1});
  // The same automaton without a forcible list, so the two differ in nothing but the status of
  // label 1.
  file_tds("B", make_states(1, {{0, 1, 0}}));
  // A refused run writes nothing, so the second procedure starts from the same files and the same
  // empty log.
  for (auto procedure : {sync_procedure, meet_procedure}) {
    run(procedure, "A\rB\rC\r\r");
    std::string screen = screen_text();
    EXPECT_NE(screen.find("The forcible events of both TDS are not consistent !\nPlease resolve !"),
              std::string::npos)
        << screen;
    EXPECT_FALSE(exists("C.TDS"));
    EXPECT_EQ(makeit(), "");
  }
}

TEST_F(ProcProducts, EscAtAnyPromptLeavesNoFileNoRecordAndNoReturnPrompt) {
  file_tds("A", make_states(1, {{0, 1, 0}}));
  // Comp works on timed automata, so A is filed in both forms and the same keys fit all three
  // procedures.
  file_ads("A", make_states(1, {{0, 1, 0}}), {{1, 0, 1000, 0}});
  for (auto procedure : {sync_procedure, meet_procedure, comp_procedure}) {
    // The key strings stop at the first operand, the second operand and the result name in turn. A
    // serves as both operands.
    for (const char* keys : {"\x1b", "A\r\x1b", "A\rA\r\x1b"}) {
      run(procedure, keys);  // a return prompt would run out of keys and throw
      EXPECT_FALSE(exists("C.TDS") || exists("C.ADS")) << keys;
      EXPECT_EQ(makeit(), "") << keys;
    }
  }
}

TEST_F(ProcProducts, MeetKeepsSharedLabelsAndFirstForcibleEventsUsed) {
  // Label 2 is private to A and forcible there: consistent, but cut from the
  // result, which never uses it.
  file_tds("A", make_states(2, {{0, 1, 1}, {1, 2, 0}}, {0}), {1, 2});
  // Only label 1 is common to both. Labels 2 and 3 each belong to one side and are cut, which
  // leaves the single step from (0,0) to (1,1) and the size (2,1).
  file_tds("B", make_states(2, {{0, 1, 1}, {1, 3, 0}}, {0}), {1});
  run(meet_procedure, "A\rB\rC\r\r");
  EXPECT_EQ(makeit(), "C = Meet(A,B)  (2,1)\n\n");
  tds result;
  int32_t code = 0;
  ASSERT_EQ(read_tds(result, code, user_dir + "C"), 1);
  ASSERT_EQ(result.states.size(), 2u);
  EXPECT_EQ(result.forcible, (event_list{1}));
  // Both operands mark state 0, so the pair (0,0) is marked; neither marks state 1.
  EXPECT_TRUE(is_marked(result.states[0]));
  EXPECT_FALSE(is_marked(result.states[1]));
}

TEST_F(ProcProducts, CompMergesBoundsOrAbortsOnAnEmptyInterval) {
  // A single selfloop keeps the product at one state and one transition, so the outcome depends on
  // the bounds alone.
  const state_array loop = make_states(1, {{0, 1, 0}});
  file_ads("A", loop, {{1, 2, 5, 0}});
  file_ads("B", loop, {{1, 3, 1000, 0}});
  run(comp_procedure, "A\rB\rC\r\r");
  EXPECT_EQ(makeit(), "C = Comp(A,B)  (1,1)\n\n");
  ads merged;
  int32_t code = 0;
  ASSERT_EQ(read_ads(merged, code, user_dir + "C"), 1);
  ASSERT_EQ(merged.bounds.size(), 1u);
  // The merged interval is the intersection: the larger lower limit of 2 and 3, and the smaller
  // upper limit of 5 and 1000.
  EXPECT_EQ(merged.bounds[0].lower, 3);
  EXPECT_EQ(merged.bounds[0].upper, 5);

  // The first record has to go, or the empty log expected at the end could not show that the
  // aborted run wrote nothing.
  std::filesystem::remove(user_dir + "MAKEIT.TXT");
  // The intervals 2 to 3 and 4 to 6 do not meet: the larger lower limit 4 lies above the smaller
  // upper limit 3. The result is named D because C already exists from the first half.
  file_ads("A", loop, {{1, 2, 3, 0}});
  file_ads("B", loop, {{1, 4, 6, 0}});
  run(comp_procedure, "A\rB\rD\r\r");
  std::string screen = screen_text();
  EXPECT_NE(screen.find("Condition l < u violated ! Undefined ! Aborted !"), std::string::npos)
      << screen;
  // The abort must be reported for its own reason and not also as a lack of room.
  EXPECT_EQ(screen.find("Problem too large"), std::string::npos) << screen;
  EXPECT_FALSE(exists("D.ADS"));
  EXPECT_EQ(makeit(), "");
}

}  // namespace
