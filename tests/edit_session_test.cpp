// Edit through the vork binary: both editors on filed templates, and the
// growth of the edited automaton beyond the memory the process may have.
#include <gtest/gtest.h>

#include "tests/session_util.h"

namespace {

TEST(EditSessionTest, BothEditorsOnFiledTemplates) {
  temp_dir dir;
  const std::string user = user_with_samples(dir, {"BUF1.ATS", "TMACH1.AAS"});
  const session run = run_session(dir.path,
                                  " t"
                                  "fd2\r\r"                  // file BUF1
                                  "ebuf1\r\rbuf2\r"          // Edit into BUF2
                                  "n1\r-1\r-1\r"             // mark 1 as well
                                  "\r\r\r\r"                 // transitions, forcible, vocal, states
                                  "y\r"                      // nondeterminism checked
                                  "\r\r"                     // no reach; EDITING COMPLETE
                                  "a"
                                  "fd2\r\r"                  // file TMACH1
                                  "etmach1\rn"               // Edit in place
                                  "\r\r"                     // markers, transitions
                                  "n-1\r11\r-1\r"            // 11 no longer forcible
                                  "n12\r\r4\r-1\r"           // 12 in [0, 4]
                                  "\r\r\r"                   // no deletion, no reach; complete
                                  "xx");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("BUF2 is OK."), std::string::npos);
  EXPECT_NE(run.out.find("EDITING COMPLETE"), std::string::npos);
  const std::string log = read_text(user + "/MAKEIT.TXT");
  EXPECT_NE(log.find("BUF2 = Edit(BUF1,[mark +[1]])  (2,6)\n\n"), std::string::npos) << log;
  EXPECT_NE(log.find("TMACH1 = AEdit(TMACH1,[forcible -[11]],[changed time bounds [ 12 [   0,   \n"
                     "         4]]])  (2,2)\n\n"),
            std::string::npos)
      << log;
  tds buf2;
  int32_t code = 0;
  ASSERT_EQ(read_tds(buf2, code, user + "/BUF2"), 1);
  EXPECT_EQ(describe(buf2.states), "0*:11>0 12>1 22>0 | 1*:11>1 21>0 22>1 | ");
  ads tmach1;
  ASSERT_EQ(read_ads(tmach1, code, user + "/TMACH1"), 1);
  ASSERT_EQ(tmach1.bounds.size(), 2u);
  EXPECT_EQ(tmach1.bounds[0].forcible, 0);
  EXPECT_EQ(tmach1.bounds[1].lower, 0);
  EXPECT_EQ(tmach1.bounds[1].upper, 4);
}

TEST(EditSessionTest, GrowthBeyondMemoryIsReportedAndTheSessionGoesOn) {
  if (address_sanitizer) GTEST_SKIP() << "no address-space limit leaves the sanitizer room";
  temp_dir dir;
  const std::string user = user_with_samples(dir, {"BUF1.ATS"});
  run_session(dir.path, " tfd2\r\rxx");
  const std::vector<unsigned char> before = read_bytes(user + "/BUF1.TDS");
  std::filesystem::remove(user + "/MAKEIT.TXT");
  // Two million states do not fit in the address space the session is given.
  const session run = run_session(dir.path, " tebuf1\rnn2000000\r\rxx", "", "ulimit -v 90000");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Problem too large -- out of memory!"), std::string::npos) << run.out;
  EXPECT_EQ(read_bytes(user + "/BUF1.TDS"), before);
  EXPECT_FALSE(std::filesystem::exists(user + "/MAKEIT.TXT"));
}

}  // namespace
