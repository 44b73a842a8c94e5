// The command line: statuses, scripts, help, JSON, vork.ini left alone, and
// Sync and Meet of many operands against the fold through files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "shell/frame.h"
#include "shell/procedure_table.h"
#include "shell/requests.h"
#include "store/io_desff.h"
#include "tests/session_util.h"
#include "tests/test_random.h"
#include "tests/user_dir_fixture.h"

namespace {

namespace fs = std::filesystem;

// "G3": built by appending, which GCC 12 does not misread (-Wrestrict).
std::string numbered(const char* prefix, long number) {
  std::string text = prefix;
  text += std::to_string(number);
  return text;
}

// A user directory with the factory's templates filed.
std::string factory(const temp_dir& dir) {
  // Files the three template sources with file-all, then builds PLANT with sync, so a test that
  // calls this can name MACH1, MACH2, BUF1 and PLANT at once. The checks are EXPECT because
  // gtest's ASSERT macros return without a value and cannot stand in a function that returns a
  // string.
  const std::string user = user_with_samples(dir, {"MACH1.ATS", "MACH2.ATS", "BUF1.ATS"});
  EXPECT_EQ(run_cli(dir.path, "-d USER file-all -q").status, 0);
  EXPECT_EQ(run_cli(dir.path, "-d USER sync MACH1 MACH2 PLANT").status, 0);
  return user;
}

// The cases run in order in one directory and lean on each other: the first files SUP, which
// isomorph reads and which --no-clobber must then refuse to overwrite. Reordering them, or putting
// a case before the first, changes what the later ones meet.
TEST(CommandLine, ExitStatusesOneCaseEach) {
  temp_dir dir;
  const std::string user = factory(dir);
  struct status_case {
    const char* args;
    int status;
    const char* err;  // part of the error stream, or ""
  } cases[] = {
      {"-d USER supcon PLANT BUF1 SUP", 0, "SUP has 6 states"},
      {"-d USER isomorph PLANT SUP", 1, ""},
      {"-d USER condat PLANT BUF1 BAD", 1, "Uncontrollable."},
      {"-d USER frobnicate PLANT", 2, "'frobnicate': no such command"},
      {"-d USER supcon PLANT", 2, "supcon takes PLANT SPEC OUT, not 1 name"},
      {"-d USER selfloop PLANT R --events 11x", 2, "'11x': an event label expected"},
      {"-d USER selfloop PLANT R --events 1000", 2, "from 0 to 999"},
      {"-d USER supcon PLANT BUF1 SUP --explode", 2, "'--explode': no such option of supcon"},
      {"-d USER supcon PLANT BUF/1 SUP", 2, "cannot hold '/'"},
      {"-d NOWHERE supcon PLANT BUF1 SUP", 2, "'NOWHERE': not a directory"},
      {"-d USER supcon PLANT NOPE SUP", 3, "NOPE.TDS is not in the user directory"},
      {"-d USER -n supcon PLANT BUF1 SUP", 3, "SUP.TDS exists and --no-clobber is given"},
      {"-d USER import ../models/cell.txt", 2, "'../models/cell.txt': a .gen, .fsm, .xml, .wmod or .cif file expected"},
      {"-d USER import ../models/cell.cif", 3, "../models/cell.cif: cannot be read"},
      {"-d USER export PLANT SUP ../one.fsm", 2, "a .gen or .fsm file holds one automaton"},
      {"-d USER import cell.cif", 3, "cell.cif:178: discrete variables (disc) cannot be imported: only event-based automata\n"},
  };
  write_text(dir.file("cell.cif"), std::string(177, '\n') + "disc int x;\n");
  for (const status_case& c : cases) {
    // The log is read before each command so that a refusal, status 2 or more, can be shown to
    // leave no record. Status 1 is left out of that comparison: it is a verdict of false or
    // uncontrollable, not a refusal.
    const std::string before = read_text(user + "/MAKEIT.TXT");
    const session s = run_cli(dir.path, c.args);
    EXPECT_EQ(s.status, c.status) << c.args << "\n" << s.err;
    // Searching for an empty string succeeds at position 0, so a case with "" as its err accepts
    // whatever the error stream holds.
    EXPECT_NE(s.err.find(c.err), std::string::npos) << c.args << "\n" << s.err;
    if (c.status >= 2) {
      EXPECT_EQ(read_text(user + "/MAKEIT.TXT"), before) << c.args;
    }
  }
  // A record that cannot be logged: the result is there, the status says so.
  fs::rename(user + "/MAKEIT.TXT", user + "/LOG.TXT");
  // A directory under the log's name makes opening it for writing fail, even for root, whom
  // permission bits would not stop.
  fs::create_directory(user + "/MAKEIT.TXT");
  const session unlogged = run_cli(dir.path, "-d USER trim SUP SUPT");
  EXPECT_EQ(unlogged.status, 5) << unlogged.err;
  EXPECT_NE(unlogged.err.find("MAKEIT.TXT cannot be written"), std::string::npos) << unlogged.err;
  // The empty directory has to go before the real log can be renamed back to its place.
  fs::remove(user + "/MAKEIT.TXT");
  fs::rename(user + "/LOG.TXT", user + "/MAKEIT.TXT");
}

// Twenty two-state machines: a million product states.
std::string line_of_machines(const temp_dir& dir, int machines) {
  // Machine i uses labels 2i+1 and 2i+2, so M0 has 1 and 2, M1 has 3 and 4, and no two machines
  // share a label. Their Sync therefore reaches every combination of states, 2 to the power of
  // machines. The returned names end in a space, so the caller can append the output's name
  // directly. A second call in the same directory writes the same files again.
  const std::string user = dir.file("USER");
  fs::create_directories(user);
  std::string names;
  for (int i = 0; i < machines; ++i) {
    const std::string name = numbered("M", i);
    tds m = make_tds(2, {{0, static_cast<uint16_t>(2 * i + 1), 1}, {1, static_cast<uint16_t>(2 * i + 2), 0}});
    m.states[0].status |= marked_flag;
    EXPECT_GT(write_tds(m, 0, user + "/" + name), 0);
    names += name + " ";
  }
  return names;
}

TEST(CommandLine, OutOfMemory) {
  // AddressSanitizer reserves a huge range of virtual addresses for its shadow memory, so a
  // process built with it cannot even start under the ulimit below.
  if (address_sanitizer) GTEST_SKIP() << "address-space limits leave AddressSanitizer no room";
  temp_dir dir;
  const std::string names = line_of_machines(dir, 20);
  // ulimit -v counts in units of 1024 bytes, so the command gets about 293 MiB of address space.
  // The product would have 1,048,576 states with 20 transitions each, 20,971,520 in all, as each
  // machine can move in either of its states.
  const session big = run_cli(dir.path, "-d USER sync " + names + "BIG", "ulimit -v 300000");
  EXPECT_EQ(big.status, 4) << big.err;
  EXPECT_NE(big.err.find("out of memory"), std::string::npos) << big.err;
  EXPECT_FALSE(fs::exists(dir.file("USER/BIG.TDS")));
}

TEST(CommandLine, StopBySignalWritesNothing) {
  temp_dir dir;
  for (const char* sig : {"INT", "TERM"}) {
    // Two more machines than in the memory test give 4,194,304 product states. The Sync must still
    // be running when the signal comes after 0.4 seconds; if it had ended by then, BIG would be
    // filed and the checks would fail.
    const std::string names22 = line_of_machines(dir, 22);
    // The command runs in the background so that the shell can signal it by its process id, and
    // wait then hands on its exit status.
    const session stopped = run_cli(
        dir.path, "-d USER sync " + names22 + "BIG & pid=$!; sleep 0.4; kill -" + sig + " $pid; wait $pid");
    // The same 130 is expected for both signals. A process simply killed by TERM would show as 128
    // + 15 = 143, so the status has to come from the command's own handling of the signal.
    EXPECT_EQ(stopped.status, 130) << sig << stopped.err;
    EXPECT_FALSE(fs::exists(dir.file("USER/BIG.TDS"))) << sig;
    EXPECT_FALSE(fs::exists(dir.file("USER/MAKEIT.TXT"))) << sig;
    // The operands are M0 to M21, so a name with another first letter is something the stopped run
    // left. MAKEIT.TXT also starts with M and would slip through, which is why it has its own
    // check above.
    for (const std::string& name : dir_names(dir.file("USER")))
      EXPECT_EQ(name[0], 'M') << sig << ": " << name << " left behind";
  }
}

TEST(CommandLine, ScriptStopsAtItsFirstRefusedLine) {
  temp_dir dir;
  const std::string user = factory(dir);
  write_text(dir.file("study.vork"),
             "# a study with a mistyped name\n"
             "\n"
             "isomorph PLANT BUF1      # false: the script goes on\n"
             "supcon PLANT BUFF1 SUP\n"
             "meet MACH1 MACH2 M12\n");
  const session stopped = run_cli(dir.path, "-d USER run study.vork");
  EXPECT_EQ(stopped.status, 3) << stopped.err;
  EXPECT_NE(stopped.err.find("BUFF1.TDS is not in the user directory"), std::string::npos) << stopped.err;
  EXPECT_NE(stopped.err.find("study.vork:4: stopped here (status 3)"), std::string::npos) << stopped.err;
  EXPECT_NE(stopped.out.find("false = Isomorph(BUF1,PLANT)"), std::string::npos) << stopped.out;
  EXPECT_FALSE(fs::exists(user + "/M12.TDS"));

  const session kept = run_cli(dir.path, "-d USER run study.vork --keep-going");
  EXPECT_EQ(kept.status, 1) << kept.err;  // the first non-zero status: the false verdict
  // Meet keeps the events that both operands can take together. The two machines have none in
  // common at their initial states, which leaves one state and no transitions.
  EXPECT_NE(kept.out.find("M12 = Meet(MACH1,MACH2)  (1,0)"), std::string::npos) << kept.out;

  // From standard input, with a line of its own options.
  const session piped = run_cli(dir.path, "-d USER run -", "", "--json trim PLANT PT\nsupcon PLANT BUF1 SUP\n");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.out.find("{\"command\":\"trim\",\"result\":\"PT\""), std::string::npos) << piped.out;
  EXPECT_NE(piped.out.find("\nSUP = Supcon(PLANT,BUF1)  (6,8)\n"), std::string::npos) << piped.out;
}

