// Supreduce and Localize driven by keys through their dialogs in a scratch user directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/products.h"
#include "ops/supcon.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "tests/user_dir_fixture.h"

namespace {

class ProcReduce : public user_dir_test {
 protected:
  void put(const std::string& name, const tds& t) { ASSERT_GT(write_tds(t, 0, user_dir + name), 0); }
  tds get(const std::string& name, int32_t code = 0) {
    tds t;
    EXPECT_EQ(read_tds(t, code, user_dir + name), 1) << name;
    return t;
  }
  std::vector<std::string> files() const { return dir_names(dir); }

  // The small factory: two machines, a one-slot buffer. Machine 1 also has
  // a forcible 13 that the buffer blocks, so that only the plant's forcible
  // list holds it: the result's list shows whose it is.
  void small_factory() {
    tds m1 = make_tds(2, {{0, 11, 1}, {1, 12, 0}, {1, 13, 1}}, {0});
    tds m2 = make_tds(2, {{0, 21, 1}, {1, 22, 0}}, {0});
    tds buf = make_tds(2, {{0, 11, 0}, {0, 12, 1}, {0, 22, 0}, {1, 11, 1}, {1, 21, 0}, {1, 22, 1}}, {0});
    tds plant, sup;
    product_maps maps;
    sync_product(m1, m2, plant, maps);
    ASSERT_EQ(supcon(plant, buf, sup), core_status::done);
    plant.forcible = {11, 13};
    sup.forcible = {11};
    put("G", plant);
    put("S", sup);
  }

