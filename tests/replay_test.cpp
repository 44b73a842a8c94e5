// Replay of a MAKEIT log: records split and unwrapped exactly as written,
// parsed back into the commands that made them, Edit change lists read back
// into their scripts, and whole studies re-made from the log alone.
#include "cli/replay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/edit_changes.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/makeit.h"
#include "shell/procedure_table.h"
#include "shell/requests.h"
#include "store/io_desff.h"
#include "tests/session_util.h"
#include "tests/test_random.h"
#include "tests/user_dir_fixture.h"

namespace {

namespace fs = std::filesystem;

using words = std::vector<std::string>;

// Filled by listen() with the text of each record as its writer made it, before the log wraps it,
// so a test can compare split_log()'s result with it. It outlives a single test, so a test clears
// it before installing the listener.
std::vector<std::string> listened;
void listen(const std::string& text, bool) { listened.push_back(text); }

// Each test starts with a user directory holding six sample templates already filed, so MAKEIT
// begins with six Create records. Tests that count records or expect a record number build on that
// six.
class ReplayTest : public user_dir_test {
 protected:
  void SetUp() override {
    user_dir_test::SetUp();
    for (const char* name : {"MACH1.ATS", "MACH2.ATS", "BUF1.ATS", "TBUF1.ATS", "TMACH1.AAS", "TMACH2.AAS"})
      fs::copy_file(std::string(VORK_SOURCE_DIR) + "/examples/" + name, user_dir + name);
    // Filing writes one record per template. Adding a sample here shifts the numbers tests expect:
    // UNMARKED's Timed_Graph is record 8 and the rebuilt Creates number 8.
    ASSERT_EQ(command({"file-all"}), status_done);
  }
  void TearDown() override {
    // Removed here as well as in the test that installs it, because a failed ASSERT leaves the
    // test body early and would otherwise keep listen() installed for the tests that follow.
    set_record_listener(nullptr);
    user_dir_test::TearDown();
  }

  // Runs a command in this process from the same words a user would type and returns its status.
  // parse_record() gives back words of this form, so they can be compared directly with what was
  // passed here.
  static int command(const words& w, bool clock = false) {
    command_settings settings;
    settings.quiet = true;
    settings.clock = clock;
    return run_command_words(w, settings);
  }
  // Runs a procedure from a ready-made request, with no command words involved. This lets a test
  // pass an automaton or an edit script built in memory, with the console started and stopped
  // around the single run.
  template <class Request>
  static void quietly(void (*run)(const Request&), const Request& request) {
    start_command_console();
    run_request<Request>(run, request);
    stop_console();
  }
  // The records logged from byte `from` on.
  std::vector<log_record> records_from(std::size_t from) const { return split_log(makeit().substr(from)); }
};

name_slot tds_slot(const std::string& name) { return slot_for(name, ".TDS"); }
name_slot ads_slot(const std::string& name) { return slot_for(name, ".ADS"); }

// A ring of n states under label 11, state 0 marked; `reversed` numbers the
// states the other way round, so that only 0 keeps its number.
tds ring(int32_t n, bool reversed) {
  // With n = 3 the plain ring runs 0, 1, 2, 0 and the reversed one 0, 2, 1, 0. Both are the same
  // cycle from the marked state 0, so they are isomorphic, but the correspondence between them has
  // to rename the other states.
  tds ring;
  ring.states.resize(static_cast<std::size_t>(n));
  ring.states[0].status |= marked_flag;
  for (int32_t s = 0; s < n; ++s) {
    // The modulo brings both ends back into 0 to n-1. For n = 40 reversed, s = 0 gives 0 to 39, s
    // = 1 gives 39 to 38, and s = 39 gives 1 to 0, which closes the ring.
    const int32_t from = reversed ? (n - s) % n : s, to = reversed ? (n - s - 1 + n) % n : (s + 1) % n;
    insert_tran(ring.states[static_cast<std::size_t>(from)].trans, 11, to);
  }
  return ring;
}

// --- Splitting and unwrapping ---------------------------------------------------

// Long records of every indent (a result name's, a verdict's, Localize's
// fixed 4) with clock-mode timing notes come back as their writers made
// them, before the log wrapped them.
TEST_F(ReplayTest, RecordsComeBackAsTheirWritersMadeThem) {
  // Set directly because quietly() takes no settings. It must be on before the first run, since
  // the log is later searched for the timing note.
  clock_mode = true;
  // Taken before the listener is installed, so that the slice of the log and the list of heard
  // records cover the same runs and leave out the six records of SetUp.
  const std::size_t from = makeit().size();
  listened.clear();
  set_record_listener(listen);
  // These names are 20 characters long. A Sync record of three such names already takes 70
  // characters up to its closing parenthesis, so the counts after it push it past the 74 of a full
  // line. Copying the files, instead of making them with a procedure, adds no record.
  for (const char* name : {"FIRST_MACHINE_OF_TWO", "SECOND_MACHINE_OF_TW"})
    fs::copy_file(user_dir + (name[0] == 'F' ? "MACH1.TDS" : "MACH2.TDS"), user_dir + name + ".TDS");
  // The 100 odd labels from 1 to 199 take 344 characters with their commas, so a Selfloop record
  // that lists them runs over several continuation lines, not just one.
  event_list many;
  for (uint16_t label = 1; label < 200; label += 2) many.push_back(label);
  quietly<binary_request>(run_sync, {tds_slot("FIRST_MACHINE_OF_TWO"), tds_slot("SECOND_MACHINE_OF_TW"),
                                     tds_slot("PLANT_OF_TWO_MACHINE")});
  quietly<binary_request>(run_supcon,
                          {tds_slot("PLANT_OF_TWO_MACHINE"), tds_slot("BUF1"), tds_slot("SUPER")});
  quietly<label_request>(run_selfloop_tds, {tds_slot("MACH1"), tds_slot("SELFLOOPED"), many, {}, {13, 15}});
  // One bound for each label of the list, in the same order, which makes the timed Selfloop record
  // longer still than the untimed one.
  time_bound_list bounds;
  for (uint16_t label : many) bounds.push_back({label, 1, max_time_bound, 0});
  quietly<label_request>(run_selfloop_ads, {ads_slot("TMACH1"), ads_slot("TS"), many, bounds, {13}});
  quietly<create_tds_request>(run_create_tds, {tds_slot("RING"), ring(40, false)});
  quietly<create_tds_request>(run_create_tds, {tds_slot("GNIR"), ring(40, true)});
  // The reversed numbering makes the true verdict carry a long correspondence list, which is what
  // wraps a verdict's record. The next call compares 40 states with MACH1's two, so the other
  // verdict is recorded as well.
  quietly<verdict_request>(run_isomorph_tds, {tds_slot("RING"), tds_slot("GNIR")});
  quietly<verdict_request>(run_isomorph_tds, {tds_slot("RING"), tds_slot("MACH1")});
  quietly<localize_request>(run_localize, {tds_slot("PLANT_OF_TWO_MACHINE"),
                                           tds_slot("SUPER"),
                                           tds_slot("LOCALIZED_EVENT_CONT"),
                                           tds_slot("LOCALIZED_TICK_CONTR"),
                                           {11, 21}});
  set_record_listener(nullptr);
  // Nine requests ran, but Localize writes two records, one for its event controllers and one for
  // the tick controller, which makes ten.
  ASSERT_EQ(listened.size(), 10u);

  const std::string log = makeit().substr(from);
  EXPECT_NE(log.find("Computing time = "), std::string::npos);
  EXPECT_NE(log.find("\n       "), std::string::npos);  // a verdict wrapped
  EXPECT_NE(log.find("\n    "), std::string::npos);     // Localize wrapped
  const std::vector<log_record> records = split_log(log);
  ASSERT_EQ(records.size(), listened.size());
  // Walks through the log in step with the records, so that the line number of each can be worked
  // out independently of split_log().
  std::size_t offset = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].text, listened[i]) << i;
    // Only the first 12 characters are searched for, because the log may break a longer text with
    // a newline and an indent. They lie well inside the first 74-character line.
    offset = log.find(listened[i].substr(0, 12), offset);
    EXPECT_EQ(records[i].line, 1 + std::count(log.begin(), log.begin() + static_cast<long>(offset), '\n'))
        << i;
    // Moves past the start of this record, so that the next search cannot find the same place
    // again when two records begin alike.
    ++offset;
  }
}