// --- JSON, just enough to tell that a parser reads every line ----------------------

struct json_reader {
  // The reader keeps a reference, so the text must outlive it. Each method that accepts something
  // leaves `at` just past it; after a false the caller gives up the whole parse, except in
  // value(), where a failed literal has not moved `at` and the next word can be tried.
  const std::string& text;
  std::size_t at = 0;
  void blanks() {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  }
  bool literal(const char* word) {
    const std::string w = word;
    // compare throws if `at` is beyond the end of the text, so callers check the bound first, as
    // value() does. A remainder shorter than the word simply compares unequal.
    if (text.compare(at, w.size(), w) != 0) return false;
    at += w.size();
    return true;
  }
  bool string() {
    if (at >= text.size() || text[at] != '"') return false;
    for (++at; at < text.size(); ++at) {
      const unsigned char c = static_cast<unsigned char>(text[at]);
      // JSON wants control characters inside a string to be escaped, so a raw one, such as a tab,
      // makes the line invalid.
      if (c < 32) return false;
      if (c == '"') return ++at, true;
      // Steps over the character after a backslash, so that an escaped quote does not end the
      // string.
      if (c == '\\') ++at;
    }
    return false;
  }
  // Reads the kinds of value these lines need: objects, strings, whole numbers and the three
  // literals. An array is refused at its bracket. A fraction such as 1.5 is read up to the point,
  // and object() then refuses it because neither a comma nor a closing brace follows.
  bool value() {
    blanks();
    if (at >= text.size()) return false;
    const char c = text[at];
    if (c == '{') return object();
    if (c == '"') return string();
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      ++at;
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
      return true;
    }
    return literal("true") || literal("false") || literal("null");
  }
  // Expects `at` on the opening brace, which its callers have already seen.
  bool object() {
    ++at;
    blanks();
    if (at < text.size() && text[at] == '}') return ++at, true;
    for (;;) {
      blanks();
      if (!string()) return false;
      blanks();
      if (at >= text.size() || text[at++] != ':' || !value()) return false;
      blanks();
      if (at >= text.size()) return false;
      if (text[at] == '}') return ++at, true;
      // After a comma the loop asks for another key, so a trailing comma, as in {"a":1,}, is
      // refused.
      if (text[at++] != ',') return false;
    }
  }
};