  // The timed factory of the Localize tests: a full buffer must be emptied
  // before the next tick, which the forcible 21 can do.
  void timed_factory() {
    tds m1 = make_tds(3, {{0, 0, 1}, {1, 0, 1}, {1, 11, 2}, {2, 0, 2}, {2, 12, 0}}, {0}, {11});
    tds m2 = make_tds(3, {{0, 0, 1}, {1, 0, 1}, {1, 21, 2}, {2, 0, 2}, {2, 22, 0}}, {0}, {21});
    tds buf = make_tds(2, {{0, 0, 0}, {0, 11, 0}, {0, 12, 1}, {0, 22, 0}, {1, 11, 1}, {1, 21, 0},
                           {1, 22, 1}},
                       {0}, {11, 21});
    tds plant, sup;
    product_maps maps;
    sync_product(m1, m2, plant, maps);
    ASSERT_EQ(supcon(plant, buf, sup), core_status::done);
    put("G", plant);
    put("S", sup);
  }
};

// ---------------------------------------------------------------- Supreduce

TEST_F(ProcReduce, SupreduceSmallFactory) {
  small_factory();
  run(supreduce_procedure, "G\rS\rR\r\r");
  EXPECT_EQ(makeit(), "R = Supreduce(G,S)  (2,5;slb=2)\n\n");
  EXPECT_TRUE(ever_shown("Simplified supervisor R has 2 states; compression ratio = 3.000000"));
  EXPECT_TRUE(ever_shown("Lower bound estimate of minimal state size: 2"));
  tds r = get("R");
  EXPECT_EQ(describe(r.states), "0*:11>0 12>1 22>0 | 1:21>0 22>1 | ");
  EXPECT_EQ(r.forcible, (event_list{11, 13}));  // the plant's, not the supervisor's
  EXPECT_EQ(r.initial, 0);
  // The temporary control data (Stmp.DAT) is gone.
  EXPECT_EQ(files(), (std::vector<std::string>{"G.TDS", "MAKEIT.TXT", "R.TDS", "S.TDS"}));
}

TEST_F(ProcReduce, SupreduceEarlyCodes) {
  struct {
    const char* rule;
    tds plant, sup;
    const char* record;
    const char* ratio_line;
    const char* result;
  } cases[] = {
      {"one state, one selfloop: the supervisor itself", make_tds(1, {{0, 1, 0}}, {0}, {1}),
       make_tds(1, {{0, 1, 0}}, {0}, {1}), "R = Supreduce(G,S)  (1,1;slb=1)\n\n",
       "Simplified supervisor R has 1 states; compression ratio = 1.000000", "0*:1>0 | "},
      {"plant of 0 states: 0 states", tds(), make_tds(2, {{0, 1, 1}, {1, 2, 0}}, {0}),
       "R = Supreduce(G,S)  (0,0;slb=0)\n\n",
       "Simplified supervisor R has 0 states; compression ratio = 0.000000", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    std::filesystem::remove(user_dir + "R.TDS");
    std::filesystem::remove(user_dir + "MAKEIT.TXT");
    put("G", c.plant);
    put("S", c.sup);
    run(supreduce_procedure, "G\rS\rR\r\r");
    EXPECT_EQ(makeit(), c.record);
    EXPECT_TRUE(ever_shown(c.ratio_line));
    tds r = get("R");
    EXPECT_EQ(describe(r.states), c.result);
    EXPECT_EQ(r.forcible, c.sup.forcible.empty() ? event_list{} : c.sup.forcible);
    EXPECT_EQ(files(), (std::vector<std::string>{"G.TDS", "MAKEIT.TXT", "R.TDS", "S.TDS"}));
  }
}

TEST_F(ProcReduce, SupreduceInternalErrorLeavesNoRecordNoResultNoTemporary) {
  put("G", make_tds(2, {{0, 1, 1}, {1, 2, 0}}, {0}));
  put("S", make_tds(3, {{0, 1, 1}, {1, 2, 0}, {2, 1, 0}}, {0}));  // 2 is off the tree
  run(supreduce_procedure, "G\rS\rR\r\r");
  // The failure says what is wrong with the data.
  EXPECT_TRUE(ever_shown("Supervisor state 2 cannot be reached from the supervisor's initial state,\n"
                         "so no plant state stands for it."))
      << screen_text();
  EXPECT_FALSE(exists("MAKEIT.TXT"));
  EXPECT_EQ(files(), (std::vector<std::string>{"G.TDS", "S.TDS"}));
  // A supervisor that starts with 3, where the plant cannot.
  put("S", make_tds(2, {{0, 3, 1}, {1, 2, 0}}, {0}));
  run(supreduce_procedure, "G\rS\rR\r\r");
  EXPECT_TRUE(ever_shown("The supervisor is not within the plant's behaviour: supervisor state 0 allows\n"
                         "event 3, which the plant does not, after this string:\n"
                         "  (the empty string)\n"))
      << screen_text();
  EXPECT_FALSE(exists("MAKEIT.TXT"));
}

TEST_F(ProcReduce, LocalizeFailureSaysWhatIsWrong) {
  put("G", make_tds(2, {{0, 1, 1}, {1, 2, 0}}, {0}));
  put("S", make_tds(3, {{0, 1, 1}, {1, 2, 0}, {2, 1, 0}}, {0}));
  run(localize_procedure, "G\rS\rLOC\rTLOC\r1\r-1\r\r");
  EXPECT_TRUE(ever_shown("cannot be generated: possible error in data entry.\n"
                         "Supervisor state 2 cannot be reached from the supervisor's initial state,\n"
                         "so no plant state stands for it."))
      << screen_text();
  EXPECT_FALSE(exists("MAKEIT.TXT"));
}

TEST_F(ProcReduce, SupreduceRefusalsAndEsc) {
  put("G", make_tds(2, {{0, 1, 1}, {1, 3, 0}}, {0}, {1}));
  put("S", make_tds(2, {{0, 1, 1}, {1, 3, 0}}, {0}, {3}));
  run(supreduce_procedure, "G\rS\rR\r\r");
  EXPECT_TRUE(ever_shown("The forcible events of both TDS are not consistent !"));
  EXPECT_TRUE(ever_shown("Please resolve !"));
  run(supreduce_procedure, "G\rS\r\x1b");
  EXPECT_FALSE(exists("MAKEIT.TXT"));
  EXPECT_EQ(files(), (std::vector<std::string>{"G.TDS", "S.TDS"}));
}

// ---------------------------------------------------------------- Localize

TEST_F(ProcReduce, LocalizeTimedFactory) {
  timed_factory();
  // 11, 21, 11 and -1: the list 11, 21.
  run(localize_procedure, "G\rS\rLOC\rTLOC\r11\r21\r11\r-1\r\r");
  EXPECT_EQ(makeit(),
            "LOC = Localize(G,S,[11,21])  (4,9)\n\n"
            "TLOC = Localize(G,S, [Tick])  (2,5)\n\n");
  EXPECT_TRUE(ever_shown("Enter list of event labels to be checked by localize;"));
  EXPECT_TRUE(ever_shown("Generating LOC.TDS..."));
  EXPECT_TRUE(ever_shown("LOC.TDS is generated."));
  EXPECT_TRUE(ever_shown("TLOC.TDS is generated."));
  EXPECT_EQ(files(), (std::vector<std::string>{"G.TDS", "LOC.TDS", "MAKEIT.TXT", "S.TDS", "TLOC.DAT",
                                               "TLOC.TDS"}));
  tds s = get("S");
  tds loc = get("LOC"), tloc = get("TLOC");
  EXPECT_EQ(describe(loc.states), "0*:0>0 11>0 12>1 | 1:0>2 21>1 22>0 | 2:0>2 22>3 | 3:0>0 | ");
  EXPECT_EQ(describe(tloc.states), "0*:0>0 11>0 12>1 22>0 | 1:21>0 | ");
  EXPECT_EQ(loc.forcible, s.forcible);
  EXPECT_EQ(tloc.forcible, s.forcible);
  // Tick is disabled at supervisor state 3 (buffer full), where 21 preempts it.
  tds tick_data = get("TLOC", -1);
  EXPECT_EQ(tick_data.initial, -1);
  EXPECT_EQ(describe(tick_data.states), "0:| 1:| 2:| 3:0>0 | 4:| 5:| 6:| ");
}

TEST_F(ProcReduce, LocalizeFailureKeepsOlderFiles) {
  put("G", make_tds(1, {{0, 1, 0}}, {0}));
  put("S", make_tds(1, {{0, 1, 0}}, {0}));
  write_text("LOC.TDS", "older");
  // The overwrite question of LOC is answered yes.
  run(localize_procedure, "G\rS\rLOC\ryTLOC\r1\r-1\r\r");
  EXPECT_TRUE(ever_shown("LOC.TDS and TLOC.TDScannot be generated: possible error in data entry."));
  EXPECT_FALSE(exists("MAKEIT.TXT"));
  EXPECT_EQ(read_text("LOC.TDS"), "older");
  // Not even the tick control data: they are filed only with the controllers.
  EXPECT_EQ(files(), (std::vector<std::string>{"G.TDS", "LOC.TDS", "S.TDS"}));
}

// Under a list that ends low on the screen the outcome starts a fresh
// screen, whole above the return prompt.
TEST_F(ProcReduce, LocalizeOutcomeStaysAboveTheReturnPrompt) {
  timed_factory();
  std::string keys = "G\rS\rLOC\rTLOC\r";
  for (int label = 1; label < 160; label += 2) keys += std::to_string(label) + "\r";
  run(localize_procedure, keys + "-1\r\r");
  const std::string last = screen_text();
  EXPECT_NE(last.find("LOC.TDS is generated.\n\nTLOC.TDS is generated.\n"), std::string::npos)
      << last;
}

// The sentences of a failure too stay above the return prompt, whatever
// the list left of the screen: the closing note clears the rows below, so
// they stand whole on the last screen only if they kept above it.
TEST_F(ProcReduce, LocalizeFailureStaysAboveTheReturnPrompt) {
  put("G", make_tds(2, {{0, 1, 1}, {1, 2, 0}}, {0}));
  put("S", make_tds(2, {{0, 3, 1}, {1, 2, 0}}, {0}));
  for (int count : {40, 60, 75, 80}) {
    SCOPED_TRACE(count);
    std::string keys = "G\rS\rLOC\rTLOC\r";
    for (int label = 1; label < 2 * count; label += 2) keys += std::to_string(label) + "\r";
    run(localize_procedure, keys + "-1\r\r");
    const std::string last = screen_text();
    EXPECT_NE(last.find("The supervisor is not within the plant's behaviour: supervisor state 0 allows\n"
                        "event 3, which the plant does not, after this string:\n"
                        "  (the empty string)\n"),
              std::string::npos)
        << last;
  }
}

TEST_F(ProcReduce, LocalizeLongEventList) {
  timed_factory();
  // 150 labels: eleven to a row, the first row from column 0, the others
  // from column 5; the screen starts again once the rows reach row 22.
  std::string keys = "G\rS\rLOC\rTLOC\r";
  std::string listed;
  for (int label = 1; label <= 150; ++label) {
    keys += std::to_string(label) + "\r";
    if (label > 1) listed += ',';
    listed += std::to_string(label);
  }
  run(localize_procedure, keys + "-1\r\r");
  bool first_row = false, later_row = false, redrawn = false;
  for (const std::string& screen : memory_screens()) {
    first_row = first_row || screen.find("\n1      2      3      4      5      6      7      8      9      10     11\n") != std::string::npos;
    later_row = later_row || screen.find("\n     12     13     14     15     16     17     18     19     20     21     22\n") != std::string::npos;
    redrawn = redrawn || screen.rfind("Enter list of event labels to be checked by localize;\n", 0) == 0;
  }
  EXPECT_TRUE(first_row);
  EXPECT_TRUE(later_row);
  EXPECT_TRUE(redrawn);
  // The record names every label; long records are wrapped in the log.
  std::string log = makeit();
  std::string unwrapped;
  for (std::size_t k = 0; k < log.size(); ++k) {
    if (log[k] == '\n' && k + 1 < log.size() && log[k + 1] == ' ') {
      while (k + 1 < log.size() && log[k + 1] == ' ') ++k;
      continue;
    }
    unwrapped += log[k];
  }
  EXPECT_NE(unwrapped.find("LOC = Localize(G,S,[" + listed + "])"), std::string::npos) << log;
}

// The tick controller never takes the event controller's name, and its
// control data replace a file of the user's only when he says so.
TEST_F(ProcReduce, LocalizeResultNamesCheckedTogether) {
  timed_factory();
  write_text("TLOC.DAT", "mine");
  // LOC again for DES4 is refused; TLOC's .DAT is kept after n, then T2 taken.
  run(localize_procedure, "G\rS\rLOC\rLOC\rTLOC\rnT2\r11\r-1\r\r");
  EXPECT_TRUE(ever_shown("DES4 must have a name other than DES3's."));
  EXPECT_TRUE(ever_shown("Filename TLOC.DAT already exists.  OK to overwrite?  (*y/n)  n"));
  EXPECT_EQ(read_text("TLOC.DAT"), "mine");
  EXPECT_EQ(files(), (std::vector<std::string>{"G.TDS", "LOC.TDS", "MAKEIT.TXT", "S.TDS", "T2.DAT",
                                               "T2.TDS", "TLOC.DAT"}));
  // Esc at the question cancels: nothing more is written.
  const std::string log = makeit();
  run(localize_procedure, "G\rS\rL3\rTLOC\r\x1b");
  EXPECT_EQ(makeit(), log);
  EXPECT_FALSE(exists("L3.TDS"));
  EXPECT_EQ(read_text("TLOC.DAT"), "mine");
}

TEST_F(ProcReduce, LocalizeEscInTheEventList) {
  timed_factory();
  run(localize_procedure, "G\rS\rLOC\rTLOC\r11\r\x1b");
  EXPECT_FALSE(exists("MAKEIT.TXT"));
  EXPECT_EQ(files(), (std::vector<std::string>{"G.TDS", "S.TDS"}));
}

}  // namespace
