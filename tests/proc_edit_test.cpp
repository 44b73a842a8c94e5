// Whole-procedure tests of Edit in both menus: keys in, files and record out.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "ops/edit.h"
#include "ops/products.h"
#include "ops/reach.h"
#include "shell/procedures.h"
#include "shell/requests.h"
#include "tests/user_dir_fixture.h"

namespace {

// Drives the Edit procedures for TDS and ADS files from typed keys and compares the filed
// automaton and its record with what the edits should give. Fixed cases pin down single rules of
// the dialog. The random sessions build keys and an edit_script side by side, run the keys through
// the procedure and the script through apply_edit_script, and demand the same record and the same
// file bytes. The last cases run requests without the dialog. Keys must match the questions one
// for one, since an answer too many or too few shifts all that follow.
struct ProcEditTest : user_dir_test {
  // G: 0 -1-> 1 -2-> 2 -4-> 0, 3 -6-> 4; 0 marked, 1 forcible, 2 vocal 20.
  void write_g() const {
    // States 3 and 4 cannot be reached from 0, which gives the reach option something to remove.
    // No label is 0, so the session asks about vocal states.
    tds g = make_tds(5, {{0, 1, 1}, {1, 2, 2}, {2, 4, 0}, {3, 6, 4}}, {0}, {1});
    set_vocal_field(g.states[2], 20);
    ASSERT_GT(write_tds(g, 0, user_dir + "G"), 0);
  }
  // The same shape as an ADS: 1 forcible with [0, Inf], 2 [1, 5], 4 [2, 3], 6 [0, 9].
  void write_ag() const {
    ads g;
    g.states = make_states(5, {{0, 1, 1}, {1, 2, 2}, {2, 4, 0}, {3, 6, 4}}, {0});
    // A bound holds label, lower, upper and the forcible flag, and an upper bound of 1000 stands
    // for Inf. An ADS carries its forcible events here and not in a separate list.
    g.bounds = {{1, 0, 1000, 1}, {2, 1, 5, 0}, {4, 2, 3, 0}, {6, 0, 9, 0}};
    ASSERT_GT(write_ads(g, 0, user_dir + "G"), 0);
  }
  // Defined after random_edit, which its body needs.
  template <class A>
  void random_sessions(void (*procedure)(), bool is_tds);
  ads read_ads_result(const std::string& name) const {
    ads result;
    int32_t code = 0;
    EXPECT_EQ(read_ads(result, code, user_dir + name), 1);
    return result;
  }
};

// The wrapping of long records: after column 74, a new line and the indent.
std::string logged(const std::string& text, int indent) {
  std::string out;
  int column = 0;
  for (char c : text) {
    ++column;
    if (c == '\n') {
      // The newline is tested before the width, so a line of exactly 74 characters ends normally
      // and gets no empty continuation.
      column = 0;
    } else if (column >= 75) {
      // The character that would stand in column 75 opens the next line. With indent 4, a line of
      // 80 characters becomes 74 and then 4 spaces with the other 6; a continuation holds 70
      // characters of text.
      out += '\n';
      out.append(static_cast<std::size_t>(indent), ' ');
      column = indent + 1;
    }
    out += c;
  }
  return out;
}

// Keys of one TDS session on G with the result R; each part is the answer
// to its question ("\r": OK as it is).
struct tds_keys {
  // The Enter after G accepts that a new name is wanted, and R is that name.
  std::string open = "G\r\rR\r";
  std::string marks = "\r", trans = "\r", forcible = "\r", vocal = "\r", deletion = "\r",
              check = "\r", reach = "\r";
  // The parts are joined in the order in which the questions are asked. The vocal question is not
  // asked for a TDS with ticks, so its answer has to be left out there. The last Enter answers the
  // return prompt.
  std::string all(bool with_vocal = true) const {
    return open + marks + trans + forcible + (with_vocal ? vocal : "") + deletion + check + reach +
           "\r";
  }
};

struct tds_case {
  const char* name;
  tds_keys keys;
  const char* states;  // describe() of R
  const char* record;  // before wrapping
  // Left empty, the outputs are not compared.
  std::vector<unsigned> outputs = {};  // of R's states, when given
  event_list forcible = {1};
  const char* shown = "EDITING COMPLETE";
};

// The pointer to member names the one answer to replace; the other questions keep their plain
// Enter.
tds_keys with(std::string tds_keys::*part, const std::string& keys) {
  tds_keys k;
  k.*part = keys;
  return k;
}

TEST_F(ProcEditTest, EditCasesGiveTheirFileAndRecord) {
  // Several rules show here. An entry past the last state adds the states up to it, and empty
  // states at the end are cut unless something such as a mark or an incoming transition holds
  // them. A deleted state inside the range keeps its number and loses its transitions: without 2
  // there are still 5 states, but only 2 transitions. A uniform pair replaces one output in all
  // states, so (0,20) gives 20 everywhere in G, where state 2 had it already.
  const tds_case cases[] = {
      {"marking state 10 makes 5 to 10; the marked one stops the cut",
       with(&tds_keys::marks, "n10\r-1\r-1\r"),
       "0*:1>1 | 1:2>2 | 2:4>0 | 3:6>4 | 4:| 5:| 6:| 7:| 8:| 9:| 10*:| ",
       "R = Edit(G,[mark +[10]])  (11,4)"},
      {"* adds to the states of the load only", with(&tds_keys::trans, "n7\r1\r8\r*\r3\r1\r-1\r-1\r"),
       "0*:1>1 3>1 | 1:2>2 3>1 | 2:3>1 4>0 | 3:3>1 6>4 | 4:3>1 | 5:| 6:| 7:1>8 | 8:| ",
       "R = Edit(G,[trans +[0,3,1],+[1,3,1],+[2,3,1],+[3,3,1],+[4,3,1],+[7,1,8]])  (9,10)"},
      {"* deletion logs every state; 4, still entered by 3, is not cut",
       with(&tds_keys::trans, "n-1\r*\r2\r2\r-1\r"), "0*:1>1 | 1:| 2:4>0 | 3:6>4 | 4:| ",
       "R = Edit(G,[trans -[0,2,2],-[1,2,2],-[2,2,2],-[3,2,2],-[4,2,2]])  (5,3)"},
      {"a new state only its own transition enters stays", with(&tds_keys::trans, "n6\r1\r7\r-1\r-1\r"),
       "0*:1>1 | 1:2>2 | 2:4>0 | 3:6>4 | 4:| 5:| 6:1>7 | 7:| ",
       "R = Edit(G,[trans +[6,1,7]])  (8,5)"},
      {"unmarking all ends the entry; an illegal unmark asks again",
       with(&tds_keys::marks, "n3\r-1\r9\r*\r"), "0:1>1 | 1:2>2 | 2:4>0 | 3:6>4 | 4:| ",
       "R = Edit(G,[mark +[3],-[0],-[1],-[2],-[3],-[4]])  (5,4)"},
      {"forcible 1 added and deleted ends not forcible", with(&tds_keys::forcible, "n1\r-1\r1\r-1\r"),
       "0*:1>1 | 1:2>2 | 2:4>0 | 3:6>4 | 4:| ", "R = Edit(G,[forcible +[1],-[1]])  (5,4)", {}, {}},
      {"uniform (0, 20)", with(&tds_keys::vocal, "ny5\r20\r0\r20\r-1\r-1\r"),
       "0*:1>1 | 1:2>2 | 2:4>0 | 3:6>4 | 4:| ", "R = Edit(G,[unif [0,20]])  (5,4)",
       {20, 20, 20, 20, 20}, {1}, "This vocalization is illegal; please reenter"},
      {"uniform (20, 0)", with(&tds_keys::vocal, "ny20\r0\r-1\r-1\r"),
       "0*:1>1 | 1:2>2 | 2:4>0 | 3:6>4 | 4:| ", "R = Edit(G,[unif [20,0]])  (5,4)", {0, 0, 0, 0, 0}},
      {"state outputs, 1..9 refused, a new state grown", with(&tds_keys::vocal, "n\r3\r5\r3\r30\r12\r40\r-1\r"),
       "0*:1>1 | 1:2>2 | 2:4>0 | 3:6>4 | 4:| 5:| 6:| 7:| 8:| 9:| 10:| 11:| 12:| ",
       "R = Edit(G,[voc [3,30],[12,40]])  (13,4)",
       {0, 0, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0, 40}},
      {"deleting 2: 0 and 1 lose what leads there", with(&tds_keys::deletion, "y2\r7\r-1\r"),
       "0*:1>1 | 1:| 2:| 3:6>4 | 4:| ", "R = Edit(G,[states -[2]])  (5,2)"},
      {"reach", with(&tds_keys::reach, "y"), "0*:1>1 | 1:2>2 | 2:4>0 | ", "R = Edit(G,rch)  (3,3)"},
  };
  for (const tds_case& c : cases) {
    std::filesystem::remove(user_dir + "MAKEIT.TXT");
    std::filesystem::remove(user_dir + "R.TDS");
    write_g();
    run(edit_tds_procedure, c.keys.all());
    // The record ends with an empty line, and its continuation lines are indented by 4.
    EXPECT_EQ(makeit(), logged(std::string(c.record) + "\n\n", 4)) << c.name;
    const tds r = read_result("R");
    EXPECT_EQ(describe(r.states), c.states) << c.name;
    if (!c.outputs.empty()) {
      std::vector<unsigned> outputs;
      for (const des_state& s : r.states) outputs.push_back(vocal_field(s));
      EXPECT_EQ(outputs, c.outputs) << c.name;
    }
    EXPECT_EQ(r.forcible, c.forcible) << c.name;
    EXPECT_TRUE(ever_shown(c.shown)) << c.name;
  }
}

TEST_F(ProcEditTest, ScreensShowTablesAndRefusals) {
  write_g();
  tds_keys keys;
  // The first -1 ends the marking list, so 7 is an entry of the unmarking list and is refused
  // there.
  keys.marks = "n-1\r7\r-1\r";
  // Here too -1 closes the additions first, so source 9 is refused as a deletion.
  keys.trans = "n-1\r9\r1\r1\r-1\r";
  keys.deletion = "y9\r-1\r";
  run(edit_tds_procedure, keys.all());
  for (const char* text :
       {"# states assigned to R is 5.", "List of marker states of R is currently: 0",
        "Marker state 7 is illegal, please reenter!", "# transitions in R is currently 4",
        "Source state 9 is illegal, please reenter!",
        "List of forcible events of R is currently: 1", "List of vocal states of R is currently:[    2, 20]",
        "State 9 is not in R!"})
    EXPECT_TRUE(ever_shown(text)) << text;
  // Refused entries leave no trace: the record has no parts and the counts are those of G.
  EXPECT_EQ(makeit(), "R = Edit(G)  (5,4)\n\n");
}

TEST_F(ProcEditTest, LongTablesPageOnEnter) {
  // 300 marked states fill more than one screen; 300 vocal states too.
  tds g;
  // The states have no transitions, but each is marked and so is not cut from the end; the record
  // still counts 300.
  g.states.resize(300);
  for (des_state& s : g.states) {
    s.status |= marked_flag;
    set_vocal_field(s, 11);
  }
  ASSERT_GT(write_tds(g, 0, user_dir + "G"), 0);
  tds_keys keys;
  keys.marks = "\r\r";   // the page, then OK
  keys.vocal = "\r\r\r";  // two pages, then OK
  run(edit_tds_procedure, keys.all());
  EXPECT_TRUE(ever_shown("Press <Enter> to page marker state table"));
  EXPECT_TRUE(ever_shown("  Press <Enter> to page state output table"));
  EXPECT_TRUE(ever_shown("298    299"));
  EXPECT_TRUE(ever_shown("[  298, 11] [  299, 11]"));
  EXPECT_EQ(makeit(), "R = Edit(G)  (300,0)\n\n");
}

TEST_F(ProcEditTest, NoNewNameOverwritesTheFirstFile) {
  write_g();
  tds_keys keys;
  // Answering n to the new-name question means that no name is asked for, and the result goes back
  // to G.
  keys.open = "G\rn";
  keys.marks = "n1\r-1\r-1\r";
  run(edit_tds_procedure, keys.all());
  EXPECT_EQ(makeit(), "G = Edit(G,[mark +[1]])  (5,4)\n\n");
  EXPECT_EQ(describe(read_result("G").states), "0*:1>1 | 1*:2>2 | 2:4>0 | 3:6>4 | 4:| ");
}

TEST_F(ProcEditTest, NoVocalPartForATdsWithTicks) {
  // Label 0 is the tick, and its presence takes the vocal question out of the session.
  ASSERT_GT(write_tds(make_tds(2, {{0, 0, 1}, {1, 1, 0}}), 0, user_dir + "G"), 0);
  run(edit_tds_procedure, tds_keys{}.all(false));
  EXPECT_FALSE(ever_shown("List of vocal states"));
  EXPECT_EQ(makeit(), "R = Edit(G)  (2,2)\n\n");
}

TEST_F(ProcEditTest, ControlDataAreRefused) {
  // Control data under an automaton's name.
  ASSERT_GT(write_tds(make_tds(1, {}), -1, user_dir + "D"), 0);
  std::filesystem::rename(user_dir + "D.DAT", user_dir + "D.TDS");
  run(edit_tds_procedure, "D\r\r");
  EXPECT_TRUE(ever_shown("D IS A CONTROL DATA FILE, AND CANNOT BE EDITED!"));
  EXPECT_FALSE(exists("MAKEIT.TXT"));
}

TEST_F(ProcEditTest, NewInitialStateMustNameAKeptStateAndTradesNumbersWithZero) {
  write_g();
  tds_keys keys;
  // After 0 is deleted, a new initial state is asked for until a kept one is named: 0 was just
  // deleted, 9 does not exist, 2 is taken. The 3 that follows is an ordinary deletion again.
  keys.deletion = "y0\r0\r9\r2\r3\r-1\r";
  run(edit_tds_procedure, keys.all());
  // 0 and 2 trade numbers; 3 is deleted after it and goes with 4 as the tail.
  for (const char* text : {"Former initial state 0 will be deleted.", "State 0 is not in R!",
                           "State 9 is not in R!",
                           "R will be recoded with initial state relabelled to 0."})
    EXPECT_TRUE(ever_shown(text)) << text;
  // Deleting 0 removes 0 -1-> 1 and 2 -4-> 0, which leaves 1 -2-> 2 and 3 -6-> 4. The trade turns
  // the first into 1 -2-> 0 and puts the marked old state 0 at 2; deleting 3 removes the second.
  // The mark holds state 2, so the cut ends at 3 states.
  EXPECT_EQ(describe(read_result("R").states), "0:| 1:2>0 | 2*:| ");
  EXPECT_EQ(makeit(), "R = Edit(G,[states -[0],-[3]])  (3,1)\n\n");
}

TEST_F(ProcEditTest, DeletingTheNewInitialStateAsksForAnother) {
  write_g();
  tds_keys keys;
  // 1 is named as the new initial state and then deleted itself, so the 2 after it answers a
  // repeated question and is not a deletion.
  keys.deletion = "y0\r1\r1\r2\r-1\r";
  run(edit_tds_procedure, keys.all());
  EXPECT_TRUE(ever_shown("New initial state 1 will be deleted."));
  EXPECT_EQ(describe(read_result("R").states), "0:| 1:| 2*:| 3:6>4 | 4:| ");
}

TEST_F(ProcEditTest, AdsTimeBoundsAndTheirRecord) {
  write_ag();
  // Transitions: 5 new from 4, 6 deleted; then bounds: 1 (odd: Inf without
  // a question), 2 with Enter for both, 5 new with [3, 7].
  run(edit_ads_procedure, "G\r\rR\r\r"
                          "n4\r5\r0\r-1\r3\r6\r4\r-1\r"
                          "\r"
                          "n1\r3\r2\r\r\r5\r3\r-1\r"
                          "\r\r\r");
  EXPECT_TRUE(ever_shown("List of time bounds of events of R is currently:   1 [   0, Inf]"));
  // A label that comes in with a new transition starts with the bounds 0 and Inf, before any bound
  // is typed.
  EXPECT_TRUE(ever_shown("   5 [   0, Inf]"));
  EXPECT_TRUE(ever_shown("Inf"));
  ads r = read_ads_result("R");
  EXPECT_EQ(describe(r.states), "0*:1>1 | 1:2>2 | 2:4>0 | 3:| 4:5>0 | ");
  // The bounds follow the labels in use, in ascending order: 1, 2, 4 and 5. Label 6 went with its
  // only transition.
  ASSERT_EQ(r.bounds.size(), 4u);
  EXPECT_EQ(r.bounds[0].upper, 1000);
  EXPECT_EQ(r.bounds[0].lower, 3);
  EXPECT_EQ(r.bounds[0].forcible, 1);
  EXPECT_EQ(r.bounds[1].lower, 0);
  // Enter at both questions for label 2 replaced its old bounds 1 and 5 by 0 and 1000.
  EXPECT_EQ(r.bounds[1].upper, 1000);
  // Only a lower bound of 3 was typed for 5; being odd, it gets 1000 as its upper bound.
  EXPECT_EQ(r.bounds[3].event, 5);
  EXPECT_EQ(r.bounds[3].upper, 1000);
  EXPECT_EQ(makeit(), logged("R = AEdit(G,[changed time bounds [  1 [   3,1000]],[  2 [   0,1000]],"
                             "[  5 [   3,1000]]],[trans +[4,5,0],-[3,6,4]])  (5,4)\n\n",
                             4));
}

TEST_F(ProcEditTest, AdsForcibleAddedAndDeletedAndRecodedInitialState) {
  write_ag();
  // 2 made forcible and back; 4 forcible. 0 deleted, 2 the new initial state.
  run(edit_ads_procedure, "G\r\rR\r\r\r"
                          "n2\r4\r-1\r2\r-1\r"
                          "\r"
                          "y0\r2\r-1\r"
                          "\r\r");
  EXPECT_TRUE(ever_shown("R will be recoded with initial state relabelled to 0."));
  ads r = read_ads_result("R");
  EXPECT_EQ(describe(r.states), "0:| 1:2>0 | 2*:| 3:6>4 | 4:| ");
  // Deleting state 0 removes the transitions with 1 and 4, so only the bounds of 2 and 6 remain.
  ASSERT_EQ(r.bounds.size(), 2u);  // 1 and 4 no longer occur
  EXPECT_EQ(r.bounds[0].event, 2);
  EXPECT_EQ(r.bounds[0].forcible, 0);
  // The record tells the edits and not their result: +[4] stays although label 4 is gone, and 2
  // stands in both lists although it ends as not forcible.
  EXPECT_EQ(makeit(), "R = AEdit(G,[states -[0]],[forcible +[2],+[4],-[2]])  (5,2)\n\n");
}

// --- Esc everywhere ---------------------------------------------------------------

TEST_F(ProcEditTest, EscAtEveryQuestionLeavesFilesAndLogAsTheyWere) {
  write_g();
  const std::vector<unsigned char> before = read_bytes(user_dir + "G.TDS");
  // One full session over G itself, one answer per question or entry.
  const std::vector<std::string> answers = {
      "G\r", "n", "n", "1\r", "-1\r", "0\r", "-1\r", "n", "1\r", "3\r", "2\r", "-1\r", "1\r",
      "1\r", "1\r", "-1\r", "n", "3\r", "-1\r", "1\r", "-1\r", "n", "y", "0\r", "30\r", "-1\r",
      "2\r", "40\r", "-1\r", "y", "0\r", "2\r", "-1\r", "\r", "y"};
  std::string keys;
  for (const std::string& answer : answers) {
    try {
      // Each pass replays the answers so far and presses Esc at the question after them; the first
      // pass does so at the very first question.
      run(edit_tds_procedure, keys + "\x1b");
    } catch (const console_end_of_input&) {
      // Had Esc been ignored, the procedure would go on reading and find no more keys, which ends
      // in this exception.
      ADD_FAILURE() << "Esc not taken after " << keys;
    }
    EXPECT_EQ(current_run().cancelled, 1) << keys;
    EXPECT_EQ(read_bytes(user_dir + "G.TDS"), before) << keys;
    // The exact listing also rules out a record, a result or a scratch file left by the cancelled
    // session.
    EXPECT_EQ(dir_names(dir), (std::vector<std::string>{"G.TDS"})) << keys;
    keys += answer;
  }
  // The same keys to the end file G and its record.
  run(edit_tds_procedure, keys + "\r");
  // The bytes must differ now; otherwise the comparisons in the loop would prove nothing.
  EXPECT_NE(read_bytes(user_dir + "G.TDS"), before);
  EXPECT_EQ(makeit().compare(0, 16, "G = Edit(G,[mark"), 0) << makeit();
}

// --- Scripted sessions on random automata ------------------------------------------------

// Formats the record from the log as the log should read.
std::string expected_record(const std::string& head, const edit_log& log, const state_array& states,
                            const time_bound_list* bounds) {
  std::ostringstream r;
  r << head;
  // Additions come before deletions within one pair of brackets, and a part without entries is
  // left out with its comma. Marks +3 and -0 give ,[mark +[3],-[0]].
  auto signed_list = [&](const char* part, const auto& plus, const auto& minus) {
    if (plus.empty() && minus.empty()) return;
    r << ",[" << part;
    bool first = true;
    for (long v : plus) r << (first ? "" : ",") << "+[" << v << "]", first = false;
    for (long v : minus) r << (first ? "" : ",") << "-[" << v << "]", first = false;
    r << "]";
  };
  signed_list("mark ", log.marked, log.unmarked);
  signed_list("states ", std::vector<long>{}, log.deleted);
  signed_list("forcible ", log.forcible_added, log.forcible_deleted);
  if (bounds != nullptr) {
    std::string changed;
    // Bounds are printed as they stand at the end of the session, and a changed label whose bound
    // is gone is skipped. Label 1 with 3 and 1000 gives [  1 [   3,1000]].
    for (uint16_t label : log.bounds_changed)
      if (const time_bound* b = find_time_bound(*bounds, label)) {
        char text[40];
        std::snprintf(text, sizeof text, "[%3d [%4d,%4d]]", label, b->lower, b->upper);
        changed += (changed.empty() ? "" : ",") + std::string(text);
      }
    if (!changed.empty()) r << ",[changed time bounds " << changed << "]";
  }
  if (!log.trans_added.empty() || !log.trans_deleted.empty()) {
    r << ",[trans ";
    bool first = true;
    for (const triple_entry& t : log.trans_added)
      r << (first ? "" : ",") << "+[" << t.from << "," << t.event << "," << t.to << "]", first = false;
    for (const triple_entry& t : log.trans_deleted)
      r << (first ? "" : ",") << "-[" << t.from << "," << t.event << "," << t.to << "]", first = false;
    r << "]";
  }
  auto pairs = [&](const char* part, const pair_list& list) {
    if (list.empty()) return;
    r << ",[" << part;
    for (std::size_t i = 0; i < list.size(); ++i)
      r << (i ? "," : "") << "[" << list[i].first << "," << list[i].second << "]";
    r << "]";
  };
  pairs("voc ", log.outputs);
  pairs("unif ", log.uniform);
  if (log.reach) r << ",rch";
  // The counts are taken from the states after the whole edit, not from the log.
  r << ")  (" << states.size() << "," << count_transitions(states) << ")\n\n";
  return r.str();
}

// A random edit of `automaton`: the keys of its session and the script the
// keys stand for, drawn while the edit is applied stage by stage to a copy
// (the counts and labels in use decide what may be entered).
template <class A>
struct random_edit {
  // Shared with the loop that makes the operands, so all rounds draw from one sequence.
  std::mt19937& rng;
  A work;
  edit_script script;
  // Filled only because the edit functions take a log; the expected record is built from another
  // one.
  edit_log log;
  std::string keys;
  // The number of states in the file as loaded. An added transition with * applies to these states
  // and not to those the session has added since.
  int32_t load_count;