// Only a full line followed by the indent continues a record; a short line
// or other blanks start a line of their own, and the timing note goes even
// when it follows a full line.
TEST(ReplayRecords, ContinuationOnlyAfterAFullLine) {
  // The opening part is 16 characters, and 58 digits bring it to 74, the width at which the log
  // breaks a line. The result name R with " = " after it is 4 characters wide, so 4 blanks are the
  // indent a continuation of this record must have.
  const std::string full = "R = Selfloop(G,[" + std::string(58, '1') + "";
  ASSERT_EQ(full.size(), 74u);
  EXPECT_EQ(unwrapped_record(full + "\n     1])  (1,1)"),
            full + " 1])  (1,1)");  // blank after the indent kept
  EXPECT_EQ(unwrapped_record(full + "\n    1])  (1,1)"), full + "1])  (1,1)");
  EXPECT_EQ(unwrapped_record(full + "\n   Computing time =      0 sec"), full);
  // The indent is right here but the first line is short, so the log cannot have broken it and the
  // newline stays in the text. The next case is the reverse: a full line, but 2 blanks instead of
  // 4.
  EXPECT_EQ(unwrapped_record("R = Trim(G)  (1,0)\n    x"), "R = Trim(G)  (1,0)\n    x");
  EXPECT_EQ(unwrapped_record(full + "\n  x"), full + "\n  x");
  const std::vector<log_record> records = split_log("A = Trim(B)  (1,0)\n\n\nC = Trim(A)  (1,0)\n\n");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].text, "C = Trim(A)  (1,0)");
  EXPECT_EQ(records[1].line, 4);
}

// --- Parsing: every record form back into the words that made it --------------

