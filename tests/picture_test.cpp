// Dot descriptions and their conversion into pictures by Graphviz.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "output/dot.h"
#include "platform/picture.h"
#include "platform/programs.h"
#include "tests/output_util.h"
#include "tests/test_util.h"

namespace {

// Checks the dot text made from a state array, its conversion into picture files, and the starting
// and ending of outside programs. The text cases go through dot_of, which also hands the text to
// an installed dot, so wording and syntax are tested together. The conversion cases work in a
// directory of their own and steer the search for dot by making a scratch directory the whole
// PATH, with scripts from write_script in the place of dot. PATH is changed inside inner blocks,
// so it is restored before the next step.
std::tm at(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

std::string dot_of(const std::string& name, const state_array& states, diagram_kind kind,
                   const std::tm& when = at(2026, 12, 14, 13, 58)) {
  // dot_accepts passes when dot is not installed, so the callers' comparisons of the text run
  // either way.
  std::string text =
      written_by([&](std::FILE* f) { return write_dot_file(f, name, states, kind, when); });
  EXPECT_TRUE(dot_accepts(text)) << text;
  return text;
}

const std::string start_node =
    "node [shape = circle];\n"
    "a [color = white, fontsize = 0.1, fontcolor = white, length = 0.3, width = 0.3, "
    "fixedsize = true];\na -> 0;\n";

// The #! line lets the system start the file as a program, and owner_all replaces the mode so that
// the owner may execute it.
void write_script(const std::string& path, const std::string& body) {
  write_text(path, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace

TEST(DotFile, TimedGraphWithTickVocalAndMarkedState) {
  state_array states = make_states(2, {{0, 0, 1}, {1, 5, 0}}, {1});
  // A state's output is printed on the edges that enter it: 12 on state 0 turns the edge 1 -> 0
  // with event 5 into 5/12.
  set_vocal_field(states[0], 12);
  EXPECT_EQ(dot_of("PLANT", states, diagram_kind::ttg),
            "digraph finite_state_machine {\n"
            "graph [label = \"\\n\\nTTG of TDES PLANT \\n2026.12.14/13:58 \"];\n"
            "rankdir=LR;\n"
            "node [shape = doublecircle]; 1 ;\n" +
                start_node +
                "0 -> 1  [ label = \"tick\" ];\n"
                "1 -> 0  [ label = \"5/12\" ];\n"
                "}");
}

TEST(DotFile, ActivityGraphShowsLabelZeroAndPadsTheDate) {
  const std::string text =
      dot_of("G", make_states(2, {{0, 0, 1}}), diagram_kind::atg, at(2026, 3, 5, 7, 4));
  EXPECT_NE(text.find("\"\\n\\nATG of TDES G \\n2026.03.05/07:04 \"];\n"), std::string::npos);
  EXPECT_NE(text.find("0 -> 1  [ label = \"0\" ];\n"), std::string::npos);
  // No marked state: the next statement follows on the same line.
  EXPECT_NE(text.find("node [shape = doublecircle]; node [shape = circle];\n"), std::string::npos);
}

TEST(DotFile, EdgeLabels) {
  // 1000 is left out on either side, while 999 is still printed: event 1000 with output 12 gives
  // /12, and with output 0 a single space. Output 0 adds no slash.
  struct {
    diagram_kind kind;
    unsigned event, vocal;
    const char* label;
  } cases[] = {{diagram_kind::ttg, 0, 0, "tick"},   {diagram_kind::atg, 0, 0, "0"},
               {diagram_kind::ttg, 5, 12, "5/12"},  {diagram_kind::ttg, 1000, 0, " "},
               {diagram_kind::ttg, 1000, 12, "/12"}, {diagram_kind::ttg, 0, 999, "tick/999"},
               {diagram_kind::atg, 3, 1000, "3"}};
  for (const auto& c : cases)
    EXPECT_EQ(dot_edge_label(c.kind, c.event, c.vocal), c.label) << c.event << "/" << c.vocal;
}

TEST(DotFile, SingleStateAndEmptyAutomaton) {
  EXPECT_NE(dot_of("S", make_states(1, {}), diagram_kind::ttg).find(start_node + "0\n}"),
            std::string::npos);
  // With no states there is no state 0 for the start arrow to point at, so the closing brace
  // follows the marked-state statement directly.
  const std::string empty = dot_of("E", {}, diagram_kind::ttg);
  EXPECT_NE(empty.find("rankdir=LR;\nnode [shape = doublecircle]; }"), std::string::npos);
}

TEST(DotFile, NameCannotLeaveTheQuotedLabel) {
  // The quote in the name must come out as \" and the backslash as a doubled one; a bare quote
  // would end the label and let X->Y be read as an edge.
  const std::string text = dot_of("A\"];X->Y;\\", make_states(1, {}), diagram_kind::ttg);
  EXPECT_NE(text.find("TDES A\\\"];X->Y;\\\\ \\n"), std::string::npos);
}

class PictureTest : public ::testing::Test {
 protected:
  temp_dir dir{"vork_picture_"};
  state_array states = make_states(2, {{0, 0, 1}, {1, 1, 0}}, {1});
  // The job holds a pointer to the fixture's states, so it must not outlive the fixture.
  picture_job job(const std::string& picture, diagram_kind kind = diagram_kind::ttg) {
    return picture_job{"PLANT", &states, kind, dir.path + "/", picture, std::tm{}};
  }
};

TEST_F(PictureTest, ConvertLeavesThePictureAndNoDescription) {
  if (!have_program(graphviz_dot)) GTEST_SKIP() << "Graphviz dot is not installed";
  // Files of the user that the description's name could have met.
  write_text(dir.file("PIC.txt"), "mine");
  write_text(dir.file("PIC.TXT"), "mine too");
  int error = -1;
  EXPECT_EQ(convert_to_picture(job("PIC"), error), picture_outcome::done);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(convert_to_picture(job("PIC", diagram_kind::atg), error), picture_outcome::done);
  // The two runs add one JPG and one GIF; the exact list also proves that no description or
  // scratch file stays behind.
  EXPECT_EQ(dir_names(dir.path), (std::vector<std::string>{"PIC.GIF", "PIC.JPG", "PIC.TXT", "PIC.txt"}));
  EXPECT_EQ(read_text(dir.file("PIC.txt")), "mine");
  EXPECT_EQ(read_text(dir.file("PIC.TXT")), "mine too");
  const std::string jpg = read_text(dir.file("PIC.JPG"));
  ASSERT_GE(jpg.size(), 3u);
  EXPECT_EQ(jpg.substr(0, 3), "\xFF\xD8\xFF");
  EXPECT_EQ(read_text(dir.file("PIC.GIF")).substr(0, 3), "GIF");
}

TEST_F(PictureTest, MissingGraphvizAndAFailedRun) {
  temp_dir bin("vork_bin_");
  int error = 0;
  {
    path_override path(bin.path);
    EXPECT_EQ(find_dot(), "");
    EXPECT_EQ(convert_to_picture(job("P"), error), picture_outcome::no_graphviz);
  }
  // A dot that makes no picture: an older picture of the name stays.
  write_script(bin.file("dot"), "exit 0\n");
  write_text(dir.file("P.JPG"), "old picture");
  {
    path_override path(bin.path);
    // The script is found, so the outcome differs from no_graphviz although no picture is made.
    EXPECT_EQ(find_dot(), bin.file("dot"));
    EXPECT_EQ(convert_to_picture(job("P"), error), picture_outcome::no_picture);
  }
  // One that fails after writing: the same.
  write_script(bin.file("dot"), "echo broken > \"$3\"; exit 1\n");
  {
    path_override path(bin.path);
    EXPECT_EQ(convert_to_picture(job("P"), error), picture_outcome::no_picture);
  }
  // The second script did write to the file named by its third argument, so the old content shows
  // that a failed run's output does not replace a picture.
  EXPECT_EQ(read_text(dir.file("P.JPG")), "old picture");
  EXPECT_EQ(dir_names(dir.path), std::vector<std::string>{"P.JPG"});
  // A dot that is not a program that can be run.
  write_text(bin.file("dot"), "\x7f" "ELF broken");
  // The execute bit makes find_dot's search succeed, so the failure comes from starting the file.
  // The literal above is split because \x7fE would be read as one hex escape.
  std::filesystem::permissions(bin.file("dot"), std::filesystem::perms::owner_all);
  {
    path_override path(bin.path);
    EXPECT_EQ(convert_to_picture(job("P"), error), picture_outcome::not_started);
    EXPECT_NE(error, 0);
  }
  EXPECT_EQ(dir_names(dir.path), std::vector<std::string>{"P.JPG"});
}

TEST(Programs, ArgumentsReachTheProgramUnchanged) {
  temp_dir bin("vork_bin_");
  write_script(bin.file("echoargs"), "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args\n");
  const std::vector<std::string> arguments = {"a;b", "$(touch x)", "`touch y`", "c|d", "e&f",
                                              "'q\"", "two words", "*"};
  int error = -1;
  // The script writes to the relative name args, so reading it from bin also proves that the third
  // argument is the working directory.
  EXPECT_EQ(run_program(bin.file("echoargs"), arguments, bin.path, error), 0);
  EXPECT_EQ(error, 0);
  std::string expected;
  for (const std::string& a : arguments) expected += a + "\n";
  EXPECT_EQ(read_text(bin.file("args")), expected);
  // A shell that expanded the arguments would have run the two touch commands in this directory.
  EXPECT_FALSE(std::filesystem::exists(bin.file("x")));
  EXPECT_FALSE(std::filesystem::exists(bin.file("y")));
  EXPECT_EQ(run_program(bin.file("missing"), {}, "", error), -1);
  EXPECT_EQ(error, ENOENT);
}

TEST(Programs, StartedProgramIsEndedWhenStillRunning) {
  int error = -1;
  pid_t pid = start_program("/bin/sleep", {"30"}, error);
  ASSERT_GT(pid, 0);
  end_program(pid);
  // Signal 0 only asks whether the process exists; one that had ended but was not yet waited for
  // would still be found.
  EXPECT_EQ(kill(pid, 0), -1);  // ended and reaped
}