  // Gives 0 to n - 1. n must not be 0, so callers check a list for emptiness before they pick from
  // it.
  int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
  bool chance(int percent) { return pick(100) < percent; }
  int32_t count() const { return static_cast<int32_t>(work.states.size()); }
  static std::string num(long v) { return std::to_string(v) + "\r"; }

  void marks() {
    if (chance(40)) return void(keys += "\r");
    keys += "n";
    for (int i = pick(3); i > 0; --i) {
      // Numbers up to two past the next new state may come up, so marking also tests how the
      // automaton grows.
      int32_t s = chance(15) ? all_states : pick(count() + 3);
      keys += s == all_states ? "*\r" : num(s);
      // Applied at once, because count() must already include the new states when the next number
      // is drawn.
      mark_edit_state(work.states, log, s);
      script.marks.push_back(s);
    }
    keys += "-1\r";
    for (int i = pick(3); i > 0; --i) {
      int32_t s = pick(count());
      keys += num(s);
      unmark_edit_state(work.states, log, s);
      script.unmarks.push_back(s);
    }
    keys += "-1\r";
  }

  // Tick comes up about once in ten draws, and only for a TDS; the other labels are 1 to 6, few
  // enough for repeats.
  uint16_t label(bool tick) { return static_cast<uint16_t>(tick && chance(10) ? 0 : 1 + pick(6)); }