TEST_F(ReplayTest, EveryRecordFormGivesBackTheCommandThatWroteIt) {
  // These four results are operands for the cases below. They are made before any case measures
  // the log, so their records do not mix with those under examination.
  ASSERT_EQ(command({"sync", "MACH1", "MACH2", "PLANT"}), status_done);
  ASSERT_EQ(command({"supcon", "PLANT", "BUF1", "SUPER"}), status_done);
  ASSERT_EQ(command({"comp", "TMACH1", "TMACH2", "TPLANT"}), status_done);
  ASSERT_EQ(command({"vocalize", "MACH1", "MV", "--outputs", "0:11:10"}), status_done);
  struct record_case {
    words given;     // the command run
    words replayed;  // what its record gives back, when not the same words
  };
  // The order matters in places: outconsis makes the MO that hiconsis reads, and hiconsis makes
  // the MH that higen reads. The second list is filled in where the record says less than the
  // command or says it differently: --mark-all leaves no trace, and Mutex pairs come back in
  // rising order, so 1:1,0:0 returns as 0:0,1:1.
  const record_case cases[] = {
      {{"trim", "PLANT", "R"}, {}},
      {{"atrim", "TPLANT", "R"}, {}},
      {{"recode", "SUPER", "R"}, {}},
      {{"arecode", "TPLANT", "R"}, {}},
      {{"sync", "MACH1", "MACH2", "BUF1", "R"}, {}},
      {{"meet", "PLANT", "BUF1", "R"}, {}},
      {{"comp", "TMACH2", "TMACH1", "R"}, {}},
      {{"supcon", "PLANT", "BUF1", "R"}, {}},
      {{"condat", "PLANT", "SUPER", "R"}, {}},
      {{"minstate", "SUPER", "R"}, {}},
      {{"timed_graph", "TPLANT", "R", "--mark-all"}, {"timed_graph", "TPLANT", "R"}},
      {{"selfloop", "MACH1", "R", "--events", "0,13", "--forcible", "13"}, {}},
      {{"aselfloop", "TMACH1", "R", "--events", "13,14", "--forcible", "13", "--bounds", "13:2:1000,14:0:5"},
       {}},
      {{"complement", "MACH1", "R", "--events", "99"}, {}},
      {{"complement", "MACH1", "R"}, {}},
      {{"acomplement", "TMACH1", "R"}, {}},
      {{"acomplement", "TMACH1", "R", "--events", "14", "--bounds", "14:2:5"}, {}},
      {{"mutex", "MACH1", "MACH2", "R", "--pairs", "1:1"}, {}},
      {{"amutex", "TMACH1", "TMACH2", "R", "--pairs", "1:1,0:0"},
       {"amutex", "TMACH1", "TMACH2", "R", "--pairs", "0:0,1:1"}},
      {{"isomorph", "SUPER", "SUPER"}, {}},
      {{"isomorph", "PLANT", "SUPER"}, {}},
      {{"aisomorph", "TMACH1", "TMACH1"}, {}},
      {{"nonconflict", "PLANT", "SUPER"}, {}},
      {{"project", "PLANT", "R", "--null", "12,22"}, {}},
      {{"project", "PLANT", "R", "--image", "11"}, {}},
      {{"project", "PLANT", "R", "--image", ""}, {}},
      {{"convert", "PLANT", "R", "--pairs", "11:13"}, {}},
      {{"allevents", "PLANT", "R"}, {}},
      {{"supnorm", "BUF1", "PLANT", "R", "--null", "22"}, {}},
      {{"outconsis", "MV", "MO"}, {}},
      {{"hiconsis", "MO", "MH"}, {}},
      {{"higen", "MH", "R"}, {}},
      {{"supreduce", "PLANT", "SUPER", "R"}, {}},
      {{"localize", "PLANT", "SUPER", "R", "T", "--events", "11"}, {}},
      {{"edit", "SUPER", "R", "--changes", "[mark +[1]],[trans +[0,11,1],-[1,12,0]],rch"}, {}},
      {{"aedit", "TMACH1", "R", "--changes", "[changed time bounds [ 12 [   1,   3]]]"}, {}},
  };
  for (const record_case& c : cases) {
    // The log grows at its end, so its size before the run is where the records of this command
    // begin.
    const std::size_t from = makeit().size();
    const int status = command(c.given);
    // status_false is accepted because a verdict command such as isomorph on PLANT and SUPER may
    // rightly answer no. A higher status means that the command did not run.
    ASSERT_LE(status, status_false) << c.given[0];
    const std::vector<log_record> records = records_from(from);
    ASSERT_FALSE(records.empty()) << c.given[0];
    // The following record is offered too, because a Localize command is spread over two of them.
    // The reader reports how many it used, and that must be the number the command wrote.
    const replay_step step = parse_record(records[0].text, records.size() > 1 ? &records[1].text : nullptr);
    EXPECT_EQ(step.kind, replay_kind::command) << records[0].text << ": " << step.why;
    EXPECT_EQ(step.words, c.replayed.empty() ? c.given : c.replayed) << records[0].text;
    EXPECT_EQ(step.records, records.size()) << records[0].text;
    EXPECT_EQ(step.timed_graph, c.given[0] == "timed_graph");
    // A record with an empty result is a verdict, and its answer must match the status the command
    // returned. A record that names a result carries -1 instead.
    EXPECT_EQ(step.verdict, step.result.empty() ? status : -1) << records[0].text;
  }
  // The vocal outputs are not in a Vocalize record: it is not guessed at.
  const replay_step vocalized = parse_record("MV = Vocalize(MACH1,[[0,11,1]])  (3,2)", nullptr);
  EXPECT_EQ(vocalized.kind, replay_kind::refused);
  EXPECT_NE(vocalized.why.find("outputs"), std::string::npos);
}

// Where both answers to "Mark only default timers ?" give one graph (no
// state is marked), a Timed_Graph record replays without --check.
TEST_F(ReplayTest, TimedGraphWhoseAnswersAgreeReplaysWithoutCheck) {
  ads unmarked;
  // No state is given the marked flag, which is what makes the two answers agree. TMACH1 below is
  // the contrast, where the answers give different graphs and the record alone cannot settle which
  // was meant.
  unmarked.states = make_states(2, {{0, 11, 1}, {1, 12, 0}});
  unmarked.bounds = {{11, 1, max_time_bound, 0}, {12, 1, 2, 0}};
  quietly<create_ads_request>(run_create_ads, {ads_slot("UNMARKED"), unmarked});
  ASSERT_EQ(command({"timed_graph", "UNMARKED", "TG", "--mark-all"}), status_done);
  ASSERT_EQ(command({"timed_graph", "TMACH1", "TM"}), status_done);
  temp_dir again;
  testing::internal::CaptureStdout();
  // The third argument leaves checking off, so the replay cannot look at the file beside the log
  // to learn which answer was given.
  const int status = replay_log(makeit_path(), again.path, false, command_settings{});
  const std::string out = testing::internal::GetCapturedStdout();
  // One record that cannot be replayed decides the status of the whole replay, even though the
  // record before it was reproduced.
  EXPECT_EQ(status, status_refused);
  // Six records from SetUp and the Create of UNMARKED come first, which makes this one the eighth.
  EXPECT_NE(out.find("record 8: TG = Timed_Graph(UNMARKED)"), std::string::npos) << out;
  EXPECT_NE(out.find("TG = Timed_Graph(UNMARKED)  (5,7): reproduced\n"), std::string::npos) << out;
  EXPECT_NE(out.find("TM = Timed_Graph(TMACH1)  (5,7): not replayable: the record does not say"), std::string::npos)
      << out;
  EXPECT_EQ(user_dir, dir + "/");  // the user directory is the test's again
}

// A Create or ACreate record holds the whole automaton: rebuilt from it, it
// is written byte for byte as the file the record was made with.
TEST_F(ReplayTest, CreateRecordsRebuildTheirFiles) {
  // Marks, transitions, vocal outputs and forcible labels are all present, so each has to survive
  // the trip through the record text. EMPTY covers the other end, an automaton without states.
  tds vocal = make_tds(3, {{0, 11, 1}, {1, 12, 2}, {2, 13, 0}, {2, 15, 1}});
  vocal.states[1].status |= marked_flag;
  set_vocal_field(vocal.states[1], 20);
  set_vocal_field(vocal.states[2], 30);
  vocal.forcible = {13, 15};
  quietly<create_tds_request>(run_create_tds, {tds_slot("VOCAL"), vocal});
  quietly<create_tds_request>(run_create_tds, {tds_slot("EMPTY"), tds{}});
  // The rebuilt files go to a directory of their own. Written into the user directory, they would
  // replace the files they are compared with.
  temp_dir rebuilt;
  int creates = 0;
  // The whole log can be read this way because filing the templates and the two runs above write
  // nothing but Create records. Each therefore parses without a following record.
  for (const log_record& record : split_log(makeit())) {
    const replay_step step = parse_record(record.text, nullptr);
    ASSERT_NE(step.kind, replay_kind::refused) << record.text << ": " << step.why;
    const bool timed = step.kind == replay_kind::create_ads;
    const std::string base = rebuilt.file(step.result);
    ASSERT_GT(timed ? write_ads(step.created_ads, 0, base) : write_tds(step.created_tds, 0, base), 0);
    const std::string extension = timed ? ".ADS" : ".TDS";
    EXPECT_EQ(read_bytes(base + extension), read_bytes(user_dir + step.result + extension)) << record.text;
    EXPECT_EQ(step.writes, words{step.result + extension});
    ++creates;
  }
  // The six filed templates plus VOCAL and EMPTY. The count also shows that the loop did not pass
  // merely by finding nothing to read.
  EXPECT_EQ(creates, 8);
}

