// Whole-procedure tests of Create: keyboard entry, records and legacy files.
#include <gtest/gtest.h>

#include "shell/requests.h"
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/config.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "tests/user_dir_fixture.h"

namespace {

struct ProcCreateTest : user_dir_test {};

struct tds_case {
  const char* name;
  const char* keys;
  const char* record;
  bool asks_vocal;
  event_list forcible;
};

// Option 1, name A, 2 states, then markers, transitions, vocal states,
// forcible events, the nondeterminism question and the filed-as prompt.
const tds_case tds_cases[] = {
    {"tick: no vocal states, forcible 3 twice held once",
     "1\rA\r2\r1\r-1\r0\r0\r1\r1\r3\r0\r-1\r3\r3\r-1\rn\r",
     "A = Create(A,[mark 1],[tran [0,0,1],[1,3,0]],[forcible 3])  (2,2)\n\n", false, {3}},
    {"the same typed on one line, a target past the states and a letter refused",
     "1\rA\r2 1 -1 0,0,1 1 3 2 \b0 -1 3 3x -1\rn\r",
     "A = Create(A,[mark 1],[tran [0,0,1],[1,3,0]],[forcible 3])  (2,2)\n\n", false, {3}},
    {"no tick: vocal states asked, '*' marks all",
     "1\rA\r2\r*\r0\r2\r1\r1\r3\r0\r-1\r1\r12\r0\r11\r1\r13\r-1\r-1\rn\r",
     "A = Create(A,[mark 0,1],[voc [0,11],[1,13]],[tran [0,2,1],[1,3,0]])  (2,2)\n\n", true, {}},
    {"0 states: name part and counts only", "1\rA\r0\rn\r", "A = Create(A)  (0,0)\n\n", false, {}},
};

TEST_F(ProcCreateTest, TdsEntryFilesTheAutomatonAndItsRecord) {
  for (const tds_case& c : tds_cases) {
    std::filesystem::remove(user_dir + "MAKEIT.TXT");
    std::filesystem::remove(user_dir + "A.TDS");
    start_memory_console(c.keys);
    create_tds_procedure();
    EXPECT_EQ(makeit(), c.record) << c.name;
    EXPECT_EQ(ever_shown("Enter vocal states with output"), c.asks_vocal) << c.name;
    EXPECT_TRUE(ever_shown("A has been filed as " + user_dir + "A.TDS")) << c.name;
    tds filed;
    int32_t code = 0;
    EXPECT_EQ(read_tds(filed, code, user_dir + "A"), 1) << c.name;
    EXPECT_EQ(filed.forcible, c.forcible) << c.name;
  }
}

TEST_F(ProcCreateTest, DuplicateIsStoredOnceAndASecondTargetIsListed) {
  // 0 -1-> 1 twice, then 0 -1-> 0; no forcible events; check: yes.
  start_memory_console("1\rN\r2\r-1\r0\r1\r1\r0\r1\r1\r0\r1\r0\r-1\r-1\r-1\ry\r");
  create_tds_procedure();
  EXPECT_TRUE(ever_shown("WARNING: N is nondeterministic!"));
  EXPECT_TRUE(ever_shown("[    0,  1,    0]  [    0,  1,    1]"));
  EXPECT_EQ(makeit(), "N = Create(N,[tran [0,1,0],[0,1,1]])  (2,2)\n\n");
}

TEST_F(ProcCreateTest, EscAtTheNondeterminismQuestionWritesNothing) {
  start_memory_console("1\rA\r1\r-1\r0\r1\r0\r-1\r-1\r-1\r\x1b");
  create_tds_procedure();  // no return prompt follows
  EXPECT_EQ(current_run().cancelled, 1);
  EXPECT_FALSE(exists("A.TDS"));
  EXPECT_FALSE(exists("MAKEIT.TXT"));
}

TEST_F(ProcCreateTest, AdsBoundsDefaultToInfinity) {
  // 0 -1-> 1, 1 -2-> 0; bounds: 1 lower Enter (upper Inf), 2 lower 3 upper
  // Enter; forcible 1.
  start_memory_console("1\rB\r2\r0\r-1\r0\r1\r1\r1\r2\r0\r-1\r\r3\r\r1\r-1\rn\r");
  create_ads_procedure();
  EXPECT_TRUE(ever_shown("Event    1  Lower Time Bound:  0"));
  EXPECT_TRUE(ever_shown("Upper Time Bound:  Inf"));
  EXPECT_TRUE(ever_shown("Upper Time Bound:  1000"));
  EXPECT_EQ(makeit(),
            "B = ACreate(B,[mark 0],[time bounds [1,0,1000],[2,3,1000]],[forcible 1],[t\n"
            "    ran [0,1,1],[1,2,0]])  (2,2)\n\n");
  ads filed;
  int32_t code = 0;
  ASSERT_EQ(read_ads(filed, code, user_dir + "B"), 1);
  ASSERT_EQ(filed.bounds.size(), 2u);
  EXPECT_EQ(filed.bounds[0].forcible, 1);
  EXPECT_EQ(filed.bounds[1].upper, 1000);
}

TEST_F(ProcCreateTest, EscDuringEntryCancelsWithoutFile) {
  for (const char* keys : {"\x1b", "1\r\x1b", "1\rA\r\x1b", "1\rA\r2\r\x1b", "1\rA\r2\r-1\r0\r\x1b",
                           "1\rA\r2\r-1\r0\r1\r1\r-1\r0\r\x1b", "1\rA\r2\r-1\r0\r1\r1\r-1\r-1\r\x1b"}) {
    start_memory_console(keys);
    create_tds_procedure();
    EXPECT_EQ(current_run().cancelled, 1) << keys;
    EXPECT_FALSE(exists("A.TDS")) << keys;
    EXPECT_FALSE(exists("MAKEIT.TXT")) << keys;
  }
  // ADS: at a lower bound, at an even label's upper bound, at the forcible list.
  for (const char* keys : {"1\rB\r2\r-1\r0\r1\r1\r-1\r\x1b", "1\rB\r2\r-1\r0\r2\r1\r-1\r\r\x1b",
                           "1\rB\r2\r-1\r0\r1\r1\r-1\r\r\x1b"}) {
    start_memory_console(keys);
    create_ads_procedure();
    EXPECT_EQ(current_run().cancelled, 1) << keys;
    EXPECT_FALSE(exists("B.ADS")) << keys;
    EXPECT_FALSE(exists("MAKEIT.TXT")) << keys;
  }
}

// Legacy layout: banner, signature, endian word, block 0 with 2 states,
// state 1 marked, 0 -1-> target, state 1 vocal 12 (16-bit output).
void write_legacy_des(const std::string& path, uint32_t target = 1) {
  std::string bytes = "BOLK DES file. Version 1.0\x1aZ8^0L;1";
  auto word = [&bytes](uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  word(0xFF00AA55);
  word(0);
  word(0);
  word(2);
  word(0);
  word(1);
  word(0xFFFFFFFF);
  word(0);
  bytes += std::string("\x01\x00", 2);
  word((1u << 22) | target);
  word(0xFFFFFFFF);
  word(1);
  bytes += std::string("\x0c\x00", 2);
  word(0xFFFFFFFF);
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(ProcCreateTest, LegacyFileIsConvertedWithoutRecord) {
  write_legacy_des(user_dir + "OLD.DES");
  start_memory_console("3\rOLD\rNEW\r");
  create_tds_procedure();  // no return prompt follows
  EXPECT_FALSE(exists("MAKEIT.TXT"));
  tds converted;
  int32_t code = 0;
  ASSERT_EQ(read_tds(converted, code, user_dir + "NEW"), 1);
  ASSERT_EQ(converted.states.size(), 2u);
  EXPECT_TRUE(is_marked(converted.states[1]));
  EXPECT_EQ(vocal_field(converted.states[1]), 12u);
  EXPECT_EQ(converted.states[0].trans, (std::vector<des_tran>{{1, 1}}));
}

TEST_F(ProcCreateTest, LegacyFileWithATargetOutsideIsNotConverted) {
  write_legacy_des(user_dir + "OLD.DES", 5);
  start_memory_console("3\rOLD\rNEW\r");
  ::testing::internal::CaptureStderr();
  create_tds_procedure();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Corrupted DES file: " + user_dir + "OLD.DES\n");
  EXPECT_FALSE(exists("NEW.TDS"));
  EXPECT_FALSE(exists("MAKEIT.TXT"));
}

// A write that fails is said, with its reason, and not taken for success.
TEST_F(ProcCreateTest, LegacyFileThatCannotBeWrittenSaysSo) {
  write_legacy_des(user_dir + "OLD.DES");
  start_memory_console("\r");
  run_request<unary_request>(run_legacy_des, {slot_for("OLD", ".DES"), slot_for("GONE/NEW", ".TDS")});
  EXPECT_TRUE(ever_shown("GONE/NEW was not filed: No such file or directory."));
  EXPECT_FALSE(exists("MAKEIT.TXT"));
}

TEST_F(ProcCreateTest, TemplateOptionWritesTheBlankTemplate) {
  start_memory_console("2\rT\r\r");
  create_ads_procedure();
  EXPECT_TRUE(exists("T.AAS"));
  EXPECT_FALSE(exists("MAKEIT.TXT"));
  EXPECT_TRUE(ever_shown("T.AAS to T.ADS"));
  EXPECT_TRUE(ever_shown("return to VORK, and use FD to convert"));
}

TEST_F(ProcCreateTest, TemplateReplacesALinkInsteadOfWritingThroughIt) {
  const std::string outside = dir + "_outside";
  std::ofstream(outside) << "kept\n";
  std::filesystem::create_symlink(outside, user_dir + "T.ATS");
  start_memory_console("2\rT\r\r\r");  // Enter accepts the overwrite question
  create_tds_procedure();
  std::ifstream kept(outside);
  std::string line;
  std::getline(kept, line);
  EXPECT_EQ(line, "kept");
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(user_dir + "T.ATS")));
  std::ifstream written(user_dir + "T.ATS");
  std::getline(written, line);
  EXPECT_EQ(line, "# VORK ATS Template");
  std::filesystem::remove(outside);
}

}  // namespace