  void transitions(bool tick) {
    if (chance(30)) return void(keys += "\r");
    keys += "n";
    // Set as soon as the question is answered with n, even when no transition follows, since
    // opening the entry counts as editing.
    script.transitions_edited = true;
    for (int i = pick(4); i > 0; --i) {
      edit_transition t{chance(15) ? all_states : pick(count() + 2), label(tick), pick(count() + 2)};
      keys += (t.source == all_states ? "*\r" : num(t.source)) + num(t.event) + num(t.target);
      // The loaded count is passed along so that * leaves out states grown earlier in this
      // session.
      add_edit_transition(work.states, load_count, log, t);
      script.added.push_back(t);
    }
    keys += "-1\r";
    for (int i = pick(3); i > 0; --i) {
      // An existing transition, or one from every state.
      int32_t s = pick(count());
      // A state without transitions has nothing to delete; the turn is given up and no keys are
      // added.
      if (work.states[s].trans.empty()) continue;
      const des_tran& d = work.states[s].trans[pick(static_cast<int>(work.states[s].trans.size()))];
      // Copies label and target out of d, which refers into the list that the deletion below
      // changes.
      edit_transition t{chance(20) ? all_states : s, d.event, d.target};
      keys += (t.source == all_states ? "*\r" : num(s)) + num(t.event) + num(t.target);
      delete_edit_transition(work.states, log, t);
      script.removed.push_back(t);
    }
    keys += "-1\r";
  }

