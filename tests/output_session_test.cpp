// Listings, exports and pictures end to end through the headless binary.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/output_util.h"
#include "tests/session_util.h"
#include "tests/test_util.h"

namespace fs = std::filesystem;

namespace {

// Fixture for sessions driven by typed keys: each test writes automata into the user directory,
// runs the program on one string of keystrokes, then checks the console text and the files left.
// The directory is built from the temporary one, so dir must stay declared before user.
struct output_session : ::testing::Test {
  temp_dir dir;
  std::string user = user_with_samples(dir, {});

  std::string file(const std::string& name) const { return user + "/" + name; }
  // A failed ASSERT here leaves only this helper: the test is marked failed but runs on. The tests
  // pass -1 as code for control data, and the result then lies under SUP.DAT; with 0 the file is a
  // TDS.
  void write_automaton(const std::string& name, const tds& a, int32_t code = 0) const {
    ASSERT_GT(write_tds(a, code, file(name)), 0);
  }
  // Compares the whole directory, so an extra file fails as well as a missing one. The names must
  // be given in sorted order.
  void expect_only(const std::vector<std::string>& names) const {
    EXPECT_EQ(dir_names(user), names);
  }
};

// State 1 stays without transitions, and state 0 has two labels of which one is forced, so a
// listing has to tell the two apart.
tds control_data() {
  tds control;
  control.states.resize(3);
  control.states[0].trans = {{0, 0}, {0, 3}};
  set_vocal_field(control.states[0], 1);  // 3 is forced
  control.states[2].trans = {{0, 5}};
  return control;
}

}  // namespace

// Each entry names the source, then a key that picks the form, then the result and a last Enter:
// "feempty", "tempty" gives EMPTY.PDS, the same with p gives EMPTY.PSS, and x on PLANT gives
// PLANT.ATS.
TEST_F(output_session, ListingsOfEveryKindAndTheWrongKindRefused) {
  write_automaton("EMPTY", tds{});
  write_automaton("PLANT", make_tds(2, {{0, 0, 1}, {1, 1, 0}}, {0}));
  write_automaton("SUP", control_data(), -1);
  // The two copies carry the wrong extension for their contents, so the refusals below can only
  // come from looking into the file, not from its name.
  fs::copy_file(file("SUP.DAT"), file("CTRL.TDS"));
  fs::copy_file(file("PLANT.TDS"), file("NOTDAT.DAT"));
  ads a;
  a.states = make_states(1, {{0, 1, 0}});
  a.bounds = {{1, 2, 1000, 1}};
  ASSERT_GT(write_ads(a, 0, file("ACT")), 0);

  // The Esc stands in a literal of its own because a hex escape takes in every hex digit after it:
  // joined to "fectrl", the letters f, e and c would become part of the number. The same holds for
  // the Esc before "a".
  session run = run_session(dir.path,
                            " t"
                            "feempty\rtempty\r\r"     // text
                            "feempty\rpempty\r\r"     // PostScript
                            "feplant\rxplant\r\r"     // any other key: the template
                            "fesup\r"                 // no such TDS
                            "\x1b"
                            "fectrl\r\r"              // control data under a TDS name
                            "fanotdat\r\r"            // an automaton under a DAT name
                            "fasup\rasup\r\r"         // any key but P: text
                            "fasup\rpsup\r\r"
                            "feplant\r\x1b"           // Esc at the question
                            "a"
                            "feact\rpact\r\r"
                            "xx");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("EMPTY.TDS has been copied to EMPTY.PDS"), std::string::npos);
  EXPECT_NE(run.out.find("EMPTY.TDS has been copied to EMPTY.PSS"), std::string::npos);
  EXPECT_NE(run.out.find("PLANT.TDS has been copied to PLANT.ATS"), std::string::npos);
  EXPECT_NE(run.out.find("SUP.DAT has been copied to SUP.PDT"), std::string::npos);
  EXPECT_NE(run.out.find("SUP.DAT has been copied to SUP.PST"), std::string::npos);
  EXPECT_NE(run.out.find("ACT.ADS has been copied to ACT.PSS"), std::string::npos);
  EXPECT_NE(run.out.find("This is a DAT file.\nUse file DAT command."), std::string::npos);
  EXPECT_NE(run.out.find("This is a TDS file.\nUse file TDS command."), std::string::npos);
  // The console note for a TDS without timer data, once: only for the text listing.
  EXPECT_EQ(occurrences(run.out, "No timer and state information available !\n\nEMPTY.TDS"), 1);
  // The count above ties the note to EMPTY; this one counts it anywhere. Both being 1 shows that
  // the PostScript listing and the template did not print it.
  EXPECT_EQ(occurrences(run.out, "No timer and state information available !"), 1);

  EXPECT_EQ(read_text(file("EMPTY.PDS")),
            "EMPTY    # states: 0    state set: empty     initial state: none\n\n"
            "marker states: none\n\n\nvocal states: none\n\n\nforcible events: none\n\n"
            "transition table : empty\n");
  // Label 3 carries the f of a forced event, label 0 of the same state does not.
  EXPECT_NE(read_text(file("SUP.PDT")).find("    0   :   0    3f"), std::string::npos);
  EXPECT_NE(read_text(file("SUP.PST")).find("(    0   :   0    3 "), std::string::npos);
  EXPECT_NE(read_text(file("PLANT.ATS")).find("PLANT"), std::string::npos);
  for (const char* ps : {"EMPTY.PSS", "SUP.PST", "ACT.PSS"})
    EXPECT_TRUE(ghostscript_accepts(read_text(file(ps)))) << ps;
  // The refused files leave no listing behind, and successful listings write no line into
  // MAKEIT.TXT.
  EXPECT_FALSE(fs::exists(file("CTRL.PDS")));
  EXPECT_FALSE(fs::exists(file("NOTDAT.PDT")));
  EXPECT_FALSE(fs::exists(file("MAKEIT.TXT")));
}

