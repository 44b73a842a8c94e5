// The explanations on the closing screens of Supcon, Nonconflict and Condat,
// through the dialogs, with the records as they were; and on the command
// line, where a string cut on the screen is printed whole, with Supcon's
// --explain and verify.
#include <gtest/gtest.h>

#include <string>

#include "shell/procedures.h"
#include "store/io_desff.h"
#include "tests/session_util.h"
#include "tests/user_dir_fixture.h"

namespace {

// Files small automata with put_tds, runs a procedure on typed keys, and looks for the closing
// text on the screen and the record in MAKEIT.TXT. Operands have to be filed before the run that
// names them. The two chain helpers file pairs that both the dialog tests and the command line
// tests use, so a string cut on the screen can be set against the same string printed whole. The
// command line tests hand the fixture's directory over with -d and check exit status, output and
// error text apart.
class ExplainSession : public user_dir_test {
 protected:
  // Searches the whole screen, line breaks included, so the expected text must be wrapped as the
  // screen wraps it. The full screen is printed on a miss.
  void expect_on_screen(const std::string& text) const {
    EXPECT_NE(screen_text().find(text), std::string::npos) << screen_text();
  }
  // ASSERT returns from this helper only, not from the calling test: a failed write is reported,
  // but the test goes on without its file.
  void put_tds(const std::string& name, const tds& automaton) const {
    ASSERT_GT(write_tds(automaton, 0, user_dir + name), 0);
  }
  // The uncontrollable 2 6 leads to a refusal of 4; the controllable 1 to
  // one a supervisor avoids.
  void put_chain() const {
    // States 2 and 3 both offer 4, which E lacks, so both are refusals; only the way in differs, 2
    // 6 to state 2 and 1 to state 3. Every state is marked in both, so blocking plays no part.
    put_tds("P", make_tds(4, {{0, 1, 3}, {0, 2, 1}, {1, 6, 2}, {2, 4, 0}, {3, 4, 0}}, {0, 1, 2, 3}));
    put_tds("E", make_tds(4, {{0, 1, 3}, {0, 2, 1}, {1, 6, 2}}, {0, 1, 2, 3}));
  }
  // Thirty uncontrollable 100s before a refused 102: a string longer
  // than a row.
  void put_long_chain() const {
    // Only state 0 is marked and LE lacks 102, so in the product states 1 to 30 reach no marked
    // state either. The expected explanation still names 102, since refusals are settled before
    // blocking is looked at.
    std::vector<edge> plant, spec;
    for (int32_t s = 0; s < 30; ++s) plant.push_back({s, 100, s + 1}), spec.push_back({s, 100, s + 1});
    plant.push_back({30, 102, 0});
    put_tds("LP", make_tds(31, plant, {0}));
    put_tds("LE", make_tds(31, spec, {0}));
  }
};

// Thirty labels of three digits and 29 spaces make 119 characters, too long for a screen row. It
// has no leading indent, because the command line prints the string without the two spaces used on
// the screen.
const std::string thirty = [] {
  std::string text;
  for (int i = 0; i < 30; ++i) text += i ? " 100" : "100";
  return text;
}();

// Goes through the three reasons a first removal can have, a refused label, tick and blocking, and
// then a string that doesn't fit its row.
TEST_F(ExplainSession, EmptySupervisorSaysWhyAboveItsSize) {
  put_chain();
  run(supcon_procedure, "P\rE\rS\r\r");
  expect_on_screen("No supervisor: the initial state falls first by uncontrollable event 4,\n"
                   "which the plant allows and the specification refuses after this string:\n"
                   "  2 6\n"
                   "S has 0 states and 0 transitions.\n"
                   "No supervisor exists for this plant and specification.");
  EXPECT_EQ(makeit(), "S = Supcon(P,E)  (0,0)\n\n");

  // Tick that nothing preempts, at the initial state; then blocking.
  put_tds("T", make_tds(1, {{0, 0, 0}, {0, 1, 0}}, {0}, {1}));
  // U offers only 3, so it refuses both tick and 1. The forcible 1 of T is therefore not enabled
  // in the product and can't preempt tick.
  put_tds("U", make_tds(1, {{0, 3, 0}}, {0}));
  run(supcon_procedure, "T\rU\rS2\r\r");
  expect_on_screen("No supervisor: the initial state falls first by tick, which the plant allows,\n"
                   "the specification refuses and no forcible event preempts after this string:\n"
                   "  (the empty string)\n"
                   "S2 has 0 states");
  // 2 leads from the marked initial state to state 1, where C refuses 1 and nothing is marked. As
  // 2 is uncontrollable, the initial state falls with it, giving the string 2.
  put_tds("B", make_tds(3, {{0, 2, 1}, {1, 1, 2}}, {0, 2}));
  put_tds("C", make_tds(2, {{0, 2, 1}}, {0}));
  run(supcon_procedure, "B\rC\rS3\r\r");
  expect_on_screen("No supervisor: the initial state falls first as no marked state can be\n"
                   "reached any more after this string:\n"
                   "  2\n"
                   "S3 has 0 states");

  put_long_chain();
  run(supcon_procedure, "LP\rLE\rS4\r\r");
  const std::string screen = screen_text();
  const std::size_t cut = screen.find("  100 100");
  // Has to stop the test here: substr with npos as its start would throw instead of showing the
  // screen.
  ASSERT_NE(cut, std::string::npos) << screen;
  const std::string row = screen.substr(cut, screen.find('\n', cut) - cut);
  EXPECT_LT(row.size(), 80u);
  EXPECT_EQ(row.substr(row.size() - 4), " ...");
}

// The plant serves as its own specification, so nothing is refused and the explanation must stay
// off the screen.
TEST_F(ExplainSession, KeptSupervisorScreenIsAsItWas) {
  put_tds("P", make_tds(2, {{0, 1, 1}, {1, 2, 0}}, {0}));
  run(supcon_procedure, "P\rP\rS\r\r");
  EXPECT_EQ(screen_text().find("No supervisor:"), std::string::npos);
  expect_on_screen("S has 2 states and 2 transitions.");
}

TEST_F(ExplainSession, ConflictingGivesItsString) {
  // After 3, M sits in state 2, which is unmarked and has only its own loop on 4. X loops on all
  // four labels and is marked, so the conflict comes from M alone.
  put_tds("M", make_tds(3, {{0, 1, 1}, {0, 3, 2}, {1, 2, 0}, {2, 4, 2}}, {0}));
  put_tds("X", make_tds(1, {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}}, {0}));
  run(nonconflict_procedure, "M\rX\r\r");
  expect_on_screen("M and X are CONFLICTING!\n"
                   "After this string no state marked in both can be reached:\n"
                   "  3\n");
  EXPECT_EQ(makeit(), "false = Nonconflict(M,X)\n\n");
  // W lacks 3, so the meet never enters M's dead end and the same M no longer conflicts.
  put_tds("W", make_tds(1, {{0, 1, 0}, {0, 2, 0}, {0, 4, 0}}, {0}));
  run(nonconflict_procedure, "M\rW\r\r");
  EXPECT_EQ(screen_text().find("After this string"), std::string::npos);
}