  void forcible(const event_list& current) {
    if (chance(40)) return void(keys += "\r");
    keys += "n";
    event_list used = used_events(work.states);
    // The dialog does not offer tick as forcible, so the sessions do not type it.
    std::erase(used, static_cast<uint16_t>(0));
    for (int i = used.empty() ? 0 : pick(3); i > 0; --i) {
      uint16_t l = used[pick(static_cast<int>(used.size()))];
      keys += num(l);
      script.forcible_added.push_back(l);
    }
    keys += "-1\r";
    for (int i = current.empty() ? 0 : pick(3); i > 0; --i) {
      uint16_t l = current[pick(static_cast<int>(current.size()))];
      keys += num(l);
      script.forcible_deleted.push_back(l);
    }
    keys += "-1\r";
    // Applied only after the last draw: for a TDS, current is the very list in work that this call
    // changes.
    edit_forcible(work, log, script.forcible_added, script.forcible_deleted);
  }

  void vocal() {
    if (chance(40)) return void(keys += "\r");
    keys += "n";
    if (chance(50)) {
      keys += "y";
      for (int i = pick(3); i > 0; --i) {
        // Each side is 0 or 10 to 12. Values from 1 to 9 would be refused and asked for again,
        // which would shift the keys after them.
        pair_entry p{chance(50) ? 0 : 10 + pick(3), chance(30) ? 0 : 10 + pick(3)};
        keys += num(p.first) + num(p.second);
        script.uniform.push_back(p);
      }
      keys += "-1\r";
      // The uniform pairs are applied as one list and before any single state output, as in the
      // dialog.
      edit_uniform_outputs(work.states, log, script.uniform);
    } else {
      keys += "\r";
    }
    for (int i = pick(3); i > 0; --i) {
      // May name a state just past the end, which then grows the automaton; output 0 takes a
      // state's output away.
      pair_entry p{pick(count() + 2), chance(30) ? 0 : 10 + pick(5)};
      keys += num(p.first) + num(p.second);
      set_edit_output(work.states, log, p.first, static_cast<uint16_t>(p.second));
      script.outputs.push_back(p);
    }
    keys += "-1\r";
  }

