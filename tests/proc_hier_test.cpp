// Whole-procedure tests of Vocalize, Outconsis, Hiconsis and Higen: keys
// typed, files and records checked, the refusals, the same run from a
// request, and the chain through the vork binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "cli/cli.h"

#include <filesystem>
#include <string>

#include "shell/console.h"
#include "shell/frame.h"
#include "shell/procedures.h"
#include "shell/requests.h"
#include "store/io_desff.h"
#include "tests/session_util.h"
#include "tests/user_dir_fixture.h"

namespace {

// "0:1>1 | 1(201)*:..." describe() with the outputs.
std::string with_outputs(const state_array& states) {
  std::string text;
  // States and transitions are written in stored order, so a comparison of this text also pins the
  // state numbering and the order of transitions, not just the shape of the graph.
  for (std::size_t i = 0; i < states.size(); ++i) {
    text.append(std::to_string(i));
    // A silent state gets no parentheses: state 3 with output 20 and 6 leading to 0 gives
    // "3(20):6>0 | ", the same state without output "3:6>0 | ".
    if (is_vocal(states[i])) text.append("(").append(std::to_string(vocal_field(states[i]))).append(")");
    text.append(is_marked(states[i]) ? "*:" : ":");
    for (const des_tran& t : states[i].trans)
      text.append(std::to_string(t.event)).append(">").append(std::to_string(t.target)).append(" ");
    text.append("| ");
  }
  return text;
}

// 0 -1-> 1 -3-> 3 -6-> 0 and 0 -2-> 2 -4-> 3, 0 marked, 1 forcible.
tds factory() { return make_tds(4, {{0, 1, 1}, {0, 2, 2}, {1, 3, 3}, {2, 4, 3}, {3, 6, 0}}, {0}, {1}); }

// Supplies the operand files. Tests call write_operands() first, then name those files in the
// keys, commands or requests they run.
struct ProcHierTest : user_dir_test {
  void write_operands() {
    // A failed ASSERT here returns from write_operands() only; the calling test goes on with the
    // remaining operands unwritten.
    ASSERT_GT(write_tds(factory(), 0, user_dir + "G"), 0);
    tds vocal_start = factory();
    // VS is G except for output 10 on state 0, which is enough for Outconsis, Hiconsis and Higen
    // to refuse it.
    set_vocal_field(vocal_start.states[0], 10);
    ASSERT_GT(write_tds(vocal_start, 0, user_dir + "VS"), 0);
    // Event 0 is the tick, so this two-state loop is refused by all four procedures.
    ASSERT_GT(write_tds(make_tds(2, {{0, 0, 1}, {1, 1, 0}}), 0, user_dir + "TICK"), 0);
    // Outputs 10..99 all in use after 0; 0 -1-> a silent state with two
    // outputs behind it needs a fresh one.
    std::vector<edge> edges{{0, 1, 91}, {91, 2, 1}, {91, 4, 2}};
    // State 0 leads to states 1..90 by the even events 2..180: k = 0 gives 2 to state 1, k = 89
    // gives 180 to state 90. With the edge 1 to state 91 that makes 92 states.
    for (int32_t k = 0; k < 90; ++k) edges.push_back({0, static_cast<uint16_t>(2 * k + 2), k + 1});
    tds full = make_tds(92, edges);
    // State 1 gets 10 and state 90 gets 99. States 0 and 91 stay silent, so 91 is the one that
    // needs an output when none is left.
    for (int32_t k = 0; k < 90; ++k) set_vocal_field(full.states[k + 1], static_cast<unsigned>(10 + k));
    ASSERT_GT(write_tds(full, 0, user_dir + "FULL"), 0);
  }
};

// The triples: 1 3 20; * 4 30; then refused: no transition 5 at 0, a second
// output for (1,3); * with an event nobody has adds nothing.
const char* const vocalize_keys = "G\rV\r1\r3\r20\r*\r4\r30\r0\r5\r10\r1\r3\r21\r*\r8\r10\r-1\r\r";

// The chain as commands writes what its keys write.
TEST_F(ProcHierTest, ChainAsCommandsAsByKeys) {
  write_operands();
  // Each step reads the file the step before wrote, so the four must run in this order.
  run(vocalize_procedure, vocalize_keys);
  run(outconsis_procedure, "V\rO\r\r");
  run(hiconsis_procedure, "O\rH\r\r");
  run(higen_procedure, "H\rHG\r\r");
  std::map<std::string, std::string> by_keys;
  for (const char* file : {"V.TDS", "O.TDS", "H.TDS", "HG.TDS", "MAKEIT.TXT"}) {
    // The files are kept in memory and removed, so nothing left by the keys can pass for a
    // command's output. MAKEIT.TXT collects one record per run and would otherwise hold the chain
    // twice.
    by_keys[file] = read_text(file);
    std::filesystem::remove(user_dir + file);
  }
  const command_settings quiet{false, true, false, false};
  // A triple is source:event:output, with * for every source as in the dialog. The entries refused
  // or ignored in vocalize_keys are left out here, and the bytes must still agree.
  EXPECT_EQ(run_command_words({"vocalize", "G", "V", "--outputs", "1:3:20,*:4:30"}, quiet), 0);
  EXPECT_EQ(run_command_words({"outconsis", "V", "O"}, quiet), 0);
  EXPECT_EQ(run_command_words({"hiconsis", "O", "H"}, quiet), 0);
  EXPECT_EQ(run_command_words({"higen", "H", "HG"}, quiet), 0);
  for (const auto& [file, bytes] : by_keys) EXPECT_EQ(read_text(file), bytes) << file;
  // A triple the dialog refuses is refused before anything is written.
  EXPECT_EQ(run_command_words({"vocalize", "G", "W", "--outputs", "0:5:10"}, quiet), 3);
  EXPECT_FALSE(exists("W.TDS"));
}

TEST_F(ProcHierTest, ChainWritesTheFilesAndRecords) {
  write_operands();
  run(vocalize_procedure, vocalize_keys);
  run(outconsis_procedure, "V\rO\r\r");
  run(hiconsis_procedure, "O\rH\r\r");
  run(higen_procedure, "H\rHG\r\r");
  EXPECT_EQ(makeit(),
            "V = Vocalize(G,[[1,3,3],[2,4,3]])  (5,6)\n\n"
            "O = Outconsis(V)  (5,6)\n\n"
            "H = Hiconsis(O)  (5,6)\n\n"
            "HG = Higen(H)  (1,2)\n\n");
  const tds v = read_result("V");
  // State 3 of G is entered by event 3 with output 20 and by event 4 with output 30. One state
  // carries one output, so it is split into 3(20) and 4(30), both keeping 6 to 0: (4,5) becomes
  // (5,6).
  EXPECT_EQ(with_outputs(v.states), "0*:1>1 2>2 | 1:3>3 | 2:4>4 | 3(20):6>0 | 4(30):6>0 | ");
  EXPECT_EQ(v.forcible, (event_list{1}));
  // 0 is entered: its copy takes the entries and is merged back with it.
  const tds o = read_result("O");
  // The outputs gain a last digit: 20 becomes 201 behind the odd events 1 and 3, 30 becomes 300
  // behind the even events 2 and 4.
  EXPECT_EQ(with_outputs(o.states), "0*:1>1 2>2 | 1:3>3 | 2:4>4 | 3(201):6>0 | 4(300):6>0 | ");
  // O already meets what Hiconsis asks for, so its states, outputs and transitions come through
  // unchanged.
  EXPECT_EQ(with_outputs(read_result("H").states), with_outputs(o.states));
  const tds hg = read_result("HG");
  // The outputs of H have become the events of HG. The low-level events 1, 2, 3, 4 and 6 are gone,
  // and what remains is one marked state with two selfloops.
  EXPECT_EQ(with_outputs(hg.states), "0*:201>0 300>0 | ");
  // The projection ends in one state: the forcible list is kept as it was.
  EXPECT_EQ(hg.forcible, read_result("H").forcible);
  // Event 1 labels no transition of HG any more. The literal list also rules out that both sides
  // of the check above are empty.
  EXPECT_EQ(hg.forcible, (event_list{1}));
}

TEST_F(ProcHierTest, TripleEntryScreen) {
  write_operands();
  run(vocalize_procedure, vocalize_keys);
  EXPECT_TRUE(ever_shown("VOCALIZE\n\nTDS2 = VOCALIZE (TDS1, VOCAL_LIST)\n\n"
                         "Enter list of triples [source state, event, vocal output].\n"
                         "To vocalize all instances of an event, enter * for Exit state.\n"
                         "Press <Enter> after each element and quit with -1.\n"));
  // The refusal comes only after the third element: 0 has no transition 5, and (1,3) already holds
  // 20 when 21 is typed.
  EXPECT_TRUE(ever_shown("Target state vocal output:  10\nThis entry is illegal; please reenter!\n"));
  EXPECT_TRUE(ever_shown("Target state vocal output:  21\nThis entry is illegal; please reenter!\n"));
  EXPECT_FALSE(ever_shown("Target state vocal output:  30\nThis entry is illegal"));
  // A long list refills the screen under the heading.
  std::filesystem::remove(user_dir + "V.TDS");
  std::string keys = "G\rV\r";
  // One triple typed thirty times is enough to fill the screen, and the repeats do not keep V.TDS
  // from being written.
  for (int k = 0; k < 30; ++k) keys += "1\r3\r20\r";
  run(vocalize_procedure, keys + "-1\r\r");
  EXPECT_TRUE(exists("V.TDS"));
  EXPECT_TRUE(ever_shown("Press <ESC> to cancel"));
}

TEST_F(ProcHierTest, RefusalsWriteNothing) {
  write_operands();
  struct refusal_case {
    const char* name;
    void (*procedure)();
    const char* keys;
    std::string shown;
  } cases[] = {
      {"vocal start", outconsis_procedure, "VS\rR\r\r",
       std::string(77, '_') + "\n        Sorry! Initial state 0 of TDS1 must be silent (output 0).\n"
       "        Computation cancelled.\n" + std::string(77, '_') + "\n"},
      {"vocal start", hiconsis_procedure, "VS\rR\r\r", "Sorry! Initial state 0 of TDS1"},
      {"vocal start", higen_procedure, "VS\rR\r\r", "Sorry! Initial state 0 of TDS1"},
      {"ticks", vocalize_procedure, "TICK\rR\r\r", "There are either TICKs in your TDS"},
      {"ticks", outconsis_procedure, "TICK\rR\r\r", "There are either TICKs in your TDS"},
      {"ticks", hiconsis_procedure, "TICK\rR\r\r", "There are either TICKs in your TDS"},
      {"ticks", higen_procedure, "TICK\rR\r\r", "There are either TICKs in your TDS"},
      {"overflow", hiconsis_procedure, "FULL\rR\r\r",
       std::string(75, '_') + "\n               Sorry! Vocal output overflow.\n"
       "               Computation cancelled.\n" + std::string(75, '_') + "\n"},
      {"esc in the triples", vocalize_procedure, "G\rR\r1\r\x1b", "Source state:  1"},
  };
  // The cases share one directory and the result name R, so a case that wrongly writes a file
  // makes the later ones fail too.
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    run(c.procedure, c.keys);
    EXPECT_TRUE(ever_shown(c.shown)) << screen_text();
    EXPECT_FALSE(exists("R.TDS"));
    EXPECT_FALSE(exists("MAKEIT.TXT"));
  }
}