// Records edited by hand at random never break the reader: each is read as
// some procedure's command or refused, and an automaton read from one is
// sound.
TEST_F(ReplayTest, RecordsEditedAtRandomAreReadOrRefused) {
  // The commands supply different record forms to damage: lists of events and bounds, a verdict
  // with its correspondence, Localize's pair of records and an Edit change list. SetUp's Create
  // records are in the pool too.
  ASSERT_EQ(command({"sync", "MACH1", "MACH2", "PLANT"}), status_done);
  ASSERT_EQ(command({"supcon", "PLANT", "BUF1", "SUPER"}), status_done);
  ASSERT_EQ(command({"aselfloop", "TMACH1", "R", "--events", "13", "--bounds", "13:2:1000"}), status_done);
  ASSERT_EQ(command({"isomorph", "SUPER", "SUPER"}), status_done);
  ASSERT_EQ(command({"localize", "PLANT", "SUPER", "L", "T", "--events", "11"}), status_done);
  ASSERT_EQ(command({"edit", "SUPER", "E", "--changes", "[mark +[1]],[trans +[0,11,1],-[1,12,0]],rch"}),
            status_done);
  const std::vector<log_record> records = split_log(makeit());
  // The characters that records are themselves made of, so a damaged text often stays close to a
  // valid one and gets deep into the reader instead of failing at its first character.
  const std::string alphabet = "0123456789,[]() -=+;ASTabc";
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  test_random rng(27);
  int read = 0;
  for (int round = 0; round < 4000; ++round) {
    const std::size_t r = static_cast<std::size_t>(rng.below(static_cast<int64_t>(records.size())));
    // A fresh copy in each round, so that edits do not pile up over the rounds until nothing
    // readable is left.
    std::string text = records[r].text;
    for (int edits = rng.between(1, 3); edits > 0; --edits) {
      // The position may equal the length, which allows an insertion after the last character.
      // Replacing and erasing need a character at that position, so they do nothing there.
      const std::size_t at = static_cast<std::size_t>(rng.below(static_cast<int64_t>(text.size()) + 1));
      const char c = alphabet[static_cast<std::size_t>(rng.below(static_cast<int64_t>(alphabet.size())))];
      const int how = rng.below(3);
      if (how == 0 && at < text.size()) text[at] = c;
      if (how == 1) text.insert(at, 1, c);
      if (how == 2 && at < text.size()) text.erase(at, 1);
    }
    // The record that follows is passed undamaged, so a damaged first half of Localize can still
    // be read together with its second half. The last record has none after it.
    const std::string* next = r + 1 < records.size() ? &records[r + 1].text : nullptr;
    const replay_step step = parse_record(text, next);
    if (step.kind == replay_kind::refused) {
      EXPECT_FALSE(step.why.empty()) << text;
      continue;
    }
    ++read;
    if (step.kind == replay_kind::command) {
      EXPECT_NE(find_command(step.words[0]), nullptr) << text;
    } else {
      // Counts and state numbers in a damaged Create record may still look plausible, so an
      // accepted automaton is checked itself, in whichever of the two forms was read.
      EXPECT_TRUE(operand_is_sound(step.kind == replay_kind::create_tds ? step.created_tds.states
                                                                        : step.created_ads.states))
          << text;
    }
  }
  // Without this the test would also pass if the reader refused all 4000 texts and the checks on
  // accepted ones were never reached.
  EXPECT_GT(read, 100);  // many edits leave a record that still reads
}

// --- Edit change lists ----------------------------------------------------------

std::string change_list(const std::string& record) {
  // Cuts the change list out of an Edit record: from "E3 = Edit(PLANT,[voc [1,20]])  (4,8)" it
  // returns "[voc [1,20]]". With no changes, as in "E1 = Edit(PLANT)  (4,8)", the first comma lies
  // in the counts, beyond the closing parenthesis, and the result is empty.
  const std::size_t open = record.find('(');
  const std::size_t comma = record.find(',', open);
  const std::size_t close = record.rfind(")  (");
  if (comma == std::string::npos || comma > close) return "";
  return record.substr(comma + 1, close - comma - 1);
}

