// Whole-procedure tests of Project: NULL and IMAGE lists typed at the
// keyboard, the file written and the record in MAKEIT.TXT.
#include <gtest/gtest.h>

#include <string>

#include "shell/console.h"
#include "shell/procedures.h"
#include "store/io_desff.h"
#include "tests/user_dir_fixture.h"

namespace {

struct ProcProjectTest : user_dir_test {
  // From 0 a silent-to-be label 2 leads to 1 or 2; 1 goes on by 1, 2 by 3,
  // both to the marked state 3; 0 ticks to itself.
  void write_operand() {
    tds g{make_states(4, {{0, 0, 0}, {0, 2, 1}, {0, 2, 2}, {1, 1, 3}, {2, 3, 3}}, {3}), 0,
          {1, 2, 3}};
    ASSERT_GT(write_tds(g, 0, user_dir + "G"), 0);
  }
};

TEST_F(ProcProjectTest, ListsGiveTheFileAndTheRecord) {
  struct list_case {
    const char* name;
    const char* keys;  // after "G\rP\r": the mode key, the list, the return prompt
    const char* record;
    const char* states;
    event_list forcible;
  };
  const list_case cases[] = {
      {"null_list_erases_its_labels", "y2\r-1\r\r", "P = Project(G,Null[2])  (2,3)\n\n",
       "0:0>0 1>1 3>1 | 1*:| ", {1, 3}},
      {"enter_selects_null", "\r2\r-1\r\r", "P = Project(G,Null[2])  (2,3)\n\n",
       "0:0>0 1>1 3>1 | 1*:| ", {1, 3}},
      // 0 reaches the marked 3 silently by 2 and 3.
      {"repeats_and_order_do_not_matter", "y3\r2\r3\r-1\r\r", "P = Project(G,Null[2,3])  (2,2)\n\n",
       "0*:0>0 1>1 | 1*:| ", {1}},
      {"image_retains_its_labels", "n0\r1\r3\r-1\r\r", "P = Project(G,Image[0,1,3])  (2,3)\n\n",
       "0:0>0 1>1 3>1 | 1*:| ", {1, 3}},
      {"empty_image_erases_everything", "N-1\r\r", "P = Project(G,Image[])  (1,0)\n\n", "0*:| ",
       {}},
      {"empty_null_list_only_reaches_and_minimizes", "y-1\r\r", "P = Project(G,Null[])  (4,5)\n\n",
       "0:0>0 2>1 2>2 | 1:1>3 | 2:3>3 | 3*:| ", {1, 2, 3}},
      {"erasing_tick", "y0\r2\r-1\r\r", "P = Project(G,Null[0,2])  (2,2)\n\n", "0:1>1 3>1 | 1*:| ",
       {1, 3}},
  };
  for (const list_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(user_dir + "MAKEIT.TXT");
    std::filesystem::remove(user_dir + "P.TDS");
    write_operand();
    run(project_procedure, std::string("G\rP\r") + c.keys);
    EXPECT_EQ(makeit(), c.record);
    tds result = read_result("P");
    EXPECT_EQ(describe(result.states), c.states);
    EXPECT_EQ(result.forcible, c.forcible);
  }
}

TEST_F(ProcProjectTest, DialogLinesStandAsWritten) {
  write_operand();
  run(project_procedure, "G\rP\ry2\r-1\r\r");
  EXPECT_TRUE(ever_shown(
      "PROJECT\n\nTDS2 = PROJECT (TDS1, NULL [or IMAGE])\n\n"
      "Enter name of TDS1 to project .........  G\n"
      "Enter name of TDS2 to project onto ....  P\n"
      "Enter either\n  NULL (list of event labels erased by projection)\nor\n"
      "  IMAGE (event labels retained)\nNULL ? (*y/n)  y\n"
      "Enter list of event labels to be nulled by projection (Tick = 0);\n"
      "terminate list with -1.\n"));
  run(project_procedure, "G\rP\ryn-1\r\r");  // overwrite P, IMAGE
  EXPECT_TRUE(ever_shown("NULL ? (*y/n)  n\nEnter list of event labels to be retained (Tick = 0);\n"
                         "terminate list with -1.\n"));
}

TEST_F(ProcProjectTest, EscAnywhereLeavesNothing) {
  for (const char* keys : {"G\rP\r\x1b", "G\rP\ry2\r\x1b", "G\rP\rn\x1b"}) {
    SCOPED_TRACE(keys);
    write_operand();
    run(project_procedure, keys);
    EXPECT_FALSE(exists("MAKEIT.TXT"));
    EXPECT_FALSE(exists("P.TDS"));
    EXPECT_EQ(screen_text().find("Press <Enter> to return"), std::string::npos);
  }
}

// A list longer than the screen holds: the screen is cleared and the prompt
// lines shown again; the record is wrapped on its way into the log.
TEST_F(ProcProjectTest, LongListsRedrawAndWrap) {
  write_operand();
  std::string keys = "G\rP\ry";
  std::string list;
  for (int label = 100; label < 180; ++label) {
    keys += std::to_string(label) + "\r";
    if (!list.empty()) list += ',';
    list += std::to_string(label);
  }
  run(project_procedure, keys + "-1\r\r");
  EXPECT_EQ(screen_row(0), "Enter list of event labels to be nulled by projection (Tick = 0);");
  EXPECT_EQ(screen_row(1), "terminate list with -1.");
  std::string record = makeit();
  EXPECT_NE(record.find("\n    "), std::string::npos);  // indent: "P" plus 3
  std::string unwrapped;
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (record.compare(i, 5, "\n    ") == 0 && i + 5 < record.size() && record[i + 5] != '\n') {
      i += 4;
      continue;
    }
    unwrapped += record[i];
  }
  EXPECT_EQ(unwrapped, "P = Project(G,Null[" + list + "])  (4,5)\n\n");
}

}  // namespace
