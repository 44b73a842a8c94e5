// Import and export of the other DES tools' formats: fixtures of every
// format read state by state, malformed files refused with nothing written,
// components imported one by one against the same model as templates,
// random round trips, the label rules of EVENTS.TXT and Show's legend.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "interchange/event_table.h"
#include "interchange/interchange.h"
#include "shell/requests.h"
#include "tests/test_random.h"
#include "tests/user_dir_fixture.h"

namespace {

namespace fs = std::filesystem;

// Drives import and export of DES models in five foreign formats (.gen, .fsm, .xml, .wmod, .cif)
// by running whole commands in a temporary user directory. A test writes a model into a separate
// scratch directory, runs a command on it, then compares the exit status, the error stream, the
// stored automaton, EVENTS.TXT and MAKEIT.TXT with what is expected. EVENTS.TXT is the state the
// imports share: a label given to a name by one import is found again by the next, so the order of
// the commands decides the numbers. The label rules are also tested directly on the table
// functions, and the event names are tested through Show.
const command_settings quiet{false, true, false, false};

// Transitions as (source, label, target), state by state in stored order.
std::vector<edge> edges_of(const tds& a) {
  // The state's index is the source, and states and transitions are taken as stored, so a
  // comparison of two such lists also checks the order in which the importer numbered and sorted
  // them.
  std::vector<edge> edges;
  for (std::size_t s = 0; s < a.states.size(); ++s)
    for (const des_tran& t : a.states[s].trans) edges.push_back({static_cast<int32_t>(s), t.event, t.target});
  return edges;
}

// The indices come out in rising order, so an expected list must be written in rising order too.
std::vector<int32_t> marked_of(const tds& a) {
  std::vector<int32_t> marked;
  for (std::size_t s = 0; s < a.states.size(); ++s)
    if (is_marked(a.states[s])) marked.push_back(static_cast<int32_t>(s));
  return marked;
}

// Edges are compared as text so that a failed expectation prints them readably: two edges give,
// for example, [0,1,1][1,2,0].
std::string edges_text(const std::vector<edge>& edges) {
  std::string text;
  for (const edge& e : edges) {
    // Three 32-bit numbers of at most 11 characters each, two brackets, two commas and the ending
    // zero need 38 bytes, so 48 cannot cut an item short.
    char item[48];
    std::snprintf(item, sizeof item, "[%d,%d,%d]", e.from, e.event, e.to);
    text += item;
  }
  return text;
}

// Holds two directories apart: commands work in the user directory of the base class, while the
// foreign files lie in scratch_files. A listing of the user directory therefore shows just what
// the tests put there and what the commands wrote.
class Interchange : public user_dir_test {
 protected:
  // Runs a command in the user directory; its error stream in `err`.
  int command(const std::vector<std::string>& words, std::string* err = nullptr) {
    // GoogleTest allows one capture of each stream at a time, so this helper must not be called
    // while a test holds its own capture of stdout or stderr.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int status = run_command_words(words, quiet);
    // Fetching the text also ends the capture, so both streams are fetched even when the caller
    // wants neither; otherwise the next call could not start its own.
    const std::string e = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    // The string is replaced, not extended, so a test that passes the same variable to several
    // commands sees the messages of the last one.
    if (err) *err = e;
    return status;
  }
  // Returns the full path, ready to be a command argument. The leading :: in the body picks the
  // free function that takes a path; the member of the same name writes into the user directory
  // instead.
  std::string fixture(const std::string& name, const std::string& text) {
    const std::string path = scratch_files.file(name);
    ::write_text(path, text);
    return path;
  }
  void expect_automaton(const std::string& name, int32_t states, const std::vector<edge>& edges,
                        const std::vector<int32_t>& marked, const event_list& forcible = {}) {
    // A failed ASSERT leaves this helper and not the calling test, so a missing file is reported
    // once and the later expectations of the test still run.
    ASSERT_TRUE(exists(name + ".TDS")) << name;
    const tds a = read_result(name);
    EXPECT_EQ(static_cast<int32_t>(a.states.size()), states) << name;
    EXPECT_EQ(edges_text(edges_of(a)), edges_text(edges)) << name;
    EXPECT_EQ(marked_of(a), marked) << name;
    // A caller that leaves out the last argument thereby expects an empty list; forcible events
    // that turn up unasked fail the test.
    EXPECT_EQ(a.forcible, forcible) << name;
  }
  temp_dir scratch_files{"vork_models_"};
};

// --- Fixtures, one per format ----------------------------------------------------------

TEST_F(Interchange, GenWithEverySectionShortFormsAndComments) {
  // Label rules: e11 and e12 take their numbers, "load part" the lowest free odd.
  const std::string gen = fixture("cell.gen", R"(% a machine, written by hand
<Generator name="Mach one" ftype="System">   % the name is upper-cased
<A>
  e11 +C+  e12 +cF+ "load part" +CFOp+ e13 +Co+  % e13 never occurs
</A>
<S> idle "busy" 7 <Consecutive> 8 9 </Consecutive> down#4 </S>
<T>
  idle e11 busy
  busy e12 idle
  busy "load part" 8
  8 e11 9
  9 e12 4
  down e12 idle
  busy e12 idle        % the same transition twice is one
  busy e12 7           % nondeterminism is kept
</T>
<I> idle </I>
<M> idle 9 </M>
<StateNames/>
</Generator>
)");
  std::string err;
  // No NAME is given, so the name comes from the file. In the transition "9 e12 4" the state 4 is
  // the one declared as down#4, which has index 5 here, and the transition becomes [4,12,5].
  ASSERT_EQ(command({"import", gen}, &err), 0);
  // An event that never occurs is only a warning: the status stays 0, and e13 still gets its row
  // in the table below.
  EXPECT_NE(err.find("Mach one: event e13 has no transition"), std::string::npos) << err;
  // idle 0, busy 1, 7 2, 8 3, 9 4, down 5.
  expect_automaton("MACH ONE", 6,
                   {{0, 11, 1}, {1, 1, 3}, {1, 12, 0}, {1, 12, 2}, {3, 11, 4}, {4, 12, 5}, {5, 12, 0}}, {0, 4}, {1, 12});
  // The table is written in the order of the labels, not of the file: "load part" is declared
  // third but stands first with label 1.
  EXPECT_EQ(read_text("EVENTS.TXT"), "1 load part\n11 e11\n12 e12\n13 e13\n");
  // The log gives states and transitions. The file writes eight transitions, and the repeated one
  // counts once, which leaves seven.
  EXPECT_NE(makeit().find("MACH ONE = Import(cell.gen)  (6,7)"), std::string::npos);
}

TEST_F(Interchange, GenWithoutAlphabetOrStatesAndNumberedStates) {
  const std::string gen = fixture("g.gen", "<Generator>\n\"g\"\n<TransRel>\n1 a 2\n2 b 3\n</TransRel>\n<InitStates>\n2\n</InitStates>\n"
                                           "<MarkedStates/>\n</Generator>\n");
  // The NAME argument wins over the "g" in the file. With the initial state 2 moved to index 0, "1
  // a 2" is stored as [1,2,0] and "2 b 3" as [0,4,2].
  ASSERT_EQ(command({"import", gen, "G2"}), 0);
  // Events default to uncontrollable: a 2, b 4; state 2 first, then 1, 3.
  expect_automaton("G2", 3, {{0, 4, 2}, {1, 2, 0}}, {});
}

TEST_F(Interchange, FsmWithTabsBlanksAndAFifthColumn) {
  // The first number is the count of states; each state line gives name, marked flag and number of
  // transitions. S0 refers to S1 and S2 before their blocks are read, so targets must be resolved
  // across the whole file.
  const std::string fsm = fixture("m.fsm", "3\n\nS0\t1\t2\nstart\tS1\tc\to\nbreak\tS2\tuc\tuo\textra\n\n"
                                           "S1 0 1\n  done   S0   uc  o\n\nS2\t0\t1\nrepair\tS0\tc\to\n");
  ASSERT_EQ(command({"import", fsm}), 0);
  // start 1, break 2, done 4, repair 3; the name is the file's.
  expect_automaton("M", 3, {{0, 1, 1}, {0, 2, 2}, {1, 4, 0}, {2, 3, 0}}, {0});
}

TEST_F(Interchange, SupremicaFileOfSeveralAutomata) {
  // Transitions name events by id, while the event's name is its label, or the id where there is
  // no label. So "b" in the first automaton and "finish_1" in the second are the same event. State
  // q0 is listed second but is initial, so it must become state 0.
  const std::string xml = fixture("two.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- two automata -->
<Automata name="two" major="0" minor="9">
<Automaton name="M1" type="Plant">
  <Events>
    <Event id="a" label="start_1"/>
    <Event id="b" label="finish_1" controllable="false"/>
  </Events>
  <States>
    <State id="q1" name="working"/>
    <State id="q0" name="idle" initial="true" accepting="true"/>
  </States>
  <Transitions>
    <Transition source="q0" dest="q1" event="a"/>
    <Transition source="q1" dest="q0" event="b"/>
  </Transitions>
</Automaton>
<Automaton name="buf" type="Specification">
  <Events><Event id="finish_1" controllable="false"/><Event id="x" label="take &amp; go"/></Events>
  <States><State id="0" initial="true" accepting="true"/><State id="1"/></States>
  <Transitions><Transition source="0" dest="1" event="finish_1"/><Transition source="1" dest="0" event="x"/></Transitions>
</Automaton>
</Automata>
)");
  std::string err;
  ASSERT_EQ(command({"import", xml}, &err), 0) << err;
  // start_1 1, finish_1 2, "take & go" 3; the initial state first.
  expect_automaton("M1", 2, {{0, 1, 1}, {1, 2, 0}}, {0});
  // Label 2 is the one M1 already gave to finish_1; a label of its own here would cut the link
  // between the two automata.
  expect_automaton("BUF", 2, {{0, 2, 1}, {1, 3, 0}}, {0});
  EXPECT_NE(err.find("BUF: specification (buf in two.xml)"), std::string::npos) << err;
  // One row for each distinct name over both automata, with the XML entity in "take &amp; go"
  // decoded.
  EXPECT_EQ(read_text("EVENTS.TXT"), "1 start_1\n2 finish_1\n3 take & go\n");
  // NAME is for a file of one automaton; --no-clobber keeps what is there.
  EXPECT_EQ(command({"import", xml, "ONE"}, &err), 3);
  EXPECT_NE(err.find("NAME names one automaton, and the file holds 2"), std::string::npos) << err;
  // The log is read before the refused import, so that the comparison after it proves that no
  // record was added.
  const std::string log = makeit();
  // The third setting is the no-clobber one. M1.TDS and BUF.TDS exist from the first import, so
  // the same file is now refused with status 3.
  EXPECT_EQ(run_command_words({"import", xml}, command_settings{false, true, true, false}), 3);
  EXPECT_EQ(makeit(), log);
  EXPECT_FALSE(exists("ONE.TDS"));
}

TEST_F(Interchange, WatersModuleWithGeometryAndPropositions) {
  const std::string wmod = fixture("cell.wmod", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Module Name="cell" xmlns="http://waters.sourceforge.net/xsd/module" xmlns:B="http://waters.sourceforge.net/xsd/base">
<B:Comment>a comment</B:Comment>
<EventDeclList>
<EventDecl Kind="CONTROLLABLE" Name="e21"/>
<EventDecl Kind="UNCONTROLLABLE" Name="e22"/>
<EventDecl Kind="UNCONTROLLABLE" Name="jam" Observable="false"/>
<EventDecl Kind="PROPOSITION" Name=":accepting"/>
</EventDeclList>
<ComponentList>
<SimpleComponent Kind="PLANT" Name="M2">
<Graph>
<NodeList>
<SimpleNode Initial="true" Name="idle">
<EventListExpression><EventList><SimpleIdentifier Name=":accepting"/></EventList></EventListExpression>
<PointGeometry><Point X="10" Y="20"/></PointGeometry>
</SimpleNode>
<SimpleNode Name="busy"><PointGeometry><Point X="1" Y="2"/></PointGeometry></SimpleNode>
</NodeList>
<EdgeList>
<Edge Source="idle" Target="busy"><LabelBlock><SimpleIdentifier Name="e21"/><LabelGeometry Anchor="NW"/></LabelBlock>
<SplineGeometry><Point X="3" Y="4"/></SplineGeometry></Edge>
<Edge Source="busy" Target="idle"><LabelBlock><SimpleIdentifier Name="e22"/><SimpleIdentifier Name="jam"/></LabelBlock></Edge>
</EdgeList>
</Graph>
</SimpleComponent>
<SimpleComponent Kind="SPEC" Name="Never">
<Graph><NodeList><SimpleNode Initial="true" Name="only"/></NodeList>
<EdgeList><Edge Source="only" Target="only"><LabelBlock><SimpleIdentifier Name="e21"/></LabelBlock></Edge></EdgeList></Graph>
</SimpleComponent>
</ComponentList>
</Module>
)");
  std::string err;
  ASSERT_EQ(command({"import", wmod}, &err), 0) << err;
  // The edge from busy carries two labels and becomes two transitions. They are stored by label,
  // so jam with the lowest free even label 2 comes before e22, although the file names e22 first.
  // The proposition :accepting takes no label and only marks idle.
  expect_automaton("M2", 2, {{0, 21, 1}, {1, 2, 0}, {1, 22, 0}}, {0});
  // A component that never names :accepting has every state marked.
  expect_automaton("NEVER", 1, {{0, 21, 0}}, {0});
  // Marking all states is the importer's reading of a file that says nothing about marking, so it
  // has to be told to the user.
  EXPECT_NE(err.find("every state is marked"), std::string::npos) << err;
}

TEST_F(Interchange, CifGroupsDefinitionsInstancesAndComments) {
  const std::string good = fixture("good.cif", R"(// A cell in CIF.
controllable start1;
uncontrollable finish1;
group line:
  controllable start2; uncontrollable finish2;
  /* a group's automaton, dotted references from outside */
  requirement automaton Buf:
    alphabet finish1, start2;
    location empty: initial; marked; edge finish1 goto full;
    location full: edge start2 goto empty;
  end
end
plant def Machine(controllable s; uncontrollable f):
  uncontrollable breakdown;
  location idle: initial; marked;
    edge s goto busy;
  location busy:
    edge f goto idle;
    edge breakdown;
end
m1: Machine(start1, finish1);
m2: Machine(line.start2, line.finish2);
supervisor One:
  location: initial; marked; edge start1, line.start2;
end
@doc("annotations are ignored")
svgfile "cell.svg";
)");
  std::string err;
  ASSERT_EQ(command({"import", good}, &err), 0) << err;
  // start1 1, finish1 2, line.start2 3, line.finish2 4, m1.breakdown 6, m2.breakdown 8.
  expect_automaton("LINE.BUF", 2, {{0, 2, 1}, {1, 3, 0}}, {0});
  // The instance puts start1 and finish1 in place of the parameters s and f. An edge without goto
  // stays where it is, so "edge breakdown" in busy becomes the selfloop [1,6,1].
  expect_automaton("M1", 2, {{0, 1, 1}, {1, 2, 0}, {1, 6, 1}}, {0});
  // The second instance of the same definition gets its own breakdown event, label 8; with one
  // shared event, the two machines could only break down together.
  expect_automaton("M2", 2, {{0, 3, 1}, {1, 4, 0}, {1, 8, 1}}, {0});
  // The single location has no name and its edge has two events and no goto, which gives two
  // selfloops on state 0.
  expect_automaton("ONE", 1, {{0, 1, 0}, {0, 3, 0}}, {0});
  // Events declared inside a group or an instance are entered under their dotted names. The even
  // labels 2 and 4 are taken by the two finish events, so the breakdowns get 6 and 8.
  EXPECT_EQ(read_text("EVENTS.TXT"), "1 start1\n2 finish1\n3 line.start2\n4 line.finish2\n6 m1.breakdown\n8 m2.breakdown\n");
  // Each text ends before the rest of the parenthesis, so it fixes the stored name, the kind and
  // the name in the CIF file, but not how the file is cited.
  for (const char* kind : {"LINE.BUF: requirement (line.Buf", "M1: plant (m1", "ONE: supervisor (One"})
    EXPECT_NE(err.find(kind), std::string::npos) << err;
  EXPECT_NE(err.find("annotation ignored"), std::string::npos);
  EXPECT_NE(err.find("svgfile ignored"), std::string::npos);
}

// --- Malformed files ---------------------------------------------------------------------

TEST_F(Interchange, MalformedFilesAreRefusedWithTheirLineAndNothingWritten) {
  // The odd label 11 makes e11 controllable. The g.gen case depends on this row: its e11 has no
  // attribute, hence is uncontrollable, and contradicts the table.
  write_text("EVENTS.TXT", "11 e11\n");
  write_text("MAKEIT.TXT", "");
  // The text is a std::string because one case holds a zero byte, where a plain literal would end;
  // that case passes its length explicitly. The cell.cif case puts 177 line ends before its fault
  // to check that lines are counted far down, at 178.
  struct bad_case {
    const char* file;
    std::string text;
    const char* message;  // "file:line: what"
  } cases[] = {
      {"a.gen", "<Generator>\n<T>\n1 a 2\n</T>\n</Generator>\n", "a.gen:1: a generator without an initial state"},
      {"b.gen", "<Generator>\n<I> 1 2 </I>\n</Generator>\n", "b.gen:2: a second initial state"},
      {"c.gen", "<Generator>\n<A> a +X+ </A>\n", "c.gen:2: event attribute 'X' cannot be imported"},
      {"d.gen", "<Generator>\n<A> a </A>\n<T> 1 b 2 </T>\n<I> 1 </I>\n</Generator>\n", "d.gen:3: event b is not in the alphabet"},
      {"e.gen", "<Generator>\n<Foo> </Foo>\n</Generator>\n", "e.gen:2: section <Foo> cannot be imported"},
      {"f.gen", "<Generator>\n<T>\n1 a 2\n", "f.gen:3: the file ends inside <TransRel>"},
      {"f2.gen", "<Generator>\n<T>\n1 a", "f2.gen:3: the file ends inside <TransRel>"},
      {"g.gen", "<Generator>\n<A> e11 </A>\n<I> 1 </I>\n</Generator>\n", "g.gen:2: event e11 is uncontrollable here and controllable in EVENTS.TXT"},
      {"h.fsm", "2\n\nA 1 1\nx B c o\n", "h.fsm:4: the file ends after 1 of 2 states"},
      {"i.fsm", "1\n\nA 2 0\n", "i.fsm:3: marked is 0 or 1"},
      {"j.fsm", "2\n\nA 0 1\nx B c o\n\nB 0 1\nx A uc o\n", "j.fsm:7: event x is uncontrollable here and controllable at line 4"},
      {"k.fsm", "1\n\nA 0 1\nx A maybe o\n", "k.fsm:4: controllability is c or uc"},
      {"l.xml", "<Automata>\n<Automaton name=\"A\">\n<States><State id=\"0\"/></States>\n</Automaton>\n</Automata>\n", "l.xml:2: automaton A has no initial state"},
      {"m.xml", "<Automata>\n<Automaton name=\"A\">\n<States><State id=\"0\" initial=\"true\" forbidden=\"true\"/></States>\n", "m.xml:3: forbidden states cannot be imported"},
      {"n.xml", "<Automata>\n<Automaton name=\"A\">\n<States><State id=\"0\" initial=\"true\"/>\n</Automaton>\n", "n.xml:4: </Automaton> closes <States>"},
      {"o.xml", "<Automata>\n<Automaton name=\"A\"><States><State id=\"0\" initial=\"true\"/></States>\n", "o.xml:2: the file ends inside <Automaton>"},
      {"p.wmod", "<Module xmlns=\"http://waters.sourceforge.net/xsd/module\">\n<ComponentList>\n<VariableComponent Name=\"x\"/>\n", "p.wmod:3: <VariableComponent> cannot be imported: variables are not event-based"},
      {"q.wmod", "<Module xmlns=\"http://waters.sourceforge.net/xsd/module\"><EventDeclList><EventDecl Kind=\"CONTROLLABLE\" Name=\"a\"/></EventDeclList>\n<ComponentList><SimpleComponent Kind=\"PLANT\" Name=\"P\"><Graph><NodeList><SimpleNode Name=\"s\" Initial=\"true\"/></NodeList><EdgeList>\n<Edge Source=\"s\" Target=\"s\"><LabelBlock><SimpleIdentifier Name=\"a\"/></LabelBlock>\n<GuardActionBlock/></Edge>", "q.wmod:4: <GuardActionBlock> cannot be imported: guards and actions"},
      {"r.wmod", "<Module xmlns=\"http://waters.sourceforge.net/xsd/module\">\n<ComponentList><ForeachComponent Name=\"i\"/></ComponentList></Module>", "r.wmod:2: <ForeachComponent> cannot be imported: for-each blocks"},
      {"s.wmod", "<Module xmlns=\"urn:other\"/>", "s.wmod:1: <Module> is not in the namespace"},
      {"cell.cif", std::string(177, '\n') + "disc int x;\n", "cell.cif:178: discrete variables (disc) cannot be imported: only event-based automata"},
      {"t.cif", "event e;\n", "t.cif:1: an event without controllable or uncontrollable cannot be imported"},
      {"u.cif", "controllable a;\nplant P:\n  location l: initial;\n    edge a when true goto l;\nend\n", "u.cif:4: guards (when) cannot be imported"},
      {"v.cif", "controllable a;\nplant P:\n  location l: initial;\n    edge a do x := 1;\nend\n", "v.cif:4: updates (do) cannot be imported"},
      {"w.cif", "controllable a;\nplant P:\n  monitor a;\n  location l: initial;\nend\n", "w.cif:3: monitor cannot be imported"},
      {"x.cif", "plant P:\n  location l: initial;\n  location m: initial;\nend\n", "x.cif:3: a second initial state"},
      {"y.cif", "import \"other.cif\";\n", "y.cif:1: imports cannot be imported"},
      {"z.cif", "plant P:\n  location l: initial; edge nope;\nend\n", "z.cif:2: event nope is not declared"},
      {"aa.cif", "plant def D(location l):\nend\n", "aa.cif:1: definitions with parameters other than events"},
      {"ab.cif", "requirement x.y;\n", "ab.cif:1: requirement predicates that are not automata"},
      {"ac.cif", "controllable a;\nplant P:\n  location l: initial;\n    urgent;\nend\n", "ac.cif:4: urgent locations and edges cannot be imported"},
      {"ad.cif", "plant ../../etc:\n", "ad.cif:1: a name expected"},
      {"ae.xml", "<Automata><Automaton name=\"../x\"><States><State id=\"0\" initial=\"true\"/></States></Automaton></Automata>", "ae.xml:1: automaton name '../x' would leave the user directory"},
      {"af.gen", std::string("<Generator>\n<A> a\0b </A>\n", 24), "af.gen:2: not a text file"},
      {"ag.fsm", "", "ag.fsm:1: the number of states expected"},
      {"ah.cif", "controllable e1, e3, e5;\nuncontrollable e1;\n", "ah.cif:2: event e1 is declared twice"},
  };
  // Taken after EVENTS.TXT and MAKEIT.TXT are in place, and compared after each case. All cases
  // share this directory, so a file left by one case also fails the cases after it.
  const auto before = dir_names(dir);
  for (const bad_case& c : cases) {
    const std::string path = fixture(c.file, c.text);
    std::string err;
    EXPECT_EQ(command({"import", path}, &err), 3) << c.file << "\n" << err;
    const std::string expected = scratch_files.path + "/" + c.message;
    // Searching backwards from position 0 can match only at the start, so the message must begin
    // with the full path and the line number, with nothing printed before it.
    EXPECT_EQ(err.rfind(expected, 0), 0u) << c.file << "\n" << err;
    // One line end means one message: the import stops at the first fault and adds no further
    // complaints.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.file << "\n" << err;
    EXPECT_EQ(dir_names(dir), before) << c.file;
    // Some cases declare new events before their fault, such as x.cif's neighbours with
    // "controllable a", so labels must not be written until the whole file has been accepted.
    EXPECT_EQ(read_text("EVENTS.TXT"), "11 e11\n") << c.file;
    EXPECT_EQ(makeit(), "") << c.file;
  }
  // A file that is not there, a directory, and a name that is no format.
  std::string err;
  EXPECT_EQ(command({"import", scratch_files.file("missing.cif")}, &err), 3);
  EXPECT_NE(err.find("missing.cif: cannot be read"), std::string::npos) << err;
  // A directory, and below it a file name whose ending is no known format, give status 2, whereas
  // a file with a known ending that cannot be read gives 3 like a malformed one.
  EXPECT_EQ(command({"import", scratch_files.path + "/"}, &err), 2);
  EXPECT_EQ(command({"import", scratch_files.file("notes.txt")}, &err), 2);
  EXPECT_EQ(dir_names(dir), before);
}

TEST_F(Interchange, TooManyEventsOfOneKindAndABadTableAreRefused) {
  std::string many = "<Generator>\n<A>\n";
  for (int i = 0; i < 501; ++i) {
    many += 'c';
    many += std::to_string(i);
    many += " +C+\n";
  }
  many += "</A>\n<I> 1 </I>\n</Generator>\n";
  std::string err;
  EXPECT_EQ(command({"import", fixture("many.gen", many)}, &err), 3);
  EXPECT_NE(err.find("many.gen:503: more controllable events than there are labels (500)"), std::string::npos) << err;
  // The 500 events that would have fitted leave no trace either: the table is written completely
  // or not at all.
  EXPECT_FALSE(exists("EVENTS.TXT"));
  // The table is checked even though the model imported here uses no event at all; two labels for
  // one name would make later lookups ambiguous.
  write_text("EVENTS.TXT", "11 a\n13 a\n");
  EXPECT_EQ(command({"import", fixture("ok.gen", "<Generator>\n<I> 1 </I>\n</Generator>\n")}, &err), 3);
  EXPECT_NE(err.find("EVENTS.TXT:2: 'a' already names label 11"), std::string::npos) << err;
  EXPECT_FALSE(exists("OK.TDS"));
}

// --- Labels --------------------------------------------------------------------------------

TEST(EventTable, LabelsKeptNumberedTakenLowestFree) {
  event_table table = parse_event_table("3 old\n12 pump\n");
  const std::vector<imported_event> events = {
      {"pump", false, false, 1},   // in the table: 12
      {"e5", true, false, 2},      // numbered and free: 5
      {"e7", false, false, 3},     // numbered with the wrong parity: lowest free even, 2
      {"g.13", true, false, 4},    // the last part of a dotted name: 13
      {"start", true, false, 5},   // lowest free odd: 1
      {"tick", false, false, 6},   // 0
      {"e3", true, false, 7},      // 3 is taken by "old": lowest free odd, 7
  };
  // The labels come back in the order of the events, not sorted. For e3 the search over the odd
  // numbers passes 1, 3 and 5, now held by start, old and e5, and stops at 7. That 7 is free
  // because the uncontrollable e7 could not take it.
  EXPECT_EQ(assign_labels(events, table), (std::vector<uint16_t>{12, 5, 2, 13, 1, 0, 7}));
  // The call has added the new names to the table it was given. The row of old stays although no
  // event used it, and tick gets no row because its label 0 is fixed.
  EXPECT_EQ(event_table_text(table), "1 start\n2 e7\n3 old\n5 e5\n7 e3\n12 pump\n13 g.13\n");
  // Export writes names, e<N> for the unnamed, tick for 0; an unnamed
  // label whose e<N> names another label would merge two events.
  const std::vector<std::string> names = export_names(table, {0, 1, 9});
  // The result is indexed by the label itself, not by the position in the request, so label 9 is
  // found at names[9].
  EXPECT_EQ(names[0], "tick");
  EXPECT_EQ(names[1], "start");
  EXPECT_EQ(names[9], "e9");
  // Label 4 has no name and would be written as e4, but e4 is the name of label 2.
  EXPECT_THROW(export_names(parse_event_table("2 e4\n"), {4}), interchange_error);
  // The table holds pump under the even label 12, so a controllable pump contradicts it. In the
  // same way tick, with label 0, cannot be controllable.
  EXPECT_THROW(assign_labels({{"pump", true, false, 9}}, table), interchange_error);
  EXPECT_THROW(assign_labels({{"tick", true, false, 9}}, table), interchange_error);
  // The labels end at 999, and the name tick is kept for label 0, so a table row may not give it
  // to another number.
  EXPECT_THROW(parse_event_table("1000 x\n"), interchange_error);
  EXPECT_THROW(parse_event_table("4 tick\n"), interchange_error);
}

// --- Components one by one --------------------------------------------------------------

TEST_F(Interchange, ComponentsImportedOneByOneShareLabelsAndGiveTheTemplatesSupcon) {
  // Three machines and two buffers in five files of four formats, events by name.
  fixture("m1.cif", "controllable start1;\nuncontrollable finish1;\nplant M1:\n location idle: initial; marked; edge start1 goto busy;\n"
                    " location busy: edge finish1 goto idle;\nend\n");
  fixture("m2.fsm", "2\n\nidle\t1\t1\nstart2\tbusy\tc\to\n\nbusy\t0\t1\nfinish2\tidle\tuc\to\n");
  fixture("m3.gen", "<Generator name=\"M3\">\n<A> start3 +C+ finish3 </A>\n<S> idle busy </S>\n"
                    "<T> idle start3 busy busy finish3 idle </T>\n<I> idle </I>\n<M> idle </M>\n</Generator>\n");
  fixture("b1.xml", "<Automata><Automaton name=\"B1\" type=\"Specification\"><Events><Event id=\"f\" label=\"finish1\" "
                    "controllable=\"false\"/><Event id=\"s\" label=\"start2\"/></Events><States><State id=\"0\" initial=\"true\" "
                    "accepting=\"true\"/><State id=\"1\"/></States><Transitions><Transition source=\"0\" dest=\"1\" event=\"f\"/>"
                    "<Transition source=\"1\" dest=\"0\" event=\"s\"/></Transitions></Automaton></Automata>");
  fixture("b2.wmod", "<Module Name=\"b2\" xmlns=\"http://waters.sourceforge.net/xsd/module\"><EventDeclList>"
                     "<EventDecl Kind=\"UNCONTROLLABLE\" Name=\"finish2\"/><EventDecl Kind=\"CONTROLLABLE\" Name=\"start3\"/>"
                     "<EventDecl Kind=\"PROPOSITION\" Name=\":accepting\"/></EventDeclList><ComponentList>"
                     "<SimpleComponent Kind=\"SPEC\" Name=\"B2\"><Graph><NodeList><SimpleNode Name=\"e\" Initial=\"true\">"
                     "<EventListExpression><EventList><SimpleIdentifier Name=\":accepting\"/></EventList></EventListExpression>"
                     "</SimpleNode><SimpleNode Name=\"f\"/></NodeList><EdgeList><Edge Source=\"e\" Target=\"f\"><LabelBlock>"
                     "<SimpleIdentifier Name=\"finish2\"/></LabelBlock></Edge><Edge Source=\"f\" Target=\"e\"><LabelBlock>"
                     "<SimpleIdentifier Name=\"start3\"/></LabelBlock></Edge></EdgeList></Graph></SimpleComponent>"
                     "</ComponentList></Module>");
  // The order fixes the labels: the machines bring in six new names, and the buffers imported
  // after them must find theirs already in the table.
  for (const char* file : {"m1.cif", "m2.fsm", "m3.gen", "b1.xml", "b2.wmod"})
    ASSERT_EQ(command({"import", scratch_files.file(file)}), 0) << file;
  const event_table table = parse_event_table(read_text("EVENTS.TXT"));
  // The five files declare ten events by six distinct names. More than six rows would mean that a
  // name shared by a machine and a buffer got two labels.
  ASSERT_EQ(table.labels.size(), 6u);
  auto label = [&](const char* name) { return std::to_string(table.labels.at(name)); };
  // The same model as templates, with the labels the imports chose.
  auto machine = [&](const char* name, const char* start, const char* finish) {
    // Writes a template of two states: the first event leads from 0 to 1 and the second one back,
    // with state 0 marked. The labels are looked up by name, so the template follows whatever
    // numbers the imports gave.
    write_text(std::string(name) + ".ATS", std::string("# t\n\nT\n\nState size:\n2\n\nMarker states:\n0\n\nVocal states:\n\nTransitions:\n0 ") +
                                               label(start) + " 1\n1 " + label(finish) + " 0\n\nForcible events:\n\n");
  };
  machine("TM1", "start1", "finish1");
  machine("TM2", "start2", "finish2");
  machine("TM3", "start3", "finish3");
  // A buffer has the same shape as a machine: the finish of the machine before it fills it, and
  // the start of the machine after it empties it.
  machine("TB1", "finish1", "start2");
  machine("TB2", "finish2", "start3");
  for (const char* t : {"TM1", "TM2", "TM3", "TB1", "TB2"}) ASSERT_EQ(command({"file", t}), 0) << t;
  for (const char* n : {"M1", "M2", "M3", "B1", "B2"}) {
    const std::string t = std::string("T") + n;
    // Equal text of the files means equal numbering of states and equal order of transitions,
    // which is stricter than isomorphism.
    EXPECT_EQ(read_text(std::string(n) + ".TDS"), read_text(t + ".TDS")) << n;
  }
  ASSERT_EQ(command({"sync", "M1", "M2", "M3", "PLANT"}), 0);
  ASSERT_EQ(command({"sync", "B1", "B2", "SPEC0"}), 0);
  // The buffers leave the first start and the last finish free.
  const std::string free_events = label("start1") + "," + label("finish3");
  // Neither buffer mentions start1 or finish3. Selfloops at every state let these two events occur
  // without changing the state of a buffer.
  ASSERT_EQ(command({"selfloop", "SPEC0", "SPEC", "--events", free_events}), 0);
  ASSERT_EQ(command({"supcon", "PLANT", "SPEC", "SUP"}), 0);
  ASSERT_EQ(command({"sync", "TM1", "TM2", "TM3", "TPLANT"}), 0);
  ASSERT_EQ(command({"sync", "TB1", "TB2", "TSPEC0"}), 0);
  ASSERT_EQ(command({"selfloop", "TSPEC0", "TSPEC", "--events", free_events}), 0);
  ASSERT_EQ(command({"supcon", "TPLANT", "TSPEC", "TSUP"}), 0);
  EXPECT_EQ(read_text("SUP.TDS"), read_text("TSUP.TDS"));
  // Two empty or trivial supervisors would also be equal, so the size is checked to show that the
  // comparison above had something to compare.
  EXPECT_GT(read_result("SUP").states.size(), 4u);
}

// --- Round trips -----------------------------------------------------------------------------

tds random_tds(test_random& rng, bool forcible) {
  const int32_t n = rng.between(1, 12);
  std::vector<edge> edges;
  // Mixes the fixed label 0, the top labels 998 and 999, labels that the round-trip test names in
  // EVENTS.TXT and labels without a name. The draw below uses the number 10, which must stay the
  // length of this array.
  static const uint16_t labels[] = {0, 1, 2, 11, 12, 13, 24, 999, 998, 57};
  // Sources and targets are drawn without any check, so states without transitions, unreachable
  // states and several transitions of one label from one state can all occur, and the formats must
  // carry them.
  for (int32_t s = 0; s < n; ++s)
    for (int k = rng.between(0, 4); k > 0; --k) edges.push_back({s, labels[rng.below(10)], rng.below(n)});
  std::vector<int32_t> marked;
  for (int32_t s = 0; s < n; ++s)
    if (rng.chance(40)) marked.push_back(s);
  tds a = make_tds(n, edges, marked);
  // Forcible events are picked from the transitions, so each one really occurs in the automaton;
  // label 0 is left out.
  if (forcible)
    for (const edge& e : edges)
      if (e.event != 0 && rng.chance(30)) insert_event(a.forcible, e.event);
  return a;
}

TEST_F(Interchange, RandomTdsComeBackByteForByteThroughEveryFormat) {
  // Names only some of the labels in use. The others are exported as e<N>, read back under the
  // same number and added to the table, so later rounds run with a fuller table than the first.
  write_text("EVENTS.TXT", "1 go\n2 stop_here\n13 g.h\n998 last\n");
  test_random rng(30);
  int rounds = 0;
  for (int round = 0; round < 40; ++round) {
    for (const char* ext : {".gen", ".fsm", ".xml", ".wmod", ".cif"}) {
      const bool gen = std::string(ext) == ".gen";
      // Only .gen can hold forcible events. In another format they would be dropped with a
      // message, and both the empty error stream and the equality of the files would fail.
      const tds a = random_tds(rng, gen);
      ASSERT_GT(write_tds(a, 0, user_dir + "A"), 0);
      const std::string file = scratch_files.file(std::string("rt") + ext);
      std::string err;
      ASSERT_EQ(command({"export", "A", file}, &err), 0) << ext << " " << err;
      EXPECT_EQ(err, "") << ext;
      ASSERT_EQ(command({"import", file, "B"}, &err), 0) << ext << " " << err << ::read_text(file);
      // Equality of the whole file means that state numbers, marking, transitions and forcible
      // events all survive; an exporter that listed the states in another order would fail here.
      EXPECT_EQ(read_text("A.TDS"), read_text("B.TDS")) << ext << " round " << round << "\n" << ::read_text(file);
      ++rounds;
    }
  }
  // Forty rounds of five formats make 200. A failed ASSERT leaves the test earlier, so this line
  // guards against loops cut down to too few rounds.
  EXPECT_GT(rounds, 150);
}

TEST_F(Interchange, ExportSaysWhatItDropsAndRefusesWhatItCannotWrite) {
  tds a = make_tds(2, {{0, 11, 1}, {1, 12, 0}}, {0}, {11});
  // Together with the forcible event 11, the vocal output and the timer flags give the automaton
  // three kinds of data that an .xml export cannot carry.
  set_vocal_field(a.states[1], 12);
  a.states[0].has_timers = true;
  a.states[1].has_timers = true;
  ASSERT_GT(write_tds(a, 0, user_dir + "A"), 0);
  std::string err;
  ASSERT_EQ(command({"export", "A", scratch_files.file("a.xml")}, &err), 0);
  // Dropping data is no failure: the export ends with 0, but each kind of loss must be named on
  // the error stream.
  for (const char* dropped : {"A: timer data dropped", "A: vocal outputs dropped", "A: forcible events dropped (only .gen holds them)"})
    EXPECT_NE(err.find(dropped), std::string::npos) << err;
  ASSERT_EQ(command({"export", "A", scratch_files.file("a.gen")}, &err), 0);
  EXPECT_EQ(err.find("forcible"), std::string::npos) << err;
  // There is no EVENTS.TXT yet, so label 11 is written as e11; C stands for controllable and F for
  // forcible, as in the import test.
  EXPECT_NE(::read_text(scratch_files.file("a.gen")).find("e11 +CF+"), std::string::npos);
  // One automaton to a .gen; no names CIF cannot write; no merged events.
  EXPECT_EQ(command({"export", "A", "A", scratch_files.file("two.gen")}, &err), 2);
  // The blank breaks two formats for different reasons: a CIF name cannot contain one, and in .fsm
  // blanks separate the columns.
  write_text("EVENTS.TXT", "11 bad name\n");
  EXPECT_EQ(command({"export", "A", scratch_files.file("a.cif")}, &err), 3);
  EXPECT_NE(err.find("cannot be written in CIF: bad name"), std::string::npos) << err;
  EXPECT_EQ(command({"export", "A", scratch_files.file("a.fsm")}, &err), 3);
  EXPECT_NE(err.find("holds a blank: .fsm cannot write it"), std::string::npos) << err;
  // This replaces the whole table, so label 12 is now unnamed and would be written as e12, the
  // name that label 13 holds. The two events would become one on the next import.
  write_text("EVENTS.TXT", "13 e12\n");
  EXPECT_EQ(command({"export", "A", scratch_files.file("b.xml")}, &err), 3);
  EXPECT_NE(err.find("label 12 has no name and e12 names label 13"), std::string::npos) << err;
  // These file names were not used by the successful exports above, so their absence shows that a
  // refused export leaves no file behind.
  EXPECT_FALSE(fs::exists(scratch_files.file("b.xml")));
  EXPECT_FALSE(fs::exists(scratch_files.file("a.cif")));
  EXPECT_FALSE(fs::exists(scratch_files.file("a.fsm")));
  // Neither the successful nor the refused exports write a record to the log.
  EXPECT_FALSE(exists("MAKEIT.TXT"));
}

// --- Show ----------------------------------------------------------------------------------------

TEST_F(Interchange, ShowGivesTheEventNamesOnAPageAfterTheTransitions) {
  ASSERT_GT(write_tds(make_tds(2, {{0, 11, 1}, {1, 12, 0}, {1, 0, 1}}, {0}), 0, user_dir + "A"), 0);
  // Without names the screens are the Part's: no legend page.
  start_memory_console("\r\x1b");
  // The same keys, Enter and then Escape, reach the legend further down, so its absence here comes
  // from the missing names and not from a page that was never turned.
  run_request<show_request>(run_show_tds, show_request{slot_for("A", ".TDS")});
  EXPECT_FALSE(ever_shown("event names:"));
  const std::string plain = screen_text();
  // Label 13 occurs in no transition of A, which lets the test check that the legend is limited to
  // the events of the automaton shown.
  write_text("EVENTS.TXT", "11 start machine\n12 finish\n13 unused\n");
  // Escape alone leaves Show on its first page, the one that must look the same with and without
  // names.
  start_memory_console("\x1b");
  run_request<show_request>(run_show_tds, show_request{slot_for("A", ".TDS")});
  EXPECT_EQ(screen_text(), plain);  // the transitions' page as it was
  start_memory_console("\r\x1b");
  run_request<show_request>(run_show_tds, show_request{slot_for("A", ".TDS")});
  const std::string legend = screen_text();
  EXPECT_NE(legend.find("event names:"), std::string::npos) << legend;
  EXPECT_NE(legend.find("     11  start machine"), std::string::npos) << legend;
  EXPECT_NE(legend.find("     12  finish"), std::string::npos) << legend;
  EXPECT_EQ(legend.find("unused"), std::string::npos) << legend;
  // The legend has a page to itself: the listing of the transitions must no longer be on the
  // screen.
  EXPECT_EQ(legend.find("[    0, 11,    1]"), std::string::npos) << legend;
  // `vork show` prints the names after the listing.
  testing::internal::CaptureStdout();
  // Captures stdout itself because the helper of the fixture throws that stream away.
  ASSERT_EQ(run_command_words({"show", "A"}, command_settings{}), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  // The first name follows the heading directly: label 0 occurs in a transition but has no row in
  // the table, so it gets no line.
  EXPECT_NE(out.find("\nevent names:\n     11  start machine\n     12  finish\n"), std::string::npos) << out;
}

}  // namespace