// The letter after g picks one of four forms, and results are named after it: GA to GD from the
// automaton, AA and AB from the activity graph. The refused CTRL and the run ended by Esc must add
// no file.
TEST_F(output_session, ExportsAreDavFilesWithoutRecordOrMessage) {
  write_automaton("G", make_tds(2, {{0, 0, 1}}, {0}));
  write_automaton("SUP", control_data(), -1);
  fs::copy_file(file("SUP.DAT"), file("CTRL.TDS"));
  ads a;
  a.states = make_states(2, {{0, 4, 1}});
  ASSERT_GT(write_ads(a, 0, file("ACT")), 0);
  session run = run_session(dir.path,
                            " t"
                            "gag\rga\r"
                            "gbg\rgb\r"
                            "gcg\rgc\r"
                            "gdg\rgd\r"
                            "gactrl\r\r"          // control data refused
                            "gag\r\x1b"           // Esc at the result name
                            "a"
                            "gaact\raa\r"
                            "gbact\rab\r"
                            "xx");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("This is a DAT file."), std::string::npos);
  EXPECT_EQ(run.out.find("copied"), std::string::npos);
  EXPECT_NE(read_text(file("GA.DAV")).find("a(\"_GO\",\"rhombus\"),a(\"OBJECT\",\"0\")"),
            std::string::npos);
  // The \b is a real backspace byte in the file, standing after the last comma of the list, so a
  // comparison with visible text alone would miss it.
  EXPECT_NE(read_text(file("GB.DAV")).find("a(\"OBJECT\",\"0\")]),\b],[]))\n"), std::string::npos);
  EXPECT_NE(read_text(file("GC.DAV")).find("w 10\nh 10\ntype \"rectangle\""), std::string::npos);
  // The whole file: two states give two node lines, the single transition 0 to 1 gives one edge
  // line.
  EXPECT_EQ(read_text(file("GD.DAV")), "(0) () 0 node\n(1) () 1 node\n(0) 0 1 edge\n");
  // The states are 0 and 1, so a 4 can only be the label of the transition.
  EXPECT_NE(read_text(file("AB.DAV")).find("a(\"OBJECT\",\"4\")"), std::string::npos);
  expect_only({"AA.DAV", "AB.DAV", "ACT.ADS", "CTRL.TDS", "G.TDS", "GA.DAV", "GB.DAV", "GC.DAV",
               "GD.DAV", "SUP.DAT"});
}

