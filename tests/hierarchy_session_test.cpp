// Whole sessions through the vork binary, headless: Convert, Allevents and
// Supnorm on the sample machines and buffer, with the tick refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/io_desff.h"
#include "tests/session_util.h"

namespace fs = std::filesystem;

TEST(HierarchySessionTest, ConvertAlleventsAndSupnorm) {
  temp_dir dir;
  std::string user = user_with_samples(dir, {"MACH1.ATS", "MACH2.ATS", "BUF1.ATS"});
  session run = run_session(dir.path,
                            " tfd2\r\r"
                            "3mach1\rmach2\rplant\r\r"           // Sync
                            "p1plant\rmerged\r21\r11\r-1\r\r"    // Convert: two starts made one
                            "p1mach1\rticked\r11\r0\r-1\r\r"     // Convert: a start made a tick
                            "h4plant\rall\r\r"                   // Allevents
                            "r1buf1\rplant\rsn\r12\r-1\r\r"      // Supnorm
                            "r1buf1\rticked\rsn2\r-1\r\r"        // Supnorm refuses the tick
                            "xx");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string log = read_text(user + "/MAKEIT.TXT");
  EXPECT_EQ(log.substr(log.find("MERGED")),
            "MERGED = Convert(PLANT,[[21,11]])  (5,10)\n\n"
            "TICKED = Convert(MACH1,[[11,0]])  (2,2)\n\n"
            "ALL = Allevents(PLANT)  (1,4)\n\n"
            "SN = Supnorm(BUF1,PLANT,[12])  (1,0)\n\n");
  EXPECT_NE(run.out.find("There are either TICKs in your TDS (operation not defined)"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(user + "/SN2.TDS"));
  tds merged;
  int32_t code = 0;
  ASSERT_EQ(read_tds(merged, code, user + "/MERGED"), 1);
  // The two starts from the idle pair merge into one move to a subset.
  EXPECT_EQ(describe(merged.states),
            "0*:11>1 | 1:11>2 12>0 22>0 | 2:12>3 22>4 | 3:11>2 22>0 | 4:11>2 12>0 | ");
  // With finish_1 unobserved, a part may seem to leave the buffer before it
  // came: every marked string that moves a part is cut, the idle start stays.
  tds sn;
  ASSERT_EQ(read_tds(sn, code, user + "/SN"), 1);
  EXPECT_EQ(describe(sn.states), "0*:| ");
  for (const std::string& name : dir_names(user))
    EXPECT_EQ(name.find("tmp"), std::string::npos) << name;
}