TEST_F(ExplainSession, CondatNamesWhereItIsUncontrollable) {
  put_tds("G", make_tds(2, {{0, 1, 1}, {1, 2, 0}, {1, 4, 0}}, {0}));
  put_tds("S", make_tds(2, {{0, 1, 1}, {1, 4, 0}}, {0}));
  run(condat_procedure, "G\rS\rD\r\r");
  expect_on_screen("Uncontrollable.\n"
                   "Supervisor state 1 disables uncontrollable event 2, which the plant\n"
                   "allows there, after this string:\n"
                   "  1\n");
  EXPECT_EQ(makeit(), "D = Condat(G,S)  Uncontrollable.\n\n");
  // N is one marked state with no transitions, so it disables tick and also the forcible 1 that
  // could have preempted it.
  put_tds("T", make_tds(1, {{0, 0, 0}, {0, 1, 0}}, {0}, {1}));
  put_tds("N", make_tds(1, {}, {0}));
  run(condat_procedure, "T\rN\rD2\r\r");
  expect_on_screen("Supervisor state 0 disables tick, which the plant allows there, and\n"
                   "forces no event to preempt it, after this string:\n"
                   "  (the empty string)\n");
  run(condat_procedure, "G\rG\rD3\r\r");
  expect_on_screen("Controllable.\n");
  EXPECT_EQ(screen_text().find("Supervisor state"), std::string::npos);
}

TEST_F(ExplainSession, InconsistentForcibleEventsAreNamed) {
  // 1 is forcible in P only, 3 in E only; 5 is forcible in P but E never
  // uses it, which is no disagreement.
  put_tds("P", make_tds(1, {{0, 1, 0}, {0, 3, 0}, {0, 5, 0}}, {0}, {1, 5}));
  put_tds("E", make_tds(1, {{0, 1, 0}, {0, 3, 0}}, {0}, {3}));
  run(supcon_procedure, "P\rE\rS\r\r");
  expect_on_screen("The forcible events of both TDS are not consistent !\n"
                   "Please resolve !\n"
                   "Forcible in P and not in E: 1.\n"
                   "Forcible in E and not in P: 3.\n");
  EXPECT_FALSE(exists("MAKEIT.TXT"));
  // With the operands swapped the two lines trade places: the first operand's surplus comes first.
  run(meet_procedure, "E\rP\rM\r\r");
  expect_on_screen("Forcible in E and not in P: 3.\nForcible in P and not in E: 1.\n");
}