// Script -> record -> script -> the same record and the same file: "*"
// logged as the states it stood for, grown states, repeated forcible
// labels, outputs, uniform changes, deletions, bounds and the reach.
TEST_F(ReplayTest, EditChangeListsRunToTheSameRecordAndFile) {
  ASSERT_EQ(command({"sync", "MACH1", "MACH2", "PLANT"}), status_done);
  // `timed` picks the file extension, the procedure and the rules the change list is read by, so
  // it must agree with the kind of automaton `operand` names.
  struct edit_case {
    bool timed;
    const char* operand;
    edit_script script;
  };
  // PLANT has four states, 0 to 3, so marking state 5 makes the automaton grow. all_states is the
  // "*" that the record has to spell out as single states.
  edit_script marks;
  marks.marks = {5, all_states};
  marks.unmarks = {0, 2};
  // Target state 6 grows the automaton again, label 13 is made forcible twice, and 11 is both
  // added and deleted. Removing state 3 and asking for the reach then renumber or drop states, so
  // the result depends on these changes being replayed in full.
  edit_script transitions;
  transitions.transitions_edited = true;
  transitions.added = {{0, 13, 6}, {all_states, 15, 0}};
  transitions.removed = {{1, 12, 0}, {all_states, 21, 2}};
  transitions.forcible_added = {13, 11, 13, 0};
  transitions.forcible_deleted = {11};
  transitions.deleted = {3};
  transitions.reach = true;
  edit_script outputs;
  outputs.outputs = {{2, 20}, {1, 30}, {7, 0}};
  outputs.uniform = {{0, 40}, {30, 50}};
  // Label 12 is given two bounds, and the labels are out of order. A change list with two
  // different bounds for one label is refused when read, so the round trip requires the record to
  // hold a single one for 12.
  edit_script bounds;
  bounds.bounds = {{12, 1, 3}, {11, 4, 9}, {12, 2, 5}};
  bounds.marks = {1};
  bounds.transitions_edited = true;
  bounds.added = {{1, 11, 1}};
  bounds.forcible_deleted = {11};
  const edit_case cases[] = {
      {false, "PLANT", marks}, {false, "PLANT", transitions}, {false, "PLANT", outputs},
      {false, "PLANT", {}},    {true, "TMACH1", bounds},      {true, "TMACH1", marks},
  };
  for (const edit_case& c : cases) {
    const char* extension = c.timed ? ".ADS" : ".TDS";
    // Runs one edit and returns its record, the last in the log. The caller varies just the result
    // name and the script, so two calls can be compared.
    auto edit = [&](const std::string& result, const edit_script& script) {
      quietly<edit_request>(c.timed ? run_edit_ads : run_edit_tds,
                            {slot_for(c.operand, extension), slot_for(result, extension), script});
      const std::vector<log_record> records = split_log(makeit());
      return records.back().text;
    };
    const std::string first = edit("E1", c.script);
    const std::string changes = change_list(first);
    // The script read back is not compared with the one given, because the two may differ and
    // still mean the same, for instance where "*" has become a list of states. What is compared is
    // their effect: the record and the file each one makes.
    edit_script again;
    std::string why;
    ASSERT_TRUE(parse_edit_changes(changes, c.timed, again, why)) << first << ": " << why;
    const std::string second = edit("E2", again);
    // E1 and E2 have the same length, so replacing the first two characters must give exactly the
    // other record, and line breaks cannot fall differently.
    EXPECT_EQ(second, "E2" + first.substr(2)) << first;
    EXPECT_EQ(read_text("E2" + std::string(extension)), read_text("E1" + std::string(extension))) << first;
  }
  // A state given two outputs logs both: which came last cannot be told.
  edit_script twice;
  // Given as 30 and then 20, the outputs are logged as 20 and then 30. The sorted list no longer
  // shows the order they were given in, so the reader refuses it instead of choosing one.
  twice.outputs = {{1, 30}, {1, 20}};
  quietly<edit_request>(run_edit_tds, {tds_slot("PLANT"), tds_slot("E3"), twice});
  const std::string record = split_log(makeit()).back().text;
  ASSERT_EQ(change_list(record), "[voc [1,20],[1,30]]");
  edit_script parsed;
  std::string why;
  EXPECT_FALSE(parse_edit_changes(change_list(record), false, parsed, why));
  EXPECT_NE(why.find("two outputs"), std::string::npos) << why;
}

// The reader accepts only what the writer would print. Items must rise, numbers have no leading
// zero, sections keep their fixed order with nothing after rch, and bounds keep their padding:
// "[11 [" is refused where "[ 11 [" gets as far as the check on the label. "[voc [1,20]]" is
// refused here because the automaton is timed.
TEST(EditChanges, TextsNoEditRecordHoldsAreRefused) {
  const struct {
    const char* text;
    bool timed;
    // A fragment the reason must contain. It ties each text to its own refusal, so a case cannot
    // pass by failing for some other cause.
    const char* why;
  } cases[] = {
      {"[mark +[2],+[1]]", false, "rising"},
      {"[mark -[1],+[2]]", false, "mark"},
      {"[mark +[01]]", false, "mark"},
      {"[trans +[0,11,1]],[mark +[1]]", false, "in its place"},
      {"[mark +[1]],,rch", false, "in its place"},
      {"rch,[mark +[1]]", false, "nothing follows"},
      {"[voc [1,5]]", false, "out of range"},
      {"[voc [1,20]]", true, "in its place"},
      {"[changed time bounds [11 [   1,   3]]]", true, "changed time bounds"},
      {"[changed time bounds [ 11 [   1,   3]]]", true, "controllable"},
      {"[changed time bounds [ 12 [   1,   3]],[ 12 [   2,   3]]]", true, "two different bounds"},
      {"[trans +[0,1000,1]]", false, "out of range"},
      {"[states +[1]]", false, "states"},
  };
  for (const auto& c : cases) {
    edit_script script;
    std::string why;
    EXPECT_FALSE(parse_edit_changes(c.text, c.timed, script, why)) << c.text;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
  }
}

// `vork help edit` shows a change list the command takes.
TEST(EditChanges, TheHelpExamplesAreChangeLists) {
  int examples = 0;
  for (const procedure_entry& entry : procedure_table()) {
    const std::string example = entry.example;
    const std::size_t at = example.find("--changes \"");
    if (at == std::string::npos) continue;
    // The searched text is 11 characters long including its opening quote, so this is the first
    // character of the change list itself.
    const std::size_t start = at + 11;
    const std::string changes = example.substr(start, example.find('"', start) - start);
    edit_script script;
    std::string why;
    EXPECT_TRUE(parse_edit_changes(changes, std::string(entry.command) == "aedit", script, why))
        << example << ": " << why;
    ++examples;
  }
  // Two examples must be found, so removing one from the help or changing its quoting fails here
  // instead of leaving the loop with less to do.
  EXPECT_EQ(examples, 2);
}

// --- Records that cannot be re-run -----------------------------------------------

