// Selfloop, Complement, Mutex and the sanity check through the vork binary,
// headless, on the sample templates filed first.
#include <gtest/gtest.h>

#include <string>

#include "store/io_desff.h"
#include "tests/session_util.h"

namespace {

// One headless session files two samples, runs three operations and three sanity checks, and is
// then judged by its output, its log and the files it wrote. The typed script must follow the
// menus exactly, since a missing or extra answer shifts all later ones.
TEST(LabelOpsSessionTest, TtgMenuOnTheSmallFactory) {
  temp_dir dir;
  const std::string user = user_with_samples(dir, {"MACH1.ATS", "MACH2.ATS"});
  // Sound but for one target; and a file cut short, which the reader refuses.
  ASSERT_GT(write_tds(make_tds(2, {{0, 11, 1}, {1, 12, 2}}), 0, user + "/BAD"), 0);
  // BAD has two states and a transition to state 2. The reader keeps such a target, so the verdict
  // comes from the sanity check, whereas half a file already fails in the reader.
  const bytes whole = read_bytes(user + "/BAD.TDS");
  write_bytes(user + "/CUT.TDS", bytes(whole.begin(), whole.begin() + whole.size() / 2));
  const session run = run_session(dir.path,
                                  " t"
                                  "fd2\r\r"
                                  "1\rmach1\rnm1s\r0\r-1\r\r"         // Selfloop tick
                                  "10mach1\rm1c\rn99\r-1\r-1\r\r"     // Complement, 99 added
                                  "6mach1\rmach2\rmx\r1\r1\r-1\r\r"   // Mutex
                                  "h5mach1\r\r"                       // sanity checks
                                  "h5bad\r\r"
                                  "h5cut\r"                           // no verdict, no prompt
                                  "xx");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err, "");
  EXPECT_NE(run.out.find("MACH1 is OK."), std::string::npos);
  EXPECT_NE(run.out.find("BAD is insane."), std::string::npos);
  EXPECT_EQ(run.out.find("CUT is"), std::string::npos);
  const std::string log = read_text(user + "/MAKEIT.TXT");
  // The counts are states and transitions. MACH1 has 2 and 2, and a tick loop at both states makes
  // (2,4). The complement has 3 states with 3 labels each, hence 9. Mutex drops one of the 4 state
  // pairs.
  EXPECT_NE(log.find("M1S = Selfloop(MACH1,[0])  (2,4)\n\n"
                     "M1C = Complement(MACH1,[99])  (3,9)\n\n"
                     "MX = Mutex(MACH1,MACH2,[[1,1]])  (3,4)\n\n"),
            std::string::npos);
  // The last 40 characters are the Mutex entry, so the sanity checks add nothing to the log.
  EXPECT_EQ(log.substr(log.size() - 40), "MX = Mutex(MACH1,MACH2,[[1,1]])  (3,4)\n\n");
  tds result;
  int32_t code = 0;
  ASSERT_EQ(read_tds(result, code, user + "/M1C"), 1);
  // State 2 is the added sink: missing labels and the new 99 lead there, and marking is reversed.
  EXPECT_EQ(describe(result.states), "0:11>1 12>2 99>2 | 1*:11>2 12>0 99>2 | 2*:11>2 12>2 99>2 | ");
  ASSERT_EQ(read_tds(result, code, user + "/MX"), 1);
  EXPECT_EQ(describe(result.states), "0*:11>1 21>2 | 1:12>0 | 2:22>0 | ");
}

TEST(LabelOpsSessionTest, AtgMenuOnTheTimedMachines) {
  temp_dir dir;
  const std::string user = user_with_samples(dir, {"TMACH1.AAS", "TMACH2.AAS"});
  // The script never types 1000, so the upper bound in the log is supplied by the program.
  const session run = run_session(dir.path,
                                  " a"
                                  "fd2\r\r"
                                  "1tmach1\rnt1s\r13\r-1\r2\r13\r-1\r"  // no return prompt
                                  "6tmach1\rt1c\ry\r"
                                  "5tmach1\rtmach2\rtmx\r1\r1\r-1\r\r"
                                  "xx");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string log = read_text(user + "/MAKEIT.TXT");
  EXPECT_NE(log.find("T1S = ASelfloop(TMACH1,[13],[new time bounds [13,2,1000]],[new forcible 13\n"
                     "      ])  (2,4)\n\n"
                     "T1C = AComplement(TMACH1,)  (3,6)\n\n"
                     "TMX = AMutex(TMACH1,TMACH2,[[1,1]])  (3,4)\n\n"),
            std::string::npos)
      << log;
  ads result;
  int32_t code = 0;
  ASSERT_EQ(read_ads(result, code, user + "/T1S"), 1);
  // Event 13 is the third bound and comes last.
  ASSERT_EQ(result.bounds.size(), 3u);
  EXPECT_EQ(result.bounds[2].event, 13);
  EXPECT_EQ(result.bounds[2].lower, 2);
  EXPECT_NE(result.bounds[2].forcible, 0);
}

}  // namespace