TEST_F(ProcHierTest, RequestsGiveWhatTheKeysGive) {
  write_operands();
  run(vocalize_procedure, vocalize_keys);  // V, the operand of the rest
  const name_slot g = slot_for("G", ".TDS"), v = slot_for("V", ".TDS"), r = slot_for("R", ".TDS");
  vocalize_request vocal{g, r, {}};
  // An entry is source, event, target, output. The target, which the dialog never asks for, is
  // given here, and the * of the keys is spelled out as its one match, 2 by 4 to 3.
  insert_quad(vocal.entries, 1, 3, 3, 20);
  insert_quad(vocal.entries, 2, 4, 3, 30);
  struct request_case {
    void (*procedure)();
    const char* keys;
    std::function<void()> run_it;
  } cases[] = {
      {vocalize_procedure, "G\rR\r1\r3\r20\r*\r4\r30\r-1\r\r",
       [&] { run_request<vocalize_request>(run_vocalize, vocal); }},
      {outconsis_procedure, "V\rR\r\r", [&] { run_request<unary_request>(run_outconsis, {v, r}); }},
      {hiconsis_procedure, "V\rR\r\r", [&] { run_request<unary_request>(run_hiconsis, {v, r}); }},
      {higen_procedure, "V\rR\r\r", [&] { run_request<unary_request>(run_higen, {v, r}); }},
  };
  for (const request_case& c : cases) {
    std::filesystem::remove(user_dir + "MAKEIT.TXT");
    // R.TDS has to go before each run: an existing result brings up an overwrite question, which
    // would take a key meant for the next prompt.
    std::filesystem::remove(user_dir + "R.TDS");
    run(c.procedure, c.keys);
    const std::string by_keys = read_text("R.TDS"), record = makeit();
    // Without this, two empty results would compare equal and the case would pass with nothing
    // written.
    ASSERT_FALSE(by_keys.empty()) << c.keys;
    std::filesystem::remove(user_dir + "MAKEIT.TXT");
    std::filesystem::remove(user_dir + "R.TDS");
    // The request gets a fresh console holding eight Enter presses, for prompts that wait for a
    // key.
    start_memory_console(std::string(8, '\r'));
    c.run_it();
    EXPECT_EQ(read_text("R.TDS"), by_keys) << c.keys;
    EXPECT_EQ(makeit(), record) << c.keys;
  }
  // A request naming no transition of the operand is refused.
  vocalize_request stray{g, r, {}};
  // State 0 leaves only by 1 and 2, so (0,5,1) does not exist in G. R.TDS from the last case is
  // removed next, or the final check would find it.
  insert_quad(stray.entries, 0, 5, 1, 20);
  std::filesystem::remove(user_dir + "R.TDS");
  start_memory_console(std::string(8, '\r'));
  run_request<vocalize_request>(run_vocalize, stray);
  EXPECT_FALSE(exists("R.TDS"));
}

// Runs the chain in a directory of its own through one session: h0 to h3 start the four procedures
// in order. Names are typed in lower case, yet the records and the file read back have them in
// capitals.
TEST(HierSessionTest, ChainThroughTheBinary) {
  temp_dir dir;
  const std::string user = user_with_samples(dir, {});
  ASSERT_GT(write_tds(factory(), 0, user + "/G"), 0);
  const session run = run_session(dir.path,
                                  " t"
                                  "h0g\rv\r1\r3\r20\r*\r4\r30\r-1\r\r"
                                  "h1v\ro\r\r"
                                  "h2o\rh\r\r"
                                  "h3h\rhg\r\r"
                                  "xx");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_text(user + "/MAKEIT.TXT"),
            "V = Vocalize(G,[[1,3,3],[2,4,3]])  (5,6)\n\n"
            "O = Outconsis(V)  (5,6)\n\n"
            "H = Hiconsis(O)  (5,6)\n\n"
            "HG = Higen(H)  (1,2)\n\n");
  tds result;
  int32_t code = 0;
  ASSERT_EQ(read_tds(result, code, user + "/HG"), 1);
  EXPECT_EQ(with_outputs(result.states), "0*:201>0 300>0 | ");
}

}  // namespace