TEST(ReplayRecords, NonsenseIsNotReplayableAndSaysWhy) {
  // The texts go from no record at all to well-formed records that contradict themselves. Create
  // with one transition but the counts (2,2) is refused, and so is R = Create(S,...), whose result
  // and operand differ.
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"just some words", "not a record"},
      {"SUPER = Supcon(PLANT,BUF1  (6,8)", "never closed"},
      {"SUPER = Frobnicate(PLANT)  (6,8)", "no procedure"},
      {"SUPER = Supcon(PLANT)  (6,8)", "operands"},
      {"SUPER = Supcon(PLANT,BUF1)  (6,x)", "follows the parenthesis"},
      {"SUPER = Supcon(PLANT,BUF1)", "follows the parenthesis"},
      {"SUPER = Condat(PLANT,SUPER)  Maybe.", "follows the parenthesis"},
      {"R = Selfloop(G,[11,x])  (2,2)", "label list"},
      {"R = Selfloop(G,[11],[forcible 11])  (2,2)", "not a part"},
      {"R = Project(G,Some[11])  (2,2)", "Null"},
      {"maybe = Nonconflict(A,B)", "true or false"},
      {"true = Isomorph(A,B;[[1,x]])", "correspondence"},
      {"R = Edit(G,[mark +[2],+[1]])  (3,4)", "rising"},
      {"R = Create(R,[tran [0,11,5]])  (2,1)", "out of range"},
      {"R = Create(R,[tran [0,11,1]])  (2,2)", "writes an automaton"},
      {"R = Create(S,[mark 0])  (1,0)", "writes an automaton"},
      {"LOCT = Localize(PLANT,SUPER, [Tick])  (1,1)", "tick controller"},
      {"LOC = Localize(PLANT,SUPER,[11])  (1,1)", "does not follow"},
      {"A/B = Trim(G)  (1,0)", "not a name"},
  };
  for (const auto& c : cases) {
    // No following record is offered, which is what makes the last Localize case fail: its event
    // controller is readable, but the tick controller's record must come right after it. The case
    // before it is that second half standing alone.
    const replay_step step = parse_record(c.text, nullptr);
    EXPECT_EQ(step.kind, replay_kind::refused) << c.text;
    EXPECT_NE(step.why.find(c.why), std::string::npos) << c.text << ": " << step.why;
  }
}

// --- Whole studies, through the binary ------------------------------------------------

struct vork_run {
  // Stays -1 when the program did not end by itself, for example when a signal killed it, so that
  // it cannot be mistaken for a real exit status.
  int status = -1;
  std::string out, err;
};

// `vork ARGS` in `dir`, each argument quoted.
vork_run vork(const temp_dir& dir, const words& args) {
  // Single quotes keep the brackets, commas and blanks of a change list away from the shell. An
  // argument must therefore not contain a single quote itself.
  std::string command = "cd '" + dir.path + "' && '" + std::string(VORK_BINARY) + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  // Input comes from /dev/null, so a program that asks a question gets end of file and cannot hang
  // the test. The files out and err are overwritten by the next run in the same directory, which
  // is why their text is read at once.
  command += " </dev/null >out 2>err";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(dir.file("out")), read_text(dir.file("err"))};
}

// Replays USER/MAKEIT.TXT into a fresh AGAIN; true when every record was
// reproduced, and then the log made again is the log.
void expect_reproduced(const temp_dir& dir, const std::string& user, bool check = true) {
  fs::create_directory(dir.file("AGAIN"));
  words args = {"replay", user + "/MAKEIT.TXT", "--into", dir.file("AGAIN")};
  if (check) args.push_back("--check");
  const vork_run run = vork(dir, args);
  EXPECT_EQ(run.status, status_done) << run.out << run.err;
  // Comparing the number of "reproduced" lines with the number of records rules out a replay that
  // ends well but has passed over some of them.
  const std::size_t records = split_log(read_text(user + "/MAKEIT.TXT")).size();
  EXPECT_EQ(occurrences(run.out, ": reproduced\n"), static_cast<int>(records)) << run.out;
  EXPECT_EQ(read_text(dir.file("AGAIN/MAKEIT.TXT")), read_text(user + "/MAKEIT.TXT"));
}

TEST(ReplayStudy, TheIntroductionsFirstSession) {
  temp_dir dir;
  const std::string user = user_with_samples(dir, {"MACH1.ATS", "MACH2.ATS", "BUF1.ATS"});
  // The keys of an interactive session, one procedure to a line, as a user would press them. The
  // log it leaves is thus written by the menus and not by commands.
  const session run = run_session(dir.path,
                                  " tfd2\r\r"                 // file every template
                                  "3mach1\rmach2\rplant\r\r"  // Sync
                                  "5plant\rbuf1\rsuper\r\r"   // Supcon
                                  "7plant\rsuper\rsuper\r\r"  // Condat
                                  "xx");
  ASSERT_EQ(run.status, 0) << run.err;
  // With the templates gone, the replay has to rebuild the three automata from their Create
  // records alone.
  for (const char* template_file : {"MACH1.ATS", "MACH2.ATS", "BUF1.ATS"})
    fs::remove(user + "/" + template_file);
  expect_reproduced(dir, user);
  // The complete listing shows that nothing is left over: one file for each result, the Condat
  // table and the log made again.
  EXPECT_EQ(dir_names(dir.file("AGAIN")), (words{"BUF1.TDS", "MACH1.TDS", "MACH2.TDS", "MAKEIT.TXT",
                                                 "PLANT.TDS", "SUPER.DAT", "SUPER.TDS"}));
}

// The timed session marks every timer of an idle state; the record does not
// say so, and only the file beside the log tells.
TEST(ReplayStudy, TheIntroductionsTimedSession) {
  temp_dir dir;
  const std::string user = user_with_samples(dir, {"TMACH1.AAS", "TMACH2.AAS", "TBUF1.ATS"});
  const session run = run_session(dir.path,
                                  timed_plant_keys +
                                  "5tplant\rtbuf1\rtsuper\r\r"   // Supcon
                                  "7tplant\rtsuper\rtsuper\r\r"  // Condat
                                  "xx");
  ASSERT_EQ(run.status, 0) << run.err;
  // Works because --check is on: both answers can be tried against the TPLANT.TDS beside the log,
  // which shows the one that was given.
  expect_reproduced(dir, user);

  fs::create_directory(dir.file("BLIND"));
  // The same log without --check. The operand TPLANT.ADS is made again, but TPLANT.TDS is not, so
  // the refusal spreads to Supcon, which needs that file.
  const vork_run blind = vork(dir, {"replay", user + "/MAKEIT.TXT", "--into", dir.file("BLIND")});
  EXPECT_EQ(blind.status, status_refused);
  EXPECT_NE(blind.out.find("TPLANT = Timed_Graph(TPLANT)  (30,53): not replayable: the record does not say"),
            std::string::npos)
      << blind.out;
  EXPECT_NE(
      blind.out.find("TSUPER = Supcon(TPLANT,TBUF1)  (33,54): not replayable: TPLANT.TDS was never made"),
      std::string::npos)
      << blind.out;
}

