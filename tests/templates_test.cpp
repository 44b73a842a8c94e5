// ASCII templates: error reports with their line numbers, writers, shipped examples.
#include "store/templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/test_util.h"

namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture object for each test, so each test works in its own scratch
// directory. Files reach the parser by path: a test writes text with put(), or lets a writer fill
// a FILE, and then parses what is on disk.
class TemplatesTest : public ::testing::Test {
 protected:
  // Binary mode keeps LF and CR LF on disk exactly as given, which the line-end cases depend on.
  // The temporary stream is destroyed at the end of the statement, so the file is closed and
  // complete before the path is returned. An existing file of that name is overwritten.
  std::string put(const std::string& name, const std::string& text) {
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string read(const std::string& path) { return read_text(path); }

  // Must stay declared before dir: members are initialised in declaration order, and dir is built
  // from scratch.path.
  temp_dir scratch{"vork_templates_"};
  fs::path dir = scratch.path;
};

// The kind is needed as well as the errors because the same code can stand for different messages
// in the two formats; code 29 is one example.
std::vector<std::string> report(template_kind kind, const std::vector<template_error>& errors) {
  std::vector<std::string> lines;
  for (const template_error& e : errors) lines.push_back(template_error_text(kind, e));
  return lines;
}

// One row of the table: a template text and the complete, ordered list of messages it must give.
// An empty expected list means the text parses without error.
struct parse_case {
  const char* rule;
  template_kind kind;
  template_mode mode;
  std::string text;
  std::vector<std::string> expected;
};

constexpr auto ats = template_kind::ats;
constexpr auto aas = template_kind::aas;
constexpr auto collecting = template_mode::collecting;
constexpr auto first_error = template_mode::first_error;

// Line 1 name, 2 size header, 3 size, 4 "Marker states:", 5 marker,
// 6 "Vocal states:", 7 "Transitions:"; what follows starts at line 8.
std::string head(int size) {
  return "T\nState size\n" + std::to_string(size) + "\nMarker states:\n0\nVocal states:\nTransitions:\n";
}

TEST_F(TemplatesTest, ErrorReportsNameTheRightLines) {
  std::string long_comment(302, 'x');
  long_comment.front() = '#';
  long_comment.back() = '\n';
  const std::vector<parse_case> cases = {
      {"no forcible header: end of file at the last line", ats, collecting,
       head(3) + "0 1 1\n1 2 2\n", {"  Unexpected end of file at line 9."}},
      {"forcible header with no labels succeeds", ats, collecting,
       head(3) + "0 1 1\nForcible events:\n", {}},
      {"a last line without line end is not read", ats, collecting,
       head(3) + "0 1 1\nForcible events:", {"  Unexpected end of file at line 8."}},
      {"comments, blank lines and CR LF count as lines", ats, collecting,
       "# c\r\n\r\nT\r\nState\r\n2\r\nMarker states:\r\n\r\n1\r\n\r\nx\r\n",
       {"  Invalid marker state at line 10."}},
      {"a long line is read in pieces, each counted", ats, collecting,
       head(3) + long_comment + "Forcible events:\n", {"  Invalid transition label at line 9."}},
      {"blank lines do not end the marker list", ats, collecting,
       "T\nState\n3\nMarker states:\n0\n\n7\n\nVocal states:\nTransitions:\nForcible events:\n",
       {"  Marker state too large at line 7."}},
      {"header lines must match exactly", ats, collecting,
       "T\nState\n3\nMarker states: \n0\n", {"  Expecting string 'Marker states:' at line 4.",
                                                "  Expecting string 'Marker states:' at line 5."}},
      {"star marker must be followed by the vocal header", ats, collecting,
       "T\nState\n3\nMarker states:\n *\n1\nVocal states:\nTransitions:\nForcible events:\n",
       {"  Expecting string 'Vocal states:' at line 6."}},
      {"nondeterministic pair: earlier line first", ats, collecting,
       head(5) + "1 3 2\n0 1 1\n1 3 4\nForcible events:\n",
       {"  Nondeterministic transition at lines 8 and 10."}},
      {"tick accepted in an ATS", ats, collecting, head(2) + "0 0 1\nForcible events:\n", {}},
      {"tick refused in an AAS", aas, collecting,
       head(2) + "0 0 1\nEvent time bounds:\nForcible events:\n",
       {"  Transition label out of range at line 8."}},
      {"AAS time bounds missing for a used label", aas, collecting,
       head(2) + "0 1 1\n1 3 0\nEvent time bounds:\n1 0 5\nForcible events:\n",
       {"  Insufficient time events entered at line 12."}},
      {"upper bound below lower bound", aas, collecting,
       head(2) + "0 5 1\nEvent time bounds:\n5 10 3\nForcible events:\n",
       {"  Upper time bound out of range at line 10.",
        "  Insufficient time events entered at line 11."}},
      {"upper bound 1000 is infinity", aas, collecting,
       head(2) + "0 5 1\nEvent time bounds:\n5 0 1000\nForcible events:\n5\n", {}},
      {"time bound for an unused event", aas, collecting,
       head(2) + "0 5 1\nEvent time bounds:\n5 0 1\n7 0 1\n5 1 2\nForcible events:\n",
       {"  Time event not in list at line 11.", "  Time event already exists at line 12."}},
      {"forcible label on no transition", ats, collecting,
       head(2) + "0 1 1\nForcible events:\n1\n3\n", {"  Forcible event not in list at line 11."}},
      {"lines after a star forcible line are not read", ats,
       collecting, head(2) + "0 1 1\nForcible events:\n*\ngarbage\n", {}},
      {"vocal outputs 5 and 100", ats, collecting,
       "T\nState\n3\nMarker states:\nVocal states:\n2 5\n2 100\n2 10\nTransitions:\nForcible events:\n",
       {"  Vocal output too small at line 6.", "  Vocal output too large at line 7."}},
      {"size 2000001 too large", ats, collecting,
       "T\nState\n2000001\nMarker states:\n",
       {"  State number too large at line 3.", "  Invalid state number at line 4."}},
      {"collecting: every failing check of one line, in table order", ats, collecting,
       "T\nState\n3\nMarker states:\nVocal states:\n-1 5\nTransitions:\n-1 -2 9\nForcible events:\n",
       {"  State out of range at line 6.", "  Vocal output too small at line 6.",
        "  Exit state out of range at line 8.", "  Transition label out of range at line 8.",
        "  Entrance state too large at line 8."}},
      {"first error ends the reading", ats, first_error,
       "T\nState\n3\nMarker states:\nVocal states:\n-1 5\nTransitions:\n-1 -2 9\nForcible events:\n",
       {"  State out of range at line 6."}},
      {"first-error mode: end of file", aas, first_error, head(3), {"  Unexpected end of file at line 7."}},
      {"a piece of 254 characters loses its last one; the rest is the next line", ats,
       collecting, head(2) + "0 1 1" + std::string(248, ' ') + "XForcible events:\n", {}},
      {"a line of 253 characters and its line end is one line", ats, collecting,
       head(2) + "0 1 1" + std::string(248, ' ') + "\nForcible events:\nx\n",
       {"  Invalid event label at line 10."}},
      {"marker state negative; vocal line with one integer", ats, collecting,
       "T\nState\n2\nMarker states:\n-1\nVocal states:\n1\nTransitions:\nForcible events:\n",
       {"  Marker state out of range at line 5.", "  Invalid vocal output at line 7."}},
      {"exit too large, label too large, entrance negative", ats, collecting,
       head(2) + "2 1000 -1\nForcible events:\n",
       {"  Exit state too large at line 8.", "  Transition label too large at line 8.",
        "  Entrance state out of range at line 8."}},
      {"forcible labels: no integer, negative, too large", ats, collecting,
       head(2) + "0 1 1\nForcible events:\nx\n-1\n1000\n",
       {"  Invalid event label at line 10.", "  Transition label out of range at line 11.",
        "  Forcible event not in list at line 11.", "  Transition label too large at line 12.",
        "  Forcible event not in list at line 12."}},
      {"AAS nondeterminism is its own code", aas, collecting,
       head(3) + "0 1 1\n0 1 2\nEvent time bounds:\n1 0 1\nForcible events:\n",
       {"  Nondeterministic transition at lines 8 and 9."}},
      {"AAS time-bound line checks", aas, collecting,
       head(2) + "0 1 1\nEvent time bounds:\n1 0\n0 -1 1001\n1000 1001 1001\n1 0 1\n"
                 "Forcible events:\n0\n1\n",
       {"  Invalid time bound at line 10.", "  Transition label out of range at line 11.",
        "  Lower time bound out of range at line 11.", "  Upper time bound too large at line 11.",
        "  Transition label too large at line 12.", "  Lower time bound too large at line 12.",
        "  Upper time bound too large at line 12.", "  Transition label out of range at line 15.", "  Forcible event not in list at line 15."}},
      {"no name word; size header word must be State", ats, collecting,
       "  \nT\nStates\nState size\n1\n",
       {"  No file name present at line 1.", "  Expecting string 'State size' at line 3."}},
  };
  // Each text is normally parsed twice, first as written and then with CR LF line ends, and both
  // runs must give the same messages.
  for (const parse_case& c : cases) {
    SCOPED_TRACE(c.rule);
    std::string path = put("CASE", c.text);
    std::vector<template_error> errors;
    // The format is chosen by the type of the object passed in: tds selects the ATS parser and ads
    // the AAS parser. The kind itself is not an argument.
    if (c.kind == ats) {
      tds t;
      errors = parse_template(path, c.mode, t);
    } else {
      ads a;
      errors = parse_template(path, c.mode, a);
    }
    // Whole lists are compared, so a missing, additional or reordered message fails the case.
    EXPECT_EQ(report(c.kind, errors), c.expected);
    // A CR before each line end changes nothing, long-line pieces included.
    if (c.text.find('\r') != std::string::npos) continue;
    // Texts that already hold a CR were skipped above, since this conversion would give them two
    // CRs before a line end.
    std::string crlf;
    for (char ch : c.text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    path = put("CASE", crlf);
    if (c.kind == ats) {
      tds t;
      errors = parse_template(path, c.mode, t);
    } else {
      ads a;
      errors = parse_template(path, c.mode, a);
    }
    EXPECT_EQ(report(c.kind, errors), c.expected) << "with CR LF";
  }
}

// Both formats share one numbering, but the meanings part ways: code 29 is nondeterminism in an
// ATS and a missing time bounds header in an AAS, where nondeterminism is code 38. The comparison
// is exact, including the double space in the ATS text for code 26.
TEST_F(TemplatesTest, MessageTablesDifferWhereTheyShould) {
  EXPECT_STREQ(template_message(ats, 26), "Expecting string  'Forcible events:'");
  EXPECT_STREQ(template_message(aas, 26), "Expecting string 'Forcible events:'");
  EXPECT_STREQ(template_message(ats, 29), "Nondeterministic transition");
  EXPECT_STREQ(template_message(aas, 29), "Expecting string 'Event time bounds:'");
  EXPECT_STREQ(template_message(aas, 38), "Nondeterministic transition");
  // With -1 in place of line numbers the text ends after the message, without an "at line" part.
  EXPECT_EQ(template_error_text(ats, template_error{4, -1, -1}), "  No file name present");
}

TEST_F(TemplatesTest, UnopenableFileIsErrorFourWithoutLine) {
  // A directory is a separate case from a missing file because on some platforms opening one for
  // reading succeeds and only the read fails. Both must give the same single error.
  fs::create_directory(dir / "SUB.ATS");
  for (const char* name : {"MISSING.ATS", "SUB.ATS"}) {
    tds t;
    auto errors = parse_template((dir / name).string(), template_mode::collecting, t);
    ASSERT_EQ(errors.size(), 1u) << name;
    EXPECT_EQ(errors[0].code, template_no_file);
    EXPECT_EQ(errors[0].line, -1);
  }
}

TEST_F(TemplatesTest, ParsedContentsAndStarLines) {
  tds t;
  // The size line "3 states" shows that words after the integer are ignored.
  auto errors = parse_template(
      put("A.ATS", "T\nState\n3 states\nMarker states:\n*\nVocal states:\n1 42\nTransitions:\n"
                   "1 3 2\n1 3 2\n0 0 1\n2 4 0\nForcible events:\n*\n"),
      collecting, t);
  ASSERT_TRUE(errors.empty());
  ASSERT_EQ(t.states.size(), 3u);
  EXPECT_EQ(t.states[1].trans.size(), 1u);  // identical lines give one transition
  // The star in the marker list marks every state, so the first and last are checked.
  EXPECT_TRUE(is_marked(t.states[0]) && is_marked(t.states[2]));
  EXPECT_EQ(vocal_field(t.states[1]), 42u);
  // A star collects the labels used on transitions, here 3, 3, 0 and 4, into an ascending list
  // without duplicates. Tick, label 0, is included in an ATS.
  EXPECT_EQ(t.forcible, (event_list{0, 3, 4}));

  ads a;
  errors = parse_template(put("A.AAS", head(2) + "0 3 1\n1 1 0\nEvent time bounds:\n3 2 1000\n1 0 4\n"
                                                 "Forcible events:\n*\n"),
                          collecting, a);
  ASSERT_TRUE(errors.empty());
  ASSERT_EQ(a.bounds.size(), 2u);
  // The bounds were entered as 3 and then 1, so finding label 1 first shows that the result is
  // ordered by event.
  EXPECT_EQ(a.bounds[0].event, 1);
  EXPECT_EQ(a.bounds[1].upper, 1000);
  // The star makes both bounds forcible.
  EXPECT_EQ(count_forcible_bounds(a.bounds), 2);
}

// This is the accepted side of the limit; the table above has 2000001 refused. States count from
// 0, so 1999999 is the highest valid exit state.
TEST_F(TemplatesTest, LargestSizeAccepted) {
  tds t;
  auto errors = parse_template(put("BIG.ATS", head(2000000) + "1999999 1 0\nForcible events:\n"),
                               first_error, t);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(t.states.size(), 2000000u);
}

TEST_F(TemplatesTest, BlankTemplateWithSizeFilledInParses) {
  for (template_kind kind : {ats, aas}) {
    std::string path = (dir / "BLANK").string();
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(write_template(kind, file, "MACH"));
    // Closing flushes the buffered output, so it has to come before the file is read back.
    std::fclose(file);
    std::string text = read(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kind == ats ? 30 : 38);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind(kind == ats ? "# VORK ATS Template\n\nMACH\n" : "# VORK AAS Template\n\nMACH\n", 0), 0u);
    // The size goes on the empty line 7, below its comment.
    std::size_t at = text.find("line below.\n") + 12;
    text.insert(at, 1, '2');
    tds t;
    ads a;
    auto errors = kind == ats ? parse_template(put("FILLED", text), collecting, t)
                              : parse_template(put("FILLED", text), collecting, a);
    // The streamed message is evaluated only when the check fails, and then the list has a first
    // element.
    EXPECT_TRUE(errors.empty()) << report(kind, errors).front();
  }
}

TEST_F(TemplatesTest, AutoTemplatesReadBackToTheSameAutomaton) {
  tds t;
  resize_states(t.states, 4);
  t.states[0].status = marked_flag;
  // 10 and 99 are the two ends of the accepted vocal range; the table above has 5 and 100 refused.
  set_vocal_field(t.states[2], 10);
  set_vocal_field(t.states[3], 99);
  // The marker is added with |= so that bits already in the status are kept. State 3 thus covers a
  // state that is both marked and vocal.
  t.states[3].status |= marked_flag;
  add_state_tran(t.states, 0, 0, 1);
  add_state_tran(t.states, 0, 11, 2);
  // 999 is the largest valid label, as 1000 is reported as too large.
  add_state_tran(t.states, 2, 999, 3);
  add_state_tran(t.states, 3, 12, 0);
  t.forcible = {11, 999};

  std::string path = (dir / "T.ATS").string();
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_TRUE(write_auto_template(f, "T", t));
  std::fclose(f);
  // The column widths are part of the check: 2 is padded to five characters, then comes a space,
  // then 10 padded to four.
  EXPECT_NE(read(path).find("\n2     10  \n"), std::string::npos);   // "%-5ld %-4d"
  EXPECT_NE(read(path).find("\n0     11  2    \n"), std::string::npos);  // "%-5ld %-3d %-5ld"
  tds back;
  ASSERT_TRUE(parse_template(path, collecting, back).empty());
  ASSERT_EQ(back.states.size(), t.states.size());
  for (std::size_t i = 0; i < t.states.size(); ++i) {
    EXPECT_EQ(back.states[i].status, t.states[i].status) << i;
    EXPECT_EQ(back.states[i].trans, t.states[i].trans) << i;
  }
  EXPECT_EQ(back.forcible, t.forcible);

  ads a;
  a.states = t.states;
  // Label 0 is out of range in an AAS, so the tick transition must get another label before the
  // file can be read back.
  a.states[0].trans[0].event = 5;  // no tick in an activity graph
  // The fields are event, lower bound, upper bound and forcible flag. Each label used on a
  // transition needs an entry, or reading back reports insufficient time events. The entries are
  // in ascending order because the comparison below goes by index and the parser returns them
  // sorted.
  a.bounds = {{5, 0, 1000, 0}, {11, 2, 3, 1}, {12, 0, 0, 0}, {999, 1, 1000, 1}};
  path = (dir / "A.AAS").string();
  f = std::fopen(path.c_str(), "w");
  ASSERT_TRUE(write_auto_template(f, "A", a));
  std::fclose(f);
  EXPECT_NE(read(path).find("\n11    2     3    \n"), std::string::npos);  // "%-5d %-5d %-5d"
  ads aback;
  ASSERT_TRUE(parse_template(path, collecting, aback).empty());
  for (std::size_t i = 0; i < a.states.size(); ++i) {
    EXPECT_EQ(aback.states[i].status, a.states[i].status) << i;
    EXPECT_EQ(aback.states[i].trans, a.states[i].trans) << i;
  }
  ASSERT_EQ(aback.bounds.size(), a.bounds.size());
  for (std::size_t i = 0; i < a.bounds.size(); ++i) {
    EXPECT_EQ(aback.bounds[i].event, a.bounds[i].event);
    EXPECT_EQ(aback.bounds[i].lower, a.bounds[i].lower);
    EXPECT_EQ(aback.bounds[i].upper, a.bounds[i].upper);
    // Forcible is compared as zero or nonzero, so the stored nonzero value may differ.
    EXPECT_EQ(aback.bounds[i].forcible != 0, a.bounds[i].forcible != 0);
  }
}

TEST_F(TemplatesTest, ShippedExamplesParseWithoutError) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(VORK_SOURCE_DIR) / "examples")) {
    std::string ext = entry.path().extension().string();
    std::string stem = entry.path().stem().string();
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_LE(stem.size(), 20u);
    // The stem must equal its own upper-case copy, so a lower-case letter in an example's name
    // fails here.
    EXPECT_EQ(stem, [&] { std::string u = stem; for (char& c : u) c = static_cast<char>(std::toupper(c)); return u; }());
    std::vector<template_error> errors;
    // Other extensions also get ats here, but they leave the loop before kind is used.
    template_kind kind = ext == ".AAS" ? aas : ats;
    if (ext == ".ATS") {
      tds t;
      errors = parse_template(entry.path().string(), collecting, t);
    } else if (ext == ".AAS") {
      ads a;
      errors = parse_template(entry.path().string(), collecting, a);
      EXPECT_GT(count_forcible_bounds(a.bounds), 0);
    } else {
      // Other files are not parsed or counted, though their names have already been checked above.
      continue;
    }
    ++files;
    // Comparing the message list with an empty one, instead of testing empty(), makes a failure
    // print the messages.
    EXPECT_EQ(report(kind, errors), std::vector<std::string>{});
  }
  // The exact count keeps the test from passing when the directory is empty or an extension is not
  // recognised. It must be changed when an ATS or AAS example is added or removed.
  EXPECT_EQ(files, 10);
}

}  // namespace
