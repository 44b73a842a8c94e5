// Binary automaton files: exact bytes, round trips, damaged input, safe replacement.
#include "store/io_desff.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>

#include "tests/test_util.h"

namespace {

// Writes v over four existing bytes, lowest byte first, without growing b, so all later offsets in
// the file stay valid. The caller must make sure that at + 4 does not pass the end.
void poke32(bytes& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Transitions and timers must match in order as well as in content. An origin counts only where
// has_origin is set, so a leftover number in a state without one does not make two automata
// differ.
bool same_states(const state_array& a, const state_array& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const des_state &x = a[k], &y = b[k];
    if (x.status != y.status || x.has_origin != y.has_origin || x.has_timers != y.has_timers ||
        (x.has_origin && x.origin != y.origin) || x.trans != y.trans ||
        x.timers.size() != y.timers.size())
      return false;
    for (std::size_t i = 0; i < x.timers.size(); ++i)
      if (x.timers[i].event != y.timers[i].event || x.timers[i].timer != y.timers[i].timer)
        return false;
  }
  return true;
}

// The two-state example: state 1 marked, 0 --1--> 1.
tds small_tds() {
  tds a;
  a.states.resize(2);
  a.states[1].status = marked_flag;
  a.states[0].trans = {{1, 1}};
  return a;
}

// Every TDS block in use: forcible events, origins, timers (one state with
// an empty timer array), vocal and marked states, a nondeterministic choice.
tds full_tds() {
  tds a;
  a.states.resize(4);
  a.states[0].trans = {{1, 0}, {1, 1}, {2, 3}, {3, 999}};
  a.states[2].trans = {{0, 2}};
  a.states[3].status = marked_flag;
  set_vocal_field(a.states[3], 42);
  set_vocal_field(a.states[1], 10);
  // All four states get has_timers, but only 0 and 2 are given entries below. States 1 and 3
  // therefore check that the flag survives a round trip even when the timer array is empty.
  for (int k = 0; k < 4; ++k) {
    a.states[k].has_origin = true;
    a.states[k].origin = 7 - k;
    a.states[k].has_timers = true;
  }
  a.states[0].timers = {{3, 2}, {999, 1000}};
  a.states[2].timers = {{3, 0}};
  a.forcible = {3, 5, 999};
  return a;
}

// The return value is the error text, so the result of read_tds goes out through the last
// parameter. Callers leave that variable unset until this call. A capture must not already be
// running, because googletest allows one at a time.
std::string captured_read_tds(tds& a, int32_t& code, const std::string& base, int& result) {
  ::testing::internal::CaptureStderr();
  result = read_tds(a, code, base);
  return ::testing::internal::GetCapturedStderr();
}

TEST(IoDesff, ExampleFileIsByteExact) {
  temp_dir dir;
  // The 99 bytes are 41 of preamble (29 of text, the 0x1A byte, 7 of signature, 4 of endian word),
  // 8 for type and length, 34 of content and 16 for the closing block.
  EXPECT_EQ(write_tds(small_tds(), 0, dir.file("G")), 99);
  bytes want;
  put_text(want, "QXLRealX DES file version 1.0\x1AZ8^0L;1");
  put32(want, 0xFF00AA55);
  // Type 0, length, two states, initial state 0, marker 1, the -1 that ends the markers, then
  // source state 0. The length 38 is the 34 bytes of content from the state count on, plus 4.
  for (uint32_t v : {0u, 38u, 2u, 0u, 1u, 0xFFFFFFFFu, 0u}) put32(want, v);
  put16(want, 1);
  // The first word is label 1 shifted left by 22 bits, or'ed with target 1. The two -1 words after
  // it end the transition lists and the vocal states, both of which have no count of their own.
  for (uint32_t v : {0x00400001u, 0xFFFFFFFFu, 0xFFFFFFFFu}) put32(want, v);
  for (uint32_t v : {0xFFFFFFFFu, 8u, 0u, 0u}) put32(want, v);
  EXPECT_EQ(read_bytes(dir.file("G.TDS")), want);
  EXPECT_EQ(dir_names(dir.path), std::vector<std::string>{"G.TDS"});  // no temporary left
}

TEST(IoDesff, TransitionWordHoldsLabelAndTarget) {
  temp_dir dir;
  tds a;
  a.states.resize(6);
  a.states[0].trans = {{5, 999}};
  ASSERT_GT(write_tds(a, 0, dir.file("W")), 0);
  bytes file = read_bytes(dir.file("W.TDS"));
  // preamble, type, length, n, initial, marker end, state 0, count 1
  const std::size_t at = 41 + 4 * 6 + 2;
  ASSERT_GT(file.size(), at + 4);
  // A des_tran is written as target, then event, so the word is 999 << 22 | 5 = 0xF9C00005, stored
  // lowest byte first. Label 999 has its top bit set, which a signed shift on reading would turn
  // negative.
  EXPECT_EQ(bytes(file.begin() + at, file.begin() + at + 4), (bytes{0x05, 0x00, 0xC0, 0xF9}));
}

TEST(IoDesff, TdsRoundTrips) {
  struct round_trip {
    const char* name;
    tds automaton;
    int32_t code;
    const char* file;
  };
  tds empty_with_forcible;
  empty_with_forcible.forcible = {1, 4};
  tds dat;  // control data: disabled 1, 5 then forced 3
  dat.states.resize(3);
  dat.states[1].trans = {{0, 1}, {0, 5}, {0, 3}};
  set_vocal_field(dat.states[1], 1);
  const round_trip cases[] = {
      {"every block", full_tds(), 0, "A.TDS"},
      {"no side blocks", small_tds(), 0, "A.TDS"},
      {"zero states", empty_with_forcible, 0, "A.TDS"},
      {"control data", dat, -1, "A.DAT"},
  };
  for (const round_trip& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    long size = write_tds(c.automaton, c.code, dir.file("A"));
    ASSERT_GT(size, 0);
    EXPECT_EQ(dir_names(dir.path), std::vector<std::string>{c.file});
    tds back;
    back.forcible = {77};  // stale outputs are replaced
    // The code works both ways: going in, it picks the extension (0 for .TDS, -1 for .DAT), and
    // coming out, it holds what the file said.
    int32_t code = c.code;
    ASSERT_EQ(read_tds(back, code, dir.file("A")), 1);
    EXPECT_EQ(code, c.code);
    // No case sets the initial field, yet it reads back as 0 or -1 according to the code given to
    // write_tds. The stored initial state thus comes from that argument and not from the
    // automaton.
    EXPECT_EQ(back.initial, c.code);
    EXPECT_TRUE(same_states(back.states, c.automaton.states));
    EXPECT_EQ(back.forcible, c.automaton.forcible);
    // and the rewrite is identical
    temp_dir again;
    EXPECT_EQ(write_tds(back, code, again.file("A")), size);
    EXPECT_EQ(read_bytes(again.file(c.file)), read_bytes(dir.file(c.file)));
  }
}

TEST(IoDesff, AdsRoundTrips) {
  ads with_bounds;
  with_bounds.states.resize(2);
  with_bounds.states[0].trans = {{1, 2}, {0, 5}};
  with_bounds.states[0].status = marked_flag;
  with_bounds.bounds = {{2, 0, 1000, 0}, {5, 3, 7, 1}};
  ads no_bounds;
  no_bounds.states.resize(1);
  for (const ads& a : {with_bounds, no_bounds}) {
    temp_dir dir;
    ASSERT_GT(write_ads(a, 0, dir.file("B")), 0);
    ads back;
    // A bound left over from earlier use must vanish, also for the automaton whose own list is
    // empty.
    back.bounds = {{9, 9, 9, 9}};
    int32_t code = 0;
    ASSERT_EQ(read_ads(back, code, dir.file("B")), 1);
    EXPECT_TRUE(same_states(back.states, a.states));
    ASSERT_EQ(back.bounds.size(), a.bounds.size());
    for (std::size_t i = 0; i < a.bounds.size(); ++i) {
      EXPECT_EQ(back.bounds[i].event, a.bounds[i].event);
      EXPECT_EQ(back.bounds[i].lower, a.bounds[i].lower);
      EXPECT_EQ(back.bounds[i].upper, a.bounds[i].upper);
      EXPECT_EQ(back.bounds[i].forcible, a.bounds[i].forcible);
    }
  }
  // an empty list still has its block: count 0 and the terminator
  temp_dir dir;
  long size = write_ads(no_bounds, 0, dir.file("B"));
  bytes file = read_bytes(dir.file("B.ADS"));
  ASSERT_EQ(static_cast<long>(file.size()), size);
  // The last 16 bytes of the file are the closing block, so the 16 before them are the whole
  // time-bound block: type 2, length 12, count 0 and the -1 terminator.
  bytes tail(file.end() - 16 - 16, file.end() - 16);
  bytes want;
  for (uint32_t v : {2u, 12u, 0u, 0xFFFFFFFFu}) put32(want, v);
  EXPECT_EQ(tail, want);
}

TEST(IoDesff, LegacyDesFileReads) {
  bytes file;
  put_text(file, "BOLK DES file. Version 1.0\x1AZ8^0L;1");
  put32(file, 0xFF00AA55);
  // The length word 999 does not fit the content and must be ignored. The rest is three states,
  // initial 0, marker 2, the end of the markers and source state 0.
  for (uint32_t v : {0u, 999u, 3u, 0u, 2u, 0xFFFFFFFFu, 0u}) put32(file, v);
  put16(file, 2);
  for (uint32_t v : {0x00400001u, 0x00800002u, 0xFFFFFFFFu, 2u}) put32(file, v);
  // A vocal value takes 16 bits here, so a vocal entry is 6 bytes long. The file ends right after
  // the vocal terminator, with no closing block.
  put16(file, 12);
  put32(file, 0xFFFFFFFFu);
  temp_dir dir;
  write_bytes(dir.file("OLD.DES"), file);
  state_array states;
  int32_t code = 0;
  ASSERT_EQ(read_legacy_des(dir.file("OLD"), states, code), 1);
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(is_marked(states[2]));
  EXPECT_EQ(states[0].trans, (std::vector<des_tran>{{1, 1}, {2, 2}}));
  EXPECT_EQ(vocal_field(states[2]), 12u);

  // A state listed again takes its later list whole, an empty one too.
  bytes again;
  // The text before the 0x1A byte is shorter than in the first file, so the reader cannot rely on
  // a fixed offset for the signature.
  put_text(again, "BOLK\x1AZ8^0L;1");
  put32(again, 0xFF00AA55);
  for (uint32_t v : {0u, 0u, 2u, 0u, 0xFFFFFFFFu, 0u}) put32(again, v);
  put16(again, 1);
  for (uint32_t v : {0x00400001u, 0u}) put32(again, v);
  put16(again, 0);
  for (uint32_t v : {0xFFFFFFFFu, 0xFFFFFFFFu}) put32(again, v);
  write_bytes(dir.file("AGAIN.DES"), again);
  ASSERT_EQ(read_legacy_des(dir.file("AGAIN"), states, code), 1);
  // read_tds differs here: it joins repeated sections of one state instead of letting the last one
  // win.
  EXPECT_TRUE(states[0].trans.empty());

  // a cut file or a wrong signature fails without a word
  for (std::size_t cut : {std::size_t{30}, std::size_t{60}, file.size() - 1}) {
    // With 34 bytes of text and signature, a cut at 30 falls inside the signature, one at 60
    // inside the word that ends the markers, and the last one loses a single byte of the final
    // terminator.
    write_bytes(dir.file("OLD.DES"), bytes(file.begin(), file.begin() + cut));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(read_legacy_des(dir.file("OLD"), states, code), 0) << cut;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // On the first pass the array still holds the two states of AGAIN, so a failed read has to
    // clear its output and not merely leave it alone.
    EXPECT_TRUE(states.empty());
  }
}

TEST(IoDesff, UnreadableFilesAreReported) {
  temp_dir dir;
  std::filesystem::create_directory(dir.file("DIR.TDS"));
  ASSERT_EQ(::mkfifo(dir.file("PIPE.TDS").c_str(), 0600), 0);  // must not wait for a writer
  // The three paths fail for different reasons: one is absent, one is a directory, which Linux
  // lets a program open for reading, and one is a pipe, where a plain open blocks. All must end in
  // the same message, naming the path with its extension.
  const struct {
    const char* name;
    int32_t code;
    const char* path;
  } cases[] = {{"NONE", -1, "NONE.DAT"}, {"DIR", 0, "DIR.TDS"}, {"PIPE", 0, "PIPE.TDS"}};
  for (const auto& c : cases) {
    tds a;
    int32_t code = c.code;
    int result;
    std::string err = captured_read_tds(a, code, dir.file(c.name), result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err, "Could not open file: " + dir.file(c.path) + "\n");
  }
}

// Offsets into the file of full_tds(), which has 4 states, 1 marker,
// 2 transition lists (4 + 1 words), 2 vocal states, then blocks 1, 3 and 4.
constexpr std::size_t sig_at = 30, endian_at = 37, type_at = 41, n_at = 49, marker_at = 57;
// The count is 16 bits wide, so the first transition word starts 2 bytes after it, at 71, and is
// not aligned to 4.
constexpr std::size_t tran_state_at = 65, tran_count_at = 69, word_at = 71;
// State 0's four words take 16 bytes. State 2's section adds 4 for the state, 2 for the count and
// 4 for its one word, and the -1 takes 4 more, which gives 101.
constexpr std::size_t vocal_at = 71 + 16 + 4 + 2 + 4 + 4;  // after state 2's list and the -1
// Two vocal entries of 8 bytes each and their terminator give 121. The entries are wider than the
// 6 bytes of the legacy format.
constexpr std::size_t forcible_at = vocal_at + 16 + 4;     // block 1 type
// Block 1 has a 12-byte header (type, length, count), three 16-bit events and a 4-byte end, so
// block 3 starts at 143. Adding an event to full_tds() moves this offset and the next.
constexpr std::size_t origin_at = forcible_at + 12 + 6 + 4;
constexpr std::size_t timer_at = origin_at + 12 + 16 + 4;

TEST(IoDesff, DamagedFilesAreRefusedOrLoadedSafely) {
  temp_dir dir;
  ASSERT_GT(write_tds(full_tds(), 0, dir.file("F")), 0);
  const bytes good = read_bytes(dir.file("F.TDS"));
  // These checks guard the offset arithmetic. If full_tds() or the layout changed, the damage
  // below would land in some other field and the cases would test something else.
  ASSERT_EQ(good[forcible_at], 1);
  ASSERT_EQ(good[origin_at], 3);
  ASSERT_EQ(good[timer_at], 4);

  struct damage {
    const char* name;
    std::size_t at;
    // Always four bytes, even over a 16-bit field: the transition count case also clears the low
    // half of the first transition word, which does not matter because 65535 words run past the
    // end of the file anyway.
    uint32_t word;     // written little-endian at `at`
    int result;        // what read_tds gives
    const char* says;  // start of the error-stream text ("" for none)
  };
  // Structure that the reader must index by, such as markers, sources and counts, is refused when
  // out of range; with 4 states, state 4 is the first bad one. Targets and labels are kept, and an
  // unknown side block only ends the reading.
  const damage cases[] = {
      {"signature", sig_at, 0x5E38395A, 0, "TDS file reading: signature is different (abort)"},
      {"endian word", endian_at, 0x55AA00FF, 0, "TDS file reading: endian is incorrect (abort)"},
      {"block type is ignored", type_at, 7, 1, ""},
      {"negative state count", n_at, 0xFFFFFFFE, 0, "TDS file reading: state count -2 out of range"},
      {"marker beyond n", marker_at, 4, 0, "TDS file reading: state 4 out of range (abort)"},
      {"negative marker", marker_at, 0xFFFFFFF0, 0, "TDS file reading: state -16 out of range"},
      {"source beyond n", tran_state_at, 9, 0, "TDS file reading: state 9 out of range"},
      {"transition count beyond the file", tran_count_at, 0xFFFF | (0 << 16), 0,
       "io_desff: 17: a reading error"},
      {"target beyond n is kept", word_at, (1u << 22) | 100, 1, ""},
      {"label 1023 is kept", word_at, (1023u << 22) | 1, 1, ""},
      {"vocal state beyond n", vocal_at, 4, 0, "TDS file reading: state 4 out of range"},
      {"forcible count beyond the file", forcible_at + 8, 0x7FFFFFFF, 0,
       "io_desff: 22: a reading error has occurred, only "},
      {"negative forcible count", forcible_at + 8, 0xFFFFFFF0, 0, "TDS file reading: count -16"},
      {"unknown block ends the reading", forcible_at, 9, 1, ""},
      {"timer count -1 ends the reading", timer_at + 8, 0xFFFFFFFF, 1, ""},
      {"timer state beyond n", timer_at + 12, 4, 0, "TDS file reading: state 4 out of range"},
      {"wrong length words still read", type_at + 4, 12345, 1, ""},
  };
  for (const damage& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the undamaged bytes, so damage does not pile up.
    bytes file = good;
    poke32(file, c.at, c.word);
    write_bytes(dir.file("D.TDS"), file);
    tds a;
    int32_t code = 0;
    int result;
    std::string err = captured_read_tds(a, code, dir.file("D"), result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(err.substr(0, std::strlen(c.says)), c.says);
    // An empty prefix matches any text, so silence needs its own check.
    if (*c.says == 0) {
      EXPECT_EQ(err, "");
    }
    if (result == 0) {
      EXPECT_TRUE(a.states.empty());
      EXPECT_TRUE(a.forcible.empty());
    } else {
      EXPECT_EQ(a.states.size(), 4u);
    }
  }
}

// A TDS file of n states without markers or vocal states whose transition
// section is `sections` (state, count, words ..., without the closing -1).
bytes tds_file(uint32_t n, const bytes& sections, uint32_t initial = 0) {
  bytes file;
  put_text(file, "QXLRealX DES file version 1.0\x1AZ8^0L;1");
  put32(file, 0xFF00AA55);
  // The type and length words are both 0, since the reader does not depend on the length. An
  // initial word of 0xFFFFFFFF makes the content control data.
  for (uint32_t v : {0u, 0u, n, initial, 0xFFFFFFFFu}) put32(file, v);
  file.insert(file.end(), sections.begin(), sections.end());
  // The first -1 closes the transition sections, the second the empty vocal list, and the last
  // four words are the closing block.
  for (uint32_t v : {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 8u, 0u, 0u}) put32(file, v);
  return file;
}

// Appends one source state with its transition words. The count is cut to 16 bits, so a single
// section can hold at most 65535 words; longer lists need several sections.
void put_section(bytes& b, uint32_t state, std::initializer_list<uint32_t> words) {
  put32(b, state);
  put16(b, static_cast<uint16_t>(words.size()));
  for (uint32_t w : words) put32(b, w);
}

// An automaton's lists are sorted and free of duplicates whatever order a
// file stored them in; control data keep their stored order (the forced
// events follow the disabled ones), duplicates dropped.
TEST(IoDesff, UnsortedListsAreSortedExceptInControlData) {
  const uint32_t e1t1 = (1u << 22) | 1, e0t1 = 1, e3t0 = 3u << 22;
  bytes sections;
  put_section(sections, 0, {e1t1, e0t1, e1t1});
  put_section(sections, 0, {e3t0, e0t1});  // a second section of the same state
  put_section(sections, 1, {e3t0, e1t1});
  temp_dir dir;
  write_bytes(dir.file("S.TDS"), tds_file(2, sections));
  tds a;
  int32_t code = 0;
  ASSERT_EQ(read_tds(a, code, dir.file("S")), 1);
  // The two sections of state 0 are joined before sorting: five stored words become three, because
  // label 1 and label 0 to state 1 each occur twice. The order is by label, then target.
  EXPECT_EQ(a.states[0].trans, (std::vector<des_tran>{{1, 0}, {1, 1}, {0, 3}}));
  EXPECT_EQ(a.states[1].trans, (std::vector<des_tran>{{1, 1}, {0, 3}}));

  write_bytes(dir.file("S.DAT"), tds_file(2, sections, 0xFFFFFFFFu));
  code = -1;
  ASSERT_EQ(read_tds(a, code, dir.file("S")), 1);
  EXPECT_EQ(code, -1);
  // The same bytes under code -1 keep the order of first appearance: labels 1, 0, 3. Sorting here
  // would mix forced events with disabled ones, which are told apart by position only.
  EXPECT_EQ(a.states[0].trans, (std::vector<des_tran>{{1, 1}, {1, 0}, {0, 3}}));
  EXPECT_EQ(a.states[1].trans, (std::vector<des_tran>{{0, 3}, {1, 1}}));

  // many descending sections of one state: refused, and quickly
  sections.clear();
  // One more section than the limit, each with one word, so no single count is too large and only
  // the running total of the state can be. The targets fall from 70000 to 4465 without repeats, so
  // dropping duplicates does not lower the total.
  for (uint32_t k = 0; k <= static_cast<uint32_t>(max_state_trans); ++k)
    put_section(sections, 0, {(1u << 22) | (70000 - k)});
  write_bytes(dir.file("S.TDS"), tds_file(1, sections));
  code = 0;
  int result;
  std::string err = captured_read_tds(a, code, dir.file("S"), result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(err, "TDS file reading: transition count 65536 out of range (abort)");
}

// read_tds keeps odd targets and labels, so this test must catch them before an operation uses a
// target as an index. With 4 states, target 4 is one too high, -1 is negative, and label 1000 is
// just past the 999 that full_tds() uses soundly.
TEST(IoDesff, KeptDamageIsFoundBySoundnessTest) {
  tds a = full_tds();
  EXPECT_TRUE(operand_is_sound(a.states));
  a.states[2].trans = {{4, 0}};
  EXPECT_FALSE(operand_is_sound(a.states));
  a.states[2].trans = {{-1, 0}};
  EXPECT_FALSE(operand_is_sound(a.states));
  a.states[2].trans = {{1, 1000}};
  EXPECT_FALSE(operand_is_sound(a.states));
}

TEST(IoDesff, EveryCutOfAFileIsSafe) {
  temp_dir dir;
  ASSERT_GT(write_tds(full_tds(), 0, dir.file("F")), 0);
  const bytes good = read_bytes(dir.file("F.TDS"));
  ads adsa;
  adsa.states.resize(2);
  adsa.states[0].trans = {{1, 3}};
  adsa.bounds = {{3, 1, 2, 1}};
  ASSERT_GT(write_ads(adsa, 0, dir.file("F")), 0);
  const bytes good_ads = read_bytes(dir.file("F.ADS"));
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    write_bytes(dir.file("C.TDS"), bytes(good.begin(), good.begin() + cut));
    tds a;
    int32_t code = 0;
    int result;
    std::string err = captured_read_tds(a, code, dir.file("C"), result);
    // Up to this offset the states are incomplete and the read must fail with a message. Beyond it
    // only side blocks are cut, and either outcome is accepted as long as the result is empty or
    // has all its states.
    if (cut < forcible_at) {  // the main block is incomplete
      EXPECT_EQ(result, 0) << cut;
      EXPECT_NE(err, "") << cut;
    }
    if (result == 0) {
      EXPECT_TRUE(a.states.empty()) << cut;
    } else {
      EXPECT_EQ(a.states.size(), 4u) << cut;
    }
  }
  for (std::size_t cut = 0; cut < good_ads.size(); ++cut) {
    write_bytes(dir.file("C.ADS"), bytes(good_ads.begin(), good_ads.begin() + cut));
    ads a;
    int32_t code = 0;
    ::testing::internal::CaptureStderr();
    int result = read_ads(a, code, dir.file("C"));
    ::testing::internal::GetCapturedStderr();
    if (result == 0) {
      EXPECT_TRUE(a.states.empty() && a.bounds.empty()) << cut;
    } else {
      EXPECT_EQ(a.states.size(), 2u) << cut;
    }
  }
}

// No transition can name a state past 2^21 - 1: a larger count is refused
// at once, whatever memory the machine has.
TEST(IoDesff, StateCountBeyondWhatTransitionsCanNameIsRefused) {
  temp_dir dir;
  ASSERT_GT(write_tds(small_tds(), 0, dir.file("H")), 0);
  bytes file = read_bytes(dir.file("H.TDS"));
  // 0x200001 is 2^21 + 1, the smallest count that must be refused. The count sits at the same
  // offset as in full_tds(), because nothing of variable length comes before it.
  for (uint32_t count : {0x7FFFFFFFu, 0x200001u}) {
    poke32(file, n_at, count);
    write_bytes(dir.file("H.TDS"), file);
    tds a;
    int32_t code = 0;
    int result;
    std::string err = captured_read_tds(a, code, dir.file("H"), result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(err, "TDS file reading: state count " + std::to_string(count) +
                       " out of range (abort)");
    EXPECT_TRUE(a.states.empty());
  }
}

// The limit's boundary, the same on both sides: 2^21 states are written and
// read back, 2^21 + 1 are refused by the writer, so that no file the reader
// refuses can be written.
TEST(IoDesff, LargestStateCountIsWrittenAndReadOneMoreIsRefused) {
  temp_dir dir;
  tds largest;
  largest.states.resize(static_cast<std::size_t>(max_file_states));
  // The highest state number is used as a target, a source and a marker, so an error of one in any
  // of these limits shows up.
  largest.states[0].trans = {{max_tran_state, 1}};
  largest.states[max_tran_state].trans = {{0, 2}};
  largest.states[max_tran_state].status = marked_flag;
  ASSERT_GT(write_tds(largest, 0, dir.file("L")), 0);
  tds back;
  int32_t code = 0;
  int result;
  EXPECT_EQ(captured_read_tds(back, code, dir.file("L"), result), "");
  ASSERT_EQ(result, 1);
  ASSERT_EQ(back.states.size(), static_cast<std::size_t>(max_file_states));
  EXPECT_EQ(back.states[0].trans, largest.states[0].trans);
  EXPECT_TRUE(is_marked(back.states[max_tran_state]));

  largest.states.emplace_back();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(write_tds(largest, 0, dir.file("M")), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "TDS file writing: state count 2097153 out of range (abort)");
  ads as_ads;
  // Swapping hands over more than two million states without copying them, and leaves largest
  // empty.
  as_ads.states.swap(largest.states);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(write_ads(as_ads, 0, dir.file("M")), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
  // Neither refused write may leave M.TDS, M.ADS or a temporary file behind.
  EXPECT_EQ(dir_names(dir.path), std::vector<std::string>{"L.TDS"});
}

TEST(IoDesff, FailedWriteLeavesOldFile) {
  temp_dir dir;
  ASSERT_EQ(write_tds(small_tds(), 0, dir.file("K")), 99);
  const bytes old = read_bytes(dir.file("K.TDS"));

  // a write that runs into the file-size limit
  tds big;
  big.states.resize(100);
  // Each state takes 14 bytes (4 for the number, 2 for the count, two words of 4), so the 100
  // states need 1400 bytes, far above the limit of 200 set below.
  for (int k = 0; k < 100; ++k) big.states[k].trans = {{k, 1}, {0, 2}};
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Only the soft limit is lowered. An unprivileged process cannot raise its hard limit again.
  small.rlim_cur = 200;
  // By default SIGXFSZ ends the process. With it ignored, the write fails with an error that
  // write_tds can report.
  sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ::testing::internal::CaptureStderr();
  long size = write_tds(big, 0, dir.file("K"));
  std::string err = ::testing::internal::GetCapturedStderr();
  // The limit holds for every file the process writes, so it is lifted before the expectations
  // run, and the signal handler goes back with it.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, handler);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(err.substr(0, 46), "io_desff: 3: a writing error has occurred, onl");
  EXPECT_EQ(read_bytes(dir.file("K.TDS")), old);

  // a target the transition word cannot hold
  big.states[5].trans = {{max_tran_state + 1, 1}};
  ::testing::internal::CaptureStderr();
  // The size limit is lifted by now, so the target 2^21 alone must make the write fail.
  EXPECT_EQ(write_tds(big, 0, dir.file("K")), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(read_bytes(dir.file("K.TDS")), old);
  EXPECT_EQ(dir_names(dir.path), std::vector<std::string>{"K.TDS"});

  // a directory that does not exist
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(write_ads(ads{}, 0, dir.file("NO/K")), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Could not create file: " + dir.file("NO/K.ADS") + "\n");
}

}  // namespace