// True when the line holds exactly one object with nothing but blanks around it. The last
// comparison refuses text after the closing brace, such as a second object on the same line.
bool json_object(const std::string& line) {
  json_reader r{line};
  r.blanks();
  if (r.at >= line.size() || line[r.at] != '{' || !r.object()) return false;
  r.blanks();
  return r.at == line.size();
}

TEST(CommandLine, JsonLinesAParserReads) {
  temp_dir dir;
  factory(dir);
  std::string out;
  for (const char* args : {"--json -d USER supcon PLANT BUF1 SUP", "-d USER --json nonconflict PLANT SUP",
                           "-d USER --json localize PLANT SUP LOC LOCT --events 11",
                           "-d USER --json sanity SUP", "-d USER --json supcon PLANT NOPE X"}) {
    // The status is not checked because the last command is meant to fail. Even then its line must
    // come on standard output, so a program reading the results gets an answer for a refused
    // command too.
    const session s = run_cli(dir.path, args);
    EXPECT_FALSE(s.out.empty()) << args;
    out += s.out;
  }
  std::istringstream lines(out);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_TRUE(json_object(line)) << line;
    // Every line must carry all seven keys, whatever the command; one that does not apply is
    // present with null, as in the refused Supcon below.
    for (const char* key : {"\"command\":", "\"result\":", "\"states\":", "\"transitions\":", "\"verdict\":",
                            "\"record\":", "\"status\":"})
      EXPECT_NE(line.find(key), std::string::npos) << key << " in " << line;
  }
  // One line each from supcon, nonconflict, sanity and the refused supcon, and two from localize.
  EXPECT_EQ(count, 6);  // Localize files two controllers
  EXPECT_NE(out.find("\"result\":\"SUP\",\"states\":6,\"transitions\":8,\"verdict\":null,"
                     "\"record\":\"SUP = Supcon(PLANT,BUF1)  (6,8)\",\"status\":0"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"verdict\":true,\"record\":\"true = Nonconflict(PLANT,SUP)\""), std::string::npos);
  EXPECT_NE(out.find("\"command\":\"supcon\",\"result\":null,\"states\":null,\"transitions\":null,"
                     "\"verdict\":null,\"record\":null,\"status\":3"),
            std::string::npos)
      << out;
}