// A study of Selfloop, Project, Supreduce, Condat and Edit made with
// commands; then a result changed beside the log differs, and a record
// edited into nonsense is not replayable, nor what needs its result.
TEST(ReplayStudy, ProceduresOfAStudyAndTheirFaults) {
  temp_dir dir;
  const std::string user = user_with_samples(dir, {"MACH1.ATS", "MACH2.ATS", "BUF1.ATS"});
  // BUF1, SIMSUP and SUPER are each written more than once, partly by procedures that read the
  // file they replace. A replay is right only if the records run in order and each finds the
  // contents its operand had at that moment.
  const std::vector<words> study = {
      {"file-all", "--tds"},
      {"sync", "MACH1", "MACH2", "PLANT"},
      {"supcon", "PLANT", "BUF1", "SUPER"},
      {"selfloop", "BUF1", "BUF1", "--events", "0,13", "--forcible", "13"},
      {"project", "PLANT", "PP", "--null", "12,22"},
      {"supreduce", "PLANT", "SUPER", "SIMSUP"},
      {"condat", "PLANT", "SIMSUP", "SIMSUP"},
      {"edit", "SUPER", "SUPER", "--changes", "[mark +[1],-[0]],[trans +[0,13,1]],rch"},
      {"nonconflict", "PLANT", "SUPER"},
      {"trim", "PP", "PPT"},
      {"selfloop", "MACH2", "M2F", "--events", "11", "--forcible", "11"},
  };
  for (const words& w : study) {
    words args = {"-d", user, "-q"};
    args.insert(args.end(), w.begin(), w.end());
    const vork_run run = vork(dir, args);
    // nonconflict may answer no, which is a valid outcome of the study, so status_false does not
    // end it.
    ASSERT_LE(run.status, status_false) << w[0] << ": " << run.err;
  }
  // The untouched study must replay in full first. The faults introduced below are then the sole
  // cause of the differences found.
  expect_reproduced(dir, user);

  // SUPER is made twice: only its last maker (the Edit) is compared.
  const std::vector<unsigned char> super = read_bytes(user + "/SUPER.TDS");
  std::vector<unsigned char> changed = super;
  // Flipping one bit of the last byte surely changes the file and keeps its length, so the
  // difference can be found only by comparing contents.
  changed.back() ^= 1;
  write_bytes(user + "/SUPER.TDS", changed);
  fs::create_directory(dir.file("CHANGED"));
  vork_run run = vork(dir, {"replay", user + "/MAKEIT.TXT", "--into", dir.file("CHANGED"), "--check"});
  // A difference gives status_false, while a record that cannot be replayed gives status_refused.
  // The test tells these two outcomes apart throughout.
  EXPECT_EQ(run.status, status_false) << run.out;
  EXPECT_EQ(occurrences(run.out, ": differs"), 1) << run.out;
  EXPECT_NE(run.out.find("Edit(SUPER,[mark +[1],-[0]],[trans +[0,13,1]],rch)  (6,9): differs: SUPER.TDS"),
            std::string::npos)
      << run.out;
  write_bytes(user + "/SUPER.TDS", super);

  // Counts the run does not give again: the record differs.
  const std::string log_made = read_text(user + "/MAKEIT.TXT");
  std::string log = log_made;
  // The record is 33 characters long, and the new text has the same length, so the lines of the
  // rest of the log stay where they were.
  log.replace(log.find("SUPER = Supcon(PLANT,BUF1)  (6,8)"), 33, "SUPER = Supcon(PLANT,BUF1)  (6,7)");
  write_text(user + "/MAKEIT.TXT", log);
  fs::create_directory(dir.file("COUNTS"));
  // Run without --check, because the counts stand in the record itself and a difference there
  // shows without looking at the files.
  run = vork(dir, {"--json", "replay", user + "/MAKEIT.TXT", "--into", dir.file("COUNTS")});
  EXPECT_EQ(run.status, status_false) << run.out;
  EXPECT_NE(
      run.out.find("{\"record\":5,\"line\":10,\"text\":\"SUPER = Supcon(PLANT,BUF1)  (6,7)\",\"outcome\":"
                   "\"differs\",\"why\":\"the record is now \\\"SUPER = Supcon(PLANT,BUF1)  (6,8)\\\"\"}\n"),
      std::string::npos)
      << run.out;
  // The newline in the searched text leaves out the object that opens the output, hence one less
  // than the number of records.
  EXPECT_EQ(occurrences(run.out, "\n{\"record\":"), static_cast<int>(split_log(log).size()) - 1);

  // Starts again from the log as the study wrote it, so the altered Supcon counts do not add a
  // fault to this part.
  log = log_made;
  const std::size_t at = log.find("PP = Project(PLANT,Null[12,22])");
  ASSERT_NE(at, std::string::npos);
  log.replace(at, 31, "PP = Project(PLANT,Nul[12,22])");
  // 11 is forcible in M2F only: the run refuses, and says why.
  log += "X = Sync(MACH1,M2F)  (4,8)  Blocked_events = None  \n\n";
  write_text(user + "/MAKEIT.TXT", log);
  fs::create_directory(dir.file("NONSENSE"));
  run = vork(dir, {"replay", user + "/MAKEIT.TXT", "--into", dir.file("NONSENSE"), "--check"});
  EXPECT_EQ(run.status, status_refused) << run.out;
  EXPECT_NE(run.out.find("PP = Project(PLANT,Nul[12,22])  (1,2): not replayable: the list is neither"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("PPT = Trim(PP)  (1,2): not replayable: PP.TDS was never made"), std::string::npos)
      << run.out;
  EXPECT_NE(
      run.out.find("X = Sync(MACH1,M2F)  (4,8)  Blocked_events = None  : not replayable: its run failed with "
                   "status 3 (The forcible events of both TDS are not consistent !; Please resolve !; "
                   "Forcible in M2F and not in MACH1: 11.)\n"),
      std::string::npos)
      << run.out;
  // The messages of the failed Sync belong in the reason of its record, so none of them may reach
  // the error output.
  EXPECT_EQ(run.err, "");
  // Three records are not reproduced: the damaged Project, the Trim that needs its result, and the
  // Sync that refuses. The rest must still run, since a refusal does not end the replay.
  EXPECT_EQ(occurrences(run.out, ": reproduced\n"), static_cast<int>(split_log(log).size()) - 3) << run.out;

  // The log's own directory is never replayed into.
  run = vork(dir, {"replay", user + "/MAKEIT.TXT", "--into", user});
  EXPECT_EQ(run.status, status_refused);
  EXPECT_EQ(read_text(user + "/MAKEIT.TXT"), log);
}

// SIGINT during a record's run ends the replay there, with status 130.
// Imports come again from the file beside the log: a file of several
// automata in one run, a file of one under its own name.
TEST(ReplayStudy, ImportsFromTheFilesBesideTheLog) {
  temp_dir dir;
  const std::string user = user_with_samples(dir, {"MACH1.ATS", "MACH2.ATS", "BUF1.ATS"});
  // Exports and imports pass through files in the user directory. The import of cell.cif replaces
  // PLANT and BUF1 by what the file holds, so the Supcon after it works on imported automata.
  for (const char* line : {"-q file-all --tds", "-q sync MACH1 MACH2 PLANT", "export PLANT BUF1 USER/cell.cif",
                           "export PLANT USER/plant.fsm", "import USER/cell.cif", "import USER/plant.fsm P2",
                           "supcon PLANT BUF1 SUP"})
    ASSERT_EQ(run_cli(dir.path, std::string("-d USER ") + line).status, 0) << line;
  fs::create_directory(dir.file("AGAIN"));
  const session again = run_cli(dir.path, "replay USER/MAKEIT.TXT --into AGAIN --check");
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  // The record holds the name of the file without its directory, so the replay can look for it
  // beside the log, wherever the log now is.
  EXPECT_NE(again.out.find("BUF1 = Import(cell.cif)  (2,6): reproduced"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("P2 = Import(plant.fsm)  (4,8): reproduced"), std::string::npos) << again.out;
  EXPECT_EQ(read_text(dir.file("AGAIN/SUP.TDS")), read_text(user + "/SUP.TDS"));

  // Unlike a Create record, an Import record does not contain the automaton, so without its file
  // it cannot be run again.
  fs::remove(user + "/plant.fsm");
  // The earlier results are cleared away first, so that a P2 left from the first replay cannot
  // stand in for the missing one.
  fs::remove_all(dir.file("AGAIN"));
  fs::create_directory(dir.file("AGAIN"));
  const session missing = run_cli(dir.path, "replay USER/MAKEIT.TXT --into AGAIN");
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.out.find("P2 = Import(plant.fsm)  (4,8): not replayable: the imported file plant.fsm is "
                             "not beside the log"),
            std::string::npos)
      << missing.out;
}

// Builds a log whose 23rd record takes long enough to be interrupted: 22 small automata, quickly
// made, and then their product.
TEST(ReplayStudy, StopBySignalEndsTheReplay) {
  temp_dir dir;
  std::string log, names;
  for (int i = 0; i < 22; ++i) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on
    // "literal" + std::string temporaries.
    std::string name = "M";
    name += std::to_string(10 + i);
    // Each automaton has two states and two labels of its own, 1 and 2 for M10 up to 43 and 44 for
    // M31. With no label shared, nothing restricts the product, and it reaches 2 to the power 22,
    // or 4194304 states.
    log += name + " = Create(" + name + ",[mark 0],[tran [0," + std::to_string(2 * i + 1) + ",1],[1," +
           std::to_string(2 * i + 2) + ",0]])  (2,2)\n\n";
    if (i > 0) names += ',';
    names += name;
  }
  log += "BIG = Sync(" + names + ")  (4194304,46137344)  Blocked_events = None  \n\n";
  log += "R = Trim(M10)  (2,2)\n\n";
  write_text(dir.file("MAKEIT.TXT"), log);
  fs::create_directory(dir.file("AGAIN"));
  // Waits until the line of record 22 is in the output, and a moment longer so that the Sync is
  // under way, before sending the signal. The kill -0 ends the waiting if the program is already
  // gone. The shell starts a background command with SIGINT ignored, so the stop depends on the
  // program setting its own handler. The final wait passes the program's status on.
  const std::string command =
      "cd '" + dir.path + "' && ('" + std::string(VORK_BINARY) +
      "' replay MAKEIT.TXT --into AGAIN >out 2>err </dev/null & pid=$!; "
      "until grep -q 'record 22:' out || ! kill -0 $pid 2>/dev/null; do sleep 0.05; done; sleep 0.2; "
      "kill -INT $pid; wait $pid)";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), status_stopped);
  const std::string out = read_text(dir.file("out"));
  // All the Creates are finished, the Sync is named but not completed, and the Trim after it is
  // never started, although it could have run. No BIG.TDS may be left from the interrupted run.
  EXPECT_EQ(occurrences(out, ": reproduced\n"), 22) << out;
  EXPECT_NE(out.find("record 23: BIG = Sync("), std::string::npos) << out;
  EXPECT_EQ(out.find("record 24"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir.file("AGAIN/BIG.TDS")));
}