namespace {

// Keys up to the vocal entry of a 2-state TDS A without tick: transitions
// 0 -L-> 1 for the labels 1 to `labels`, then `vocal` vocal entries for state 0.
std::string keys_to_vocal_end(int labels, int vocal) {
  std::string keys = "1\rA\r2\r-1\r";
  for (int label = 1; label <= labels; ++label) keys += "0\r" + std::to_string(label) + "\r1\r";
  keys += "-1\r";
  for (int i = 0; i < vocal; ++i) keys += "0\r" + std::to_string(10 + i) + "\r";
  return keys;
}

void run_until_keys_end(const std::string& keys) {
  start_memory_console(keys);
  try {
    create_tds_procedure();
  } catch (const console_end_of_input&) {
  }
}

TEST_F(ProcCreateTest, VocalEntryScrollsUnderASevenRowHeading) {
  // Entries fill rows 6 to 21; the next field moves the screen up and clears
  // the heading rows 0 to 6, so row 6 stays empty above the entries.
  run_until_keys_end(keys_to_vocal_end(1, 16));
  EXPECT_EQ(screen_row(0), "CREATE(A)");
  EXPECT_EQ(screen_row(4), "To quit, enter -1 for State.");
  EXPECT_EQ(screen_row(6), "");
  EXPECT_EQ(screen_row(7), "State:  0           Output:  12");
  EXPECT_EQ(screen_row(20), "State:  0           Output:  25");
  EXPECT_EQ(screen_row(21), "State:");
  EXPECT_EQ(screen_row(23), "Press <ESC> to cancel");
}

TEST_F(ProcCreateTest, ForcibleListStaysOnTheScreenUntilAFieldReachesRow22) {
  // After 8 vocal entries (rows 6 to 13) and "-1" on row 14 the list text
  // ends on row 20 and the first field stands on row 21: no new screen.
  run_until_keys_end(keys_to_vocal_end(14, 8) + "-1\r");
  EXPECT_EQ(screen_row(2), "Enter vocal states with output: integer in 10,...,99");
  EXPECT_EQ(screen_row(15), "Enter list of forcible events in");
  EXPECT_EQ(screen_row(19), "To quit, enter -1");
  EXPECT_EQ(cursor_row(), 21);
  // One vocal entry more: the field would reach row 22, so the list is
  // written again under the heading.
  run_until_keys_end(keys_to_vocal_end(14, 9) + "-1\r");
  EXPECT_EQ(screen_row(0), "CREATE(A)");
  EXPECT_EQ(screen_row(2), "Enter list of forcible events in");
  EXPECT_EQ(screen_row(6), "To quit, enter -1");
  EXPECT_EQ(cursor_row(), 8);
}

}  // namespace