  void bounds() {
    if (chance(40)) return void(keys += "\r");
    keys += "n";
    const event_list used = used_events(work.states);
    for (int i = used.empty() ? 0 : pick(3); i > 0; --i) {
      uint16_t l = used[pick(static_cast<int>(used.size()))];
      uint16_t lower = static_cast<uint16_t>(pick(4));
      // An odd label gets 1000, and the next line types no upper bound for it. For an even one the
      // upper bound is built on the lower, as in 3 and 3 + 4 = 7, so it cannot fall below it.
      uint16_t upper = is_controllable(l) ? 1000 : static_cast<uint16_t>(lower + pick(5));
      keys += num(l) + num(lower) + (is_controllable(l) ? "" : num(upper));
      set_edit_bound(work, log, {l, lower, upper});
      script.bounds.push_back({l, lower, upper});
    }
    keys += "-1\r";
  }

  void deletions() {
    if (chance(50)) return void(keys += "\r");
    keys += "y";
    state_list deleted;
    for (int i = pick(3); i > 0; --i) {
      int32_t s = pick(count());
      keys += num(s);
      insert_state(deleted, s);
      script.deleted.push_back(s);
      // Deleting 0 or the state chosen to follow it makes the dialog ask for a new initial state
      // at once, so the answer must come next in the keys.
      if (s == 0 || s == script.new_initial) {
        script.new_initial = 0;
        // With no state kept there is nothing to ask for, and the search below would not end.
        if (!has_kept_state(work.states, deleted)) continue;
        int32_t k;
        // Draws until a kept state comes up, since the dialog would refuse a deleted one and ask
        // again.
        do k = pick(count()); while (has_state(deleted, k));
        keys += num(k);
        script.new_initial = k;
      }
    }
    keys += "-1\r";
  }
};

// The null pointer tells expected_record to leave out the part on time bounds.
const time_bound_list* bounds_of(const tds&) { return nullptr; }
const time_bound_list* bounds_of(const ads& a) { return &a.bounds; }

}  // namespace

