// Whole-procedure tests of Trim and BFS-recode in both menus.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "shell/config.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "tests/user_dir_fixture.h"

namespace {

// Drives the trim and breadth-first recode procedures from typed keys to filed results, then
// checks the log record, the files read back and the screen text. One five-state operand G is
// filed both as TDS and as ADS, so a single table of cases serves both menus. A test files its
// operands, loads a key string into the memory console, runs a procedure and reads the outcome
// from the user directory. The key string must fit the prompts exactly, because a prompt that
// finds no key left throws.
struct ProcReachTest : user_dir_test {};

// 0 -1-> 1 -2-> 2 (marked), 0 -3-> 3 (dead end), 4 unreachable (-4-> 2).
state_array operand_states() {
  state_array states(5);
  states[2].status = marked_flag;
  insert_tran(states[0].trans, 1, 1);
  insert_tran(states[0].trans, 3, 3);
  insert_tran(states[1].trans, 2, 2);
  insert_tran(states[4].trans, 4, 2);
  return states;
}

// Both files share the base name G, as the extension keeps them apart. Labels 3 and 4 are listed
// although trimming removes their transitions, so the results show whether unused labels go too.
void write_operands() {
  tds plant{operand_states(), 0, {1, 3, 4}};
  ASSERT_GT(write_tds(plant, 0, user_dir + "G"), 0);
  ads timed{operand_states(), 0, {{1, 0, 5, 1}, {2, 1, 1000, 0}, {3, 0, 1000, 0}, {4, 2, 3, 0}}};
  ASSERT_GT(write_ads(timed, 0, user_dir + "G"), 0);
}

struct procedure_case {
  const char* name;
  std::function<void()> run;
  const char* extension;
  const char* keys;  // operand G, result R, return prompt
  const char* record;
  int32_t states;
  std::vector<uint16_t> side;  // forcible labels, or labels of the time bounds
};

// Trim keeps states 0, 1 and 2 with events 1 and 2, hence (3,2); recode drops only the unreachable
// state 4 and keeps dead end 3, hence (4,3). The forcible list {1,3,4} shrinks to {1} or {1,3} to
// match.
const procedure_case procedure_cases[] = {
    {"Trim", trim_tds_procedure, ".TDS", "G\r\rR\r\r", "R = Trim(G)  (3,2)\n\n", 3, {1}},
    {"ATrim", trim_ads_procedure, ".ADS", "G\r\rR\r\r", "R = ATrim(G)  (3,2)\n\n", 3, {1, 2}},
    {"Recode", recode_tds_procedure, ".TDS", "G\rR\r\r", "R = Recode(G)  (4,3)\n\n", 4, {1, 3}},
    {"ARecode", recode_ads_procedure, ".ADS", "G\rR\r\r", "R = ARecode(G)  (4,3)\n\n", 4,
     {1, 2, 3}},
};

// The states come back through the reference, so this call must precede a check of their number.
// Failures are reported with EXPECT because gtest's fatal assertions need a function that returns
// void.
std::vector<uint16_t> side_labels(const std::string& base, const std::string& extension,
                                  state_array& states) {
  int32_t code = 0;
  std::vector<uint16_t> labels;
  if (extension == ".TDS") {
    tds result;
    EXPECT_EQ(read_tds(result, code, base), 1);
    labels.assign(result.forcible.begin(), result.forcible.end());
    states = result.states;
  } else {
    ads result;
    EXPECT_EQ(read_ads(result, code, base), 1);
    for (const time_bound& b : result.bounds) labels.push_back(b.event);
    states = result.states;
  }
  return labels;
}

TEST_F(ProcReachTest, ProceduresWriteTheResultAndTheirRecord) {
  write_operands();
  for (const procedure_case& c : procedure_cases) {
    // The record is compared with the whole log, so the record of the previous case must go first.
    // An R left behind could also pass for this case's result.
    for (const char* file : {"MAKEIT.TXT", "R.TDS", "R.ADS"}) std::filesystem::remove(user_dir + file);
    start_memory_console(c.keys);
    c.run();
    EXPECT_EQ(makeit(), c.record) << c.name;
    state_array states;
    EXPECT_EQ(side_labels(user_dir + "R", c.extension, states), c.side) << c.name;
    EXPECT_EQ(static_cast<int32_t>(states.size()), c.states) << c.name;
    EXPECT_NE(screen_text().find("Freeing memory:  Please wait..."), std::string::npos) << c.name;
  }
}

TEST_F(ProcReachTest, RecodeNumbersStatesBreadthFirst) {
  // 0 -1-> 2, 0 -3-> 1, 2 -2-> 1: state 2 is found first and becomes 1.
  state_array states(3);
  insert_tran(states[0].trans, 1, 2);
  insert_tran(states[0].trans, 3, 1);
  insert_tran(states[2].trans, 2, 1);
  ASSERT_GT(write_tds(tds{states, 0, {}}, 0, user_dir + "C"), 0);
  start_memory_console("C\rR\r\r");
  recode_tds_procedure();
  tds result;
  int32_t code = 0;
  ASSERT_EQ(read_tds(result, code, user_dir + "R"), 1);
  ASSERT_EQ(result.states.size(), 3u);
  // A des_tran holds the target first and the label second: event 1 now leads to new state 1 (old
  // 2), and event 3 to new state 2 (old 1).
  EXPECT_EQ(result.states[0].trans, (std::vector<des_tran>{{1, 1}, {2, 3}}));
  EXPECT_EQ(result.states[1].trans, (std::vector<des_tran>{{2, 2}}));
}

// The note's six leading spaces are the width of "SUP = ", which puts it under the text after the
// equals sign.
TEST_F(ProcReachTest, TimingNoteIsIndentedUnderTheResultName) {
  write_operands();
  clock_mode = true;
  start_memory_console("G\r\rSUP\r\r");
  trim_tds_procedure();
  const std::string log = makeit();
  const std::string head = "SUP = Trim(G)  (3,2)\n      Computing time = ";
  ASSERT_EQ(log.compare(0, head.size(), head), 0) << log;
  EXPECT_EQ(log.substr(log.size() - 6), " sec\n\n");
  EXPECT_EQ(log.size(), head.size() + 6 + 6);  // "%6.0f" seconds, " sec", blank line
}

TEST_F(ProcReachTest, EscAtEitherPromptLeavesNoRecordAndNoReturnPrompt) {
  write_operands();
  const std::pair<std::function<void()>, const char*> cases[] = {
      {trim_tds_procedure, "\x1b"},     {trim_tds_procedure, "G\r\x1b"},
      {trim_ads_procedure, "G\r\r\x1b"}, {recode_tds_procedure, "G\r\x1b"},
      {recode_ads_procedure, "\x1b"},
  };
  for (const auto& [run, keys] : cases) {
    start_memory_console(keys);
    run();  // a return prompt would run out of keys and throw
    EXPECT_EQ(current_run().cancelled, 1) << keys;
    EXPECT_FALSE(exists("MAKEIT.TXT")) << keys;
    EXPECT_FALSE(exists("R.TDS") || exists("R.ADS")) << keys;
  }
}

TEST_F(ProcReachTest, NoAtAssignNewNameReplacesTheOperand) {
  write_operands();
  start_memory_console("G\rn\r");
  trim_tds_procedure();
  EXPECT_EQ(makeit(), "G = Trim(G)  (3,2)\n\n");
  state_array states;
  EXPECT_EQ(side_labels(user_dir + "G", ".TDS", states), (std::vector<uint16_t>{1}));
  EXPECT_EQ(states.size(), 3u);
}

// A TDS file whose one transition points at state 7 of a 2-state automaton.
void write_unsound_tds(const std::string& path) {
  std::string bytes = "QXLRealX DES file version 1.0\x1aZ8^0L;1";
  // Appends the value lowest byte first, whatever the host's byte order: 0xFF00AA55 becomes 55 AA
  // 00 FF.
  auto word = [&bytes](uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  word(0xFF00AA55);
  word(0);
  word(0);  // length, unused by readers
  word(2);
  word(0);
  word(0xFFFFFFFF);  // no marker states
  word(0);
  bytes += '\x01';
  bytes += '\x00';
  // The label 1 sits above the low 22 bits and the target 7 within them; with two states only 0
  // and 1 would be valid targets.
  word((1u << 22) | 7u);
  word(0xFFFFFFFF);
  word(0xFFFFFFFF);  // no vocal states
  word(0xFFFFFFFF);
  word(8);
  word(0);
  word(0);
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(ProcReachTest, UnsoundOperandIsRefusedNamingTheFile) {
  write_unsound_tds(user_dir + "BAD.TDS");
  start_memory_console("BAD\rR\r");
  ::testing::internal::CaptureStderr();
  recode_tds_procedure();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("BAD.TDS"), std::string::npos) << errors;
  EXPECT_EQ(current_run().cancelled, 1);
  EXPECT_FALSE(exists("MAKEIT.TXT"));
  EXPECT_FALSE(exists("R.TDS"));
}

}  // namespace