TEST(CommandLine, HelpVersionAndVorkIniLeftAlone) {
  temp_dir dir;
  const std::string user = factory(dir);
  // The first line names the user directory and the second switches the clock on; the runs without
  // -d below rely on the first and must ignore the second.
  const std::string ini = user + "\nCLOCK 1\n";
  write_text(dir.file("vork.ini"), ini);
  const session help = run_cli(dir.path, "help");
  EXPECT_EQ(help.status, 0);
  for (const procedure_entry& entry : procedure_table())
    if (entry.command != nullptr) {
      // The two spaces before and the one after make the whole command word match, so a longer
      // command that begins alike does not count. Table entries without a command are skipped, as
      // they have nothing to list.
      EXPECT_NE(help.out.find(std::string("  ") + entry.command + " "), std::string::npos) << entry.command;
    }
  EXPECT_EQ(run_cli(dir.path, "--help").out, help.out);
  const session one = run_cli(dir.path, "help supcon");
  EXPECT_EQ(one.status, 0);
  // Its options stand between the command and its names.
  EXPECT_EQ(one.out.rfind("usage: vork supcon ", 0), 0u) << one.out;
  EXPECT_NE(one.out.find(" [--components] [--engine E] "), std::string::npos) << one.out;
  EXPECT_NE(one.out.find(" PLANT SPEC OUT\n"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("Console: TTG menu 5."), std::string::npos) << one.out;
  EXPECT_EQ(run_cli(dir.path, "help nope").status, 2);
  const session version = run_cli(dir.path, "--version");
  EXPECT_EQ(version.out, "vork 2016.07.01\n");

  // Without -d the directory vork.ini names; the file is never rewritten,
  // and its clock mode does not reach the records without --clock.
  const session sup = run_cli(dir.path, "supcon PLANT BUF1 SUP");
  EXPECT_EQ(sup.status, 0) << sup.err;
  // Standard output is compared whole, so a computing time added because of CLOCK 1 would fail
  // here.
  EXPECT_EQ(sup.out, "SUP = Supcon(PLANT,BUF1)  (6,8)\n");
  EXPECT_EQ(run_cli(dir.path, "supcon PLANT NOPE SUP").status, 3);
  EXPECT_EQ(run_cli(dir.path, "-d USER --clock trim SUP SUPT").status, 0);
  EXPECT_NE(read_text(user + "/MAKEIT.TXT").find("SUPT = Trim(SUP)  (6,8)\n       Computing time = "),
            std::string::npos);
  // Compared last, after runs that succeeded, one that was refused and one with --clock, so a
  // rewrite by any of them would show.
  EXPECT_EQ(read_text(dir.file("vork.ini")), ini);
}

// Each command shows its output line as the console's record gives it.
TEST(CommandLine, CommandsWithoutMenuTwinsDoWhatTheirDialogsDo) {
  temp_dir dir;
  const std::string user = factory(dir);
  // ASSERT, because the cases below read SUP and would all fail for the same reason without it.
  ASSERT_EQ(run_cli(dir.path, "-d USER supcon PLANT BUF1 SUP").status, 0);
  struct output_case {
    const char* args;
    const char* out;  // part of standard output
    const char* file; // made in the user directory, or ""
  } cases[] = {
      {"-d USER show SUP", "SUP", ""},
      {"-d USER listing SUP SUP --text", "", "SUP.PDS"},
      {"-d USER listing SUP SUP --ps", "", "SUP.PSS"},
      {"-d USER listing SUP SUPL", "", "SUPL.ATS"},
      {"-d USER dav SUP SUP --form c", "", "SUP.DAV"},
      {"-d USER ls", "MAKEIT.TXT\nPLANT.TDS\n", ""},
      {"-d USER sanity SUP", "SUP is OK.", ""},
      {"-d USER edit SUP SUPE", "SUPE = Edit(SUP)  (6,8)", "SUPE.TDS"},
  };
  for (const output_case& c : cases) {
    const session s = run_cli(dir.path, c.args);
    EXPECT_EQ(s.status, 0) << c.args << "\n" << s.err;
    EXPECT_NE(s.out.find(c.out), std::string::npos) << c.args << "\n" << s.out;
    // An empty name marks a case that is judged by its output alone.
    if (*c.file != '\0') {
      EXPECT_TRUE(fs::exists(user + "/" + c.file)) << c.args;
    }
  }
  // show must print exactly what listing --text filed as SUP.PDS in the second case above, so this
  // comparison depends on that case having run. The file is opened first so that a missing listing
  // ends the test instead of being compared.
  const session shown = run_cli(dir.path, "-d USER show SUP");
  std::FILE* listing = std::fopen((user + "/SUP.PDS").c_str(), "rb");
  ASSERT_NE(listing, nullptr);
  std::fclose(listing);
  EXPECT_EQ(shown.out, read_text(user + "/SUP.PDS"));
}

// --- Sync and Meet of many operands ----------------------------------------------

tds random_operand(test_random& rng, int index) {
  // Builds an automaton of 1 to 5 states with up to 3 transitions drawn for each. About 30 in 100
  // of them take the operand's own label, 101 + 2 * index, so 101 for G0 and 109 for G4, which no
  // other operand can have.
  const int32_t n = rng.between(1, 5);
  std::vector<edge> edges;
  // Labels 11..19 and 20..26 shared at random; each operand has one of its own.
  for (int32_t s = 0; s < n; ++s)
    for (int k = rng.between(0, 3); k > 0; --k)
      edges.push_back({s, static_cast<uint16_t>(rng.chance(70) ? rng.between(11, 26) : 101 + 2 * index),
                       rng.below(n)});
  tds a = make_tds(n, edges);
  for (des_state& s : a.states)
    if (rng.chance(60)) s.status |= marked_flag;
  // Forcible labels agree wherever operands share them: 11 and 13 are forcible in all.
  for (uint16_t label : {11, 13})
    for (const des_state& s : a.states)
      for (const des_tran& t : s.trans)
        if (t.event == label) insert_event(a.forcible, label);
  return a;
}

class ManyOperands : public user_dir_test {};

// Checks the many-operand command against a chain of two-operand runs, which serve as the
// reference. The fixed seed draws the same operands on each run, so a failing round can be
// repeated.
TEST_F(ManyOperands, SyncAndMeetAsTheFoldThroughFiles) {
  test_random rng(2027);
  int folds = 0;
  for (int round = 0; round < 60; ++round) {
    const int count = rng.between(3, 5);
    std::vector<std::string> sync_words = {"sync"}, meet_words = {"meet"};
    for (int i = 0; i < count; ++i) {
      const std::string name = numbered("G", i);
      ASSERT_GT(write_tds(random_operand(rng, i), 0, user_dir + name), 0);
      sync_words.push_back(name);
      meet_words.push_back(name);
    }
    sync_words.push_back("S");
    meet_words.push_back("M");
    using binary_run = void (*)(const binary_request&);
    const std::pair<std::vector<std::string>, binary_run> forms[] = {{sync_words, run_sync}, {meet_words, run_meet}};
    // Both forms use the same F names, so the intermediate files and the old output are removed
    // before each. A file left from an earlier round would otherwise pass for a finished fold.
    for (const auto& [words, run] : forms) {
      for (const std::string& name : dir_names(dir))
        if (name[0] == 'F' || name == words.back() + ".TDS") fs::remove(user_dir + name);
      // The fold refuses where forcible events disagree with a product made
      // so far; the command refuses there too.
      const std::string folded = numbered("F", count - 2);
      // The two-operand runs are console procedures; the carriage returns are there to answer
      // their prompts with Enter.
      start_memory_console(std::string(64, '\r'));
      run_request<binary_request>(run, {slot_for("G0", ".TDS"), slot_for("G1", ".TDS"), slot_for("F0", ".TDS")});
      // F0 holds G0 with G1, and F(i-1) holds F(i-2) with Gi, so four operands end in F2. The loop
      // ends as soon as a step has filed nothing, and the final file is then missing too.
      for (int i = 2; i < count && exists(numbered("F", i - 2) + ".TDS"); ++i)
        run_request<binary_request>(run, {slot_for(numbered("F", i - 2), ".TDS"),
                                          slot_for(numbered("G", i), ".TDS"),
                                          slot_for(numbered("F", i - 1), ".TDS")});
      const bool fold_done = exists(folded + ".TDS");
      const int status = run_command_words(words, command_settings{false, true, false, false});
      EXPECT_EQ(status, fold_done ? 0 : 3) << round;
      EXPECT_EQ(exists(words.back() + ".TDS"), fold_done) << round;
      if (fold_done) {
        // The whole files are compared, so state numbering and transition order must agree as well
        // as the counts.
        EXPECT_EQ(read_text(words.back() + ".TDS"), read_text(folded + ".TDS")) << "round " << round << " " << words[0];
      }
      folds += fold_done;
    }
  }
  // There are 120 folds, 60 rounds in two forms. Without this bound the test could pass with
  // nearly every case refused and hardly any files compared.
  EXPECT_GT(folds, 60);  // most rounds fold to the end
  // One record naming every operand; Sync's blocked events after the counts.
  const std::string log = makeit();
  // Three operands in one record can come only from the command, since the chain's own records
  // name two.
  EXPECT_NE(log.find("\nS = Sync(G0,G1,G2"), std::string::npos);
  EXPECT_NE(log.find("\nM = Meet(G0,G1,G2"), std::string::npos);
  EXPECT_NE(log.find("  Blocked_events = "), std::string::npos);
}

TEST_F(ManyOperands, TwelveMachinesWithoutIntermediateFiles) {
  std::vector<std::string> words = {"sync"};
  for (int i = 0; i < 12; ++i) {
    // Machine i has labels 10(i+1)+1 and 10(i+1)+2, from 11 and 12 up to 121 and 122. None are
    // shared, so all 2^12 = 4096 combinations of states are reachable.
    tds m = make_tds(2, {{0, static_cast<uint16_t>(10 * (i + 1) + 1), 1}, {1, static_cast<uint16_t>(10 * (i + 1) + 2), 0}});
    m.states[0].status |= marked_flag;
    const std::string name = numbered("MACH", i + 1);
    ASSERT_GT(write_tds(m, 0, user_dir + name), 0);
    words.push_back(name);
  }
  words.push_back("PLANT");
  // Taken after the machines are written, so the difference afterwards is what the command alone
  // has made.
  const auto before = dir_names(dir);
  ASSERT_EQ(run_command_words(words, command_settings{false, true, false, false}), 0);
  auto after = dir_names(dir);
  EXPECT_EQ(after.size(), before.size() + 2);  // PLANT.TDS and MAKEIT.TXT, nothing between
  const tds plant = read_result("PLANT");
  EXPECT_EQ(plant.states.size(), 4096u);
  // In each product state each of the 12 machines can take its one transition, which gives 4096 *
  // 12 = 49152, the number in the record below.
  EXPECT_EQ(count_transitions(plant.states), 4096 * 12);
  // The expected text ends inside the name MACH10, so the check does not depend on how the long
  // record continues from there.
  EXPECT_NE(makeit().find("PLANT = Sync(MACH1,MACH2,MACH3,MACH4,MACH5,MACH6,MACH7,MACH8,MACH9,MAC"),
            std::string::npos);
  EXPECT_NE(makeit().find("(4096,49152)  Blocked_events = None"), std::string::npos);
}

}  // namespace