// A result made again by a record that cannot be read is not compared at
// its earlier maker: the file beside the log may be the later one's.
TEST(ReplayStudy, ResultRemadeByAnUnreadableRecordIsNotCompared) {
  temp_dir dir;
  const std::string user = user_with_samples(dir, {"MACH1.ATS"});
  for (const words& w : std::vector<words>{{"-d", user, "-q", "file", "MACH1"},
                                           {"-d", user, "-q", "trim", "MACH1", "M"}})
    ASSERT_EQ(vork(dir, w).status, status_done) << w[3];
  write_text(user + "/MAKEIT.TXT", read_text(user + "/MAKEIT.TXT") + "M = Frobnicate(MACH1)  (2,2)\n\n");
  // Contents that no Trim could have made. If record 2 were compared with this file it would be
  // reported as differing, so "reproduced" below shows that the comparison was left out.
  write_text(user + "/M.TDS", "made by Frobnicate");
  fs::create_directory(dir.file("AGAIN"));
  const vork_run run = vork(dir, {"replay", user + "/MAKEIT.TXT", "--into", dir.file("AGAIN"), "--check"});
  EXPECT_EQ(run.status, status_refused) << run.out;
  // The full output is compared, so the order of the lines, the numbering and the absence of
  // further remarks are fixed as well.
  EXPECT_EQ(run.out,
            "record 1: MACH1 = Create(MACH1,[mark 0],[tran [0,11,1],[1,12,0]])  (2,2): reproduced\n"
            "record 2: M = Trim(MACH1)  (2,2): reproduced\n"
            "record 3: M = Frobnicate(MACH1)  (2,2): not replayable: no procedure writes a record "
            "\"Frobnicate\"\n");
}

}  // namespace
