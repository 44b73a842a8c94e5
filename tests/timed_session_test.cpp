// The timed small factory end to end through the vork binary, headless:
// templates filed, Comp, Timed graph, Sync with the buffer, Supcon, Condat,
// then Show of the timed graph, the supervisor and its control data.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/io_desff.h"
#include "tests/session_util.h"



TEST(TimedSessionTest, TimedSmallFactoryFromTheSamples) {
  temp_dir dir;
  const std::string user = user_with_samples(dir, {"TMACH1.AAS", "TMACH2.AAS", "TBUF1.ATS"});
  const session run = run_session(dir.path,
                               timed_plant_keys +
                               "3tplant\rtbuf1\rtspec\r\r"      // Sync with the buffer
                               "5tplant\rtspec\rtsuper\r\r"     // Supcon
                               "7tplant\rtsuper\rtsuper\r\r"    // Condat
                               "setplant\r\x1b"                 // Show the timed graph
                               "setsuper\rT\x1b"                // the supervisor, its transitions
                               "satsuper\r\r"                   // its control data
                               "xx");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string log = read_text(user + "/MAKEIT.TXT");
  const std::string tail =
      "TPLANT = Comp(TMACH1,TMACH2)  (4,8)\n\n"
      "TPLANT = Timed_Graph(TPLANT)  (30,53)\n\n"
      "TBUF1 = Create(TBUF1,[mark 0],[tran [0,0,0],[0,11,0],[0,12,1],[0,22,0],[1,\n"
      "        0,1],[1,11,1],[1,21,0],[1,22,1]],[forcible 11,21])  (2,8)\n\n"
      "TSPEC = Sync(TPLANT,TBUF1)  (49,78)  Blocked_events = None  \n\n"
      "TSUPER = Supcon(TPLANT,TSPEC)  (33,54)\n\n"
      "TSUPER = Condat(TPLANT,TSUPER)  Controllable.\n\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);

  tds plant, super, control;
  int32_t code = 0;
  ASSERT_EQ(read_tds(plant, code, user + "/TPLANT"), 1);
  EXPECT_EQ(plant.states.size(), 30u);
  EXPECT_TRUE(plant.states[29].has_origin && plant.states[29].has_timers);
  EXPECT_EQ(plant.forcible, (event_list{11, 21}));
  ASSERT_EQ(read_tds(super, code, user + "/TSUPER"), 1);
  EXPECT_EQ(super.states.size(), 33u);
  EXPECT_TRUE(super.states[0].has_timers);  // carried over from the timed graph
  code = -1;
  ASSERT_EQ(read_tds(control, code, user + "/TSUPER"), 1);
  EXPECT_EQ(code, -1);
  ASSERT_EQ(control.states.size(), 33u);
  // In state 8 the supervisor disables tick and forces 21.
  EXPECT_EQ(control.states[8].trans, (std::vector<des_tran>{{0, 0}, {0, 21}}));

  EXPECT_NE(run.out.find("TPLANT    # states: 30    state set: 0 ... 29    initial state: 0"),
            std::string::npos);
  EXPECT_NE(run.out.find("State and timer information, in format"), std::string::npos);
  EXPECT_NE(run.out.find("# transitions: 54"), std::string::npos);
  EXPECT_NE(run.out.find("TSUPER is:  Controllable."), std::string::npos);
  EXPECT_NE(run.out.find("       8:   0   21f"), std::string::npos);
}