// Each round makes a small random operand, draws a session on it, and compares two ways of
// applying that session: the keys through the procedure and the script through apply_edit_script.
template <class A>
void ProcEditTest::random_sessions(void (*procedure)(), bool is_tds) {
  ProcEditTest& test = *this;
  // The fixed seed repeats the same sessions in each run, so a failing round can be found again by
  // its number.
  std::mt19937 rng(20);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove(test.dir + "/MAKEIT.TXT");
    std::filesystem::remove(test.dir + "/R.TDS");
    std::filesystem::remove(test.dir + "/R.ADS");
    A original;
    const int n = 1 + static_cast<int>(rng() % 5);
    original.states.resize(static_cast<std::size_t>(n));
    random_edit<A> edit{rng, {}, {}, {}, "G\r\rR\r", n};
    // Up to twice as many transitions as states, with repeated labels allowed, so nondeterministic
    // operands occur as well.
    for (int i = edit.pick(2 * n + 1); i > 0; --i)
      insert_tran(original.states[edit.pick(n)].trans, edit.label(is_tds), edit.pick(n));
    if (edit.chance(50)) original.states[edit.pick(n)].status |= marked_flag;
    const event_list used = used_events(original.states);
    if constexpr (std::is_same_v<A, tds>) {
      // Forcible labels are drawn only from those in use, and tick is left out.
      for (uint16_t l : used)
        if (l != 0 && edit.chance(40)) original.forcible.push_back(l);
      ASSERT_GT(write_tds(original, 0, user_dir + "G"), 0);
    } else {
      // About one label in five gets no bound, so operands with an incomplete table are covered
      // too.
      for (uint16_t l : used)
        if (edit.chance(80))
          original.bounds.push_back({l, 1, static_cast<uint16_t>(is_controllable(l) ? 1000 : 4),
                                     static_cast<uint16_t>(edit.chance(30))});
      ASSERT_GT(write_ads(original, 0, user_dir + "G"), 0);
    }
    // Set only now that the operand is complete. The stages after this must follow the order of
    // the questions, because each one draws from what the earlier ones left in work.
    edit.work = original;
    edit.marks();
    edit.transitions(is_tds);
    if constexpr (std::is_same_v<A, tds>) {
      // Must come between the transitions and the forcible stage, so that deletions are drawn from
      // the list as it stands after the transitions changed.
      cut_side_list(edit.work);
      edit.forcible(edit.work.forcible);
      bool tick = false;
      for (const des_state& s : edit.work.states)
        for (const des_tran& t : s.trans) tick = tick || t.event == 0;
      // Whether the vocal question comes depends on the transitions as edited: a tick added in
      // this session takes it away, and the deletion of the last one brings it back.
      if (!tick) edit.vocal();
    } else {
      cut_side_list(edit.work, edit.script.transitions_edited);
      edit.forcible(forcible_labels(edit.work.bounds));
      edit.bounds();
    }
    edit.deletions();
    edit.script.reach = edit.chance(30);
    // A TDS session has one question more than an ADS session between the deletions and reach,
    // here answered with Enter. The last Enter is for the return prompt.
    edit.keys += std::string(is_tds ? "\r" : "") + (edit.script.reach ? "y" : "\r") + "\r";

    // Starts again from the operand and not from work, which served only to guide the draws.
    A expected = original;
    edit_log log;
    apply_edit_script(expected, edit.script, log);
    test.run(procedure, edit.keys);
    ASSERT_EQ(test.makeit(),
              logged(expected_record(is_tds ? "R = Edit(G" : "R = AEdit(G", log, expected.states,
                                     bounds_of(expected)),
                     4))
        << edit.keys;
    if constexpr (std::is_same_v<A, tds>) {
      ASSERT_GT(write_tds(expected, 0, user_dir + "E"), 0);
      // Writing the expected automaton with the same function allows a comparison byte by byte,
      // which covers marks, outputs and side lists without a check for each.
      EXPECT_EQ(read_bytes(user_dir + "R.TDS"), read_bytes(user_dir + "E.TDS")) << edit.keys;
    } else {
      ASSERT_GT(write_ads(expected, 0, user_dir + "E"), 0);
      EXPECT_EQ(read_bytes(user_dir + "R.ADS"), read_bytes(user_dir + "E.ADS")) << edit.keys;
    }
  }
}