// --- The command line -------------------------------------------------------------

TEST_F(ExplainSession, CommandLineGivesTheWholeStrings) {
  put_long_chain();
  put_chain();
  const temp_dir bin("vork_explain_");
  const std::string d = "-d '" + dir + "' ";
  // An empty supervisor is still a completed run, so the status is 0. The record goes to the
  // output and the explanation to the error text.
  const session s = run_cli(bin.path, d + "supcon LP LE S");
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, "S = Supcon(LP,LE)  (0,0)\n");
  EXPECT_NE(s.err.find("No supervisor: the initial state falls first by uncontrollable event 102,\n"
                       "which the plant allows and the specification refuses after this string:\n" +
                       thirty + "\nS has 0 states and 0 transitions.\n"),
            std::string::npos)
      << s.err;

  put_tds("M", make_tds(3, {{0, 1, 1}, {0, 3, 2}, {1, 2, 0}, {2, 4, 2}}, {0}));
  put_tds("X", make_tds(1, {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}}, {0}));
  // Here the answer itself is false, which the command reports with status 1 although it ran to
  // its end.
  const session conflict = run_cli(bin.path, d + "nonconflict M X");
  EXPECT_EQ(conflict.status, 1);
  EXPECT_EQ(conflict.out, "false = Nonconflict(M,X)\n");
  EXPECT_NE(conflict.err.find("M and X are CONFLICTING!\nAfter this string no state marked in both can be reached:\n3\n"),
            std::string::npos)
      << conflict.err;

  // All four product states fall: 2 and 3 refuse 4, 1 leads to 2 by 6, and 0 leads to 1 by 2. The
  // summary looks for the nearest removed state, which is the initial one, hence the empty string
  // and event 2 instead of 2 6 and event 4.
  const session x = run_cli(bin.path, d + "supcon --explain P E S");
  EXPECT_EQ(x.status, 0);
  EXPECT_EQ(x.out, "S = Supcon(P,E)  (0,0)\n");
  EXPECT_NE(x.err.find("S has 0 states and 0 transitions.\n"
                       "No supervisor exists for this plant and specification.\n"
                       "Product of P and E: 4 states, 0 kept.\n"
                       "Removed by an uncontrollable event: 4; shortest string to one: (the empty string) (event 2).\n"
                       "Removed by tick not preempted: 0.\n"
                       "Removed as blocking: 0.\n"
                       "Cut off from the initial state: 0.\n"),
            std::string::npos)
      << x.err;
}

TEST_F(ExplainSession, VerifyCommand) {
  // G: 0 -1-> 1 -2-> 0, 1 -4-> 2; the spec forbids 4.
  put_tds("G", make_tds(3, {{0, 1, 1}, {1, 2, 0}, {1, 4, 2}}, {0, 2}));
  put_tds("SPEC", make_tds(2, {{0, 1, 1}, {1, 2, 0}}, {0}));
  put_tds("NOFOUR", make_tds(2, {{0, 1, 1}, {1, 2, 0}}, {0}));
  // ONE disables only the controllable 1 at the initial state. It equals what Supcon keeps for G
  // and SPEC, as state 1 falls for refusing 4, so supremal holds as well.
  put_tds("ONE", make_tds(1, {}, {0}));
  const temp_dir bin("vork_verify_");
  const std::string d = "-d '" + dir + "' ";
  const session good = run_cli(bin.path, d + "verify G ONE SPEC");
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out, "controllable: true\nnonblocking: true\nwithin spec: true\nsupremal: true\n");
  const session plain = run_cli(bin.path, d + "verify G G");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "controllable: true\nnonblocking: true\n");
  // NOFOUR has the same transitions as SPEC, so it is within it, but it refuses 4 after 1. The
  // supremal supervisor has nothing after 1, so 1 is the string only NOFOUR has.
  const session bad = run_cli(bin.path, d + "verify G NOFOUR SPEC");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out,
            "controllable: false, uncontrollable event 4 refused after: 1\n"
            "nonblocking: true\n"
            "within spec: true\n"
            "supremal: false, only the supervisor has: 1\n");
  const session json = run_cli(bin.path, "--json " + d + "verify G NOFOUR");
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find("\"verdict\":false"), std::string::npos) << json.out;
  // Three failures keep three codes: 1 for a property that is false, 3 for an operand that can't
  // be found, 2 for a missing argument.
  EXPECT_EQ(run_cli(bin.path, d + "verify G MISSING").status, 3);
  EXPECT_EQ(run_cli(bin.path, d + "verify G").status, 2);
  EXPECT_EQ(makeit(), "");  // verify writes no record
}

}  // namespace