// Names that a shell would take apart: they reach dot and the viewer whole.
TEST_F(output_session, PicturesOfHostileNamesAndTheViewer) {
  if (!have_program(graphviz_dot)) GTEST_SKIP() << "Graphviz dot is not installed";
  const std::vector<std::string> names = {"A;B", "$(TOUCH X)", "`TOUCH Y`", "C|D", "E&F",
                                          "Q'\"", "TWO WORDS"};
  std::string keys = " t";
  for (const std::string& name : names) {
    write_automaton(name, make_tds(2, {{0, 0, 1}, {1, 5, 0}}, {1}));
    // One Enter ends the source name, the next takes the offered picture name, which equals the
    // source name, and the last returns to the menu.
    keys += "ce" + name + "\r\r\r";
  }
  // A new name for the picture: the overwrite question is about that JPG.
  keys += "ce" + names[0] + "\ryc|d\ry\r";
  // The viewer gets the full path and is ended after Enter.
  temp_dir bin("vork_bin_");
  write_text(bin.file("feh"), "#!/bin/sh\necho $$ > '" + bin.file("pid") + "'\nprintf '%s\\n' \"$@\" > '" +
                                  bin.file("args") + "'\nexec /bin/sleep 30\n");
  fs::permissions(bin.file("feh"), fs::perms::owner_all);
  // With PATH cut down to bin, dot would not be found without this link.
  fs::create_symlink(graphviz_dot, bin.file("dot"));
  const session run = run_session(dir.path, keys + "xx", bin.path);
  // Display in a session of its own, whose Enter comes a second after the
  // viewer was started.
  write_text(dir.file("keys"), " tde" + names[1] + "\r");
  write_text(dir.file("later"), "\rxx");
  // The pause gives the viewer time to write its two files before Enter ends it. The PATH setting
  // applies to ./vork alone, so cat and sleep are still found, and the status of the pipeline is
  // that of ./vork.
  const std::string command = "cd '" + dir.path + "' && (cat keys; sleep 1; cat later) | PATH='" +
                              bin.path + "' ./vork >out 2>err";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  for (const std::string& name : names) {
    EXPECT_TRUE(fs::exists(file(name + ".JPG"))) << name;
    EXPECT_NE(run.out.find(name + ".DES successfully converted to " + name + ".JPG"),
              std::string::npos);
  }
  // Seven names, and one more conversion of the first name into C|D.JPG.
  EXPECT_EQ(occurrences(run.out, "Call DE to display transition diagram."), 8);
  EXPECT_NE(run.out.find("Filename C|D already exists.  OK to overwrite?  (*y/n)  y"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir.file("X")));
  EXPECT_FALSE(fs::exists(dir.file("Y")));
  EXPECT_FALSE(fs::exists(user + "/X"));
  // Only the automata and their pictures: no description is left.
  for (const std::string& entry : dir_names(user)) {
    // Needs names of at least four characters; on a shorter one substr would throw.
    const std::string extension = entry.substr(entry.size() - 4);
    EXPECT_TRUE(extension == ".TDS" || extension == ".JPG") << entry;
  }
  // Exactly one line: the name with its blank and parentheses arrived as a single argument, behind
  // an absolute path.
  EXPECT_EQ(read_text(bin.file("args")),
            fs::canonical(user).string() + "/" + names[1] + ".JPG\n");
  // Stops here on an empty file, since stoi would throw on it.
  ASSERT_FALSE(read_text(bin.file("pid")).empty());
  const int pid = std::stoi(read_text(bin.file("pid")));
  // Signal 0 only asks whether the process exists. An ended child that nobody waited for would
  // still count as existing, so -1 shows that it was reaped too.
  EXPECT_EQ(kill(pid, 0), -1);
}

// The picture is put there beforehand so that the display command has something to show and gets
// as far as looking for a viewer. The failed conversion before it must leave that file as it was.
TEST_F(output_session, MissingGraphvizAndNoViewer) {
  write_automaton("P", make_tds(1, {}));
  write_text(file("P.JPG"), "made elsewhere");
  temp_dir bin("vork_bin_");  // neither dot nor a viewer
  session run = run_session(dir.path, " tcep\r\r\rdep\r\rxx", bin.path);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Conversion failure: Graphviz folder must be placed in workspace!"),
            std::string::npos);
  EXPECT_NE(run.out.find("error happened\nNo picture viewer (display, feh, eog, xdg-open) on PATH; "
                         "the picture is "),
            std::string::npos);
  EXPECT_EQ(read_text(file("P.JPG")), "made elsewhere");
  expect_only({"P.JPG", "P.TDS"});
}