namespace {

TEST_F(ProcEditTest, RandomTdsSessionsFileWhatTheEditsGiveInMemory) {
  // Type, procedure and flag have to agree: the type picks the stages and the file format, the
  // flag the ticks and the extra question.
  random_sessions<tds>(edit_tds_procedure, true);
}

TEST_F(ProcEditTest, RandomAdsSessionsFileWhatTheEditsGiveInMemory) {
  random_sessions<ads>(edit_ads_procedure, false);
}

// A request run without its dialog files the same as the keys would.
TEST_F(ProcEditTest, RequestRunsWithoutItsDialog) {
  write_g();
  edit_request request{slot_for("G", ".TDS"), slot_for("R", ".TDS"), {}};
  // Marking 6 first makes the 5 states of G into 7. The * then adds a transition to the 5 loaded
  // states only, so the count becomes 4 + 5 = 9.
  request.script.marks = {6};
  request.script.added = {{all_states, 5, 6}};
  // The single Enter is for the return prompt; the request answers everything else.
  start_memory_console("\r");
  run_request<edit_request>(run_edit_tds, request);
  EXPECT_EQ(makeit(), logged("R = Edit(G,[mark +[6]],[trans +[0,5,6],+[1,5,6],+[2,5,6],+[3,5,6],"
                             "+[4,5,6]])  (7,9)\n\n",
                             4));
}

// The dialog never offers tick as forcible; a request that names it anyway
// leaves tick as it was in both forms, and the other labels are applied.
TEST_F(ProcEditTest, RequestMakingTickForcibleIsRefused) {
  tds g = make_tds(2, {{0, 0, 1}, {0, 2, 1}, {1, 0, 0}});
  ASSERT_GT(write_tds(g, 0, user_dir + "G"), 0);
  edit_request request{slot_for("G", ".TDS"), slot_for("R", ".TDS"), {}};
  request.script.forcible_added = {0, 2};
  start_memory_console("\r");
  run_request<edit_request>(run_edit_tds, request);
  tds result;
  int32_t code = 0;
  ASSERT_EQ(read_tds(result, code, user_dir + "R"), 1);
  EXPECT_EQ(result.forcible, (event_list{2}));

  // An ADS from elsewhere whose transitions carry label 0, with a bound for it.
  ads a;
  a.states = make_states(2, {{0, 0, 1}, {0, 2, 1}});
  // The bound for label 0 gives the request a forcible flag it could set, so the check below is a
  // real one.
  a.bounds = {{0, 0, 1000, 0}, {2, 1, 5, 0}};
  ASSERT_GT(write_ads(a, 0, user_dir + "A"), 0);
  edit_request ads_request{slot_for("A", ".ADS"), slot_for("S", ".ADS"), {}};
  ads_request.script.forcible_added = {0, 2};
  start_memory_console("\r");
  run_request<edit_request>(run_edit_ads, ads_request);
  const ads edited = read_ads_result("S");
  ASSERT_EQ(edited.bounds.size(), 2u);
  EXPECT_EQ(edited.bounds[0].forcible, 0) << "tick";
  EXPECT_EQ(edited.bounds[1].forcible, 1) << "label 2";
}

}  // namespace
