// Whole sessions through the vork binary, headless, as a new user types them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/io_desff.h"
#include "tests/session_util.h"

namespace fs = std::filesystem;


// The first session of the introduction: file the samples, synchronize the
// machines, compute the supervisor, then redo the product over its old name.
TEST(SessionTest, FirstSessionOfTheIntroduction) {
  temp_dir dir;
  std::string user = user_with_samples(dir, {"MACH1.ATS", "MACH2.ATS", "BUF1.ATS"});
  session run = run_session(dir.path,
                            " tfd2\r\r"                            // file every template
                            "3mach1\rmach2\rplant\r\r"             // Sync
                            "5plant\rbuf1\rsuper\r\r"              // Supcon
                            "3mach1\rmach2\rplant\rnplant\r\r\r"   // no, then overwrite
                            "xx");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Number of successful filings is: 3"), std::string::npos);
  EXPECT_EQ(occurrences(run.out, "Events blocked in PLANT: None."), 2);
  EXPECT_NE(run.out.find("Filename PLANT already exists.  OK to overwrite?  (*y/n)  n"),
            std::string::npos);
  std::string sync_record = "PLANT = Sync(MACH1,MACH2)  (4,8)  Blocked_events = None  \n\n";
  EXPECT_EQ(read_text(user + "/MAKEIT.TXT"),
            "BUF1 = Create(BUF1,[mark 0],[tran [0,11,0],[0,12,1],[0,22,0],[1,11,1],[1,2\n"
            "       1,0],[1,22,1]])  (2,6)\n\n"
            "MACH1 = Create(MACH1,[mark 0],[tran [0,11,1],[1,12,0]])  (2,2)\n\n"
            "MACH2 = Create(MACH2,[mark 0],[tran [0,21,1],[1,22,0]])  (2,2)\n\n" +
                sync_record + "SUPER = Supcon(PLANT,BUF1)  (6,8)\n\n" + sync_record);
  tds super;
  int32_t code = 0;
  ASSERT_EQ(read_tds(super, code, user + "/SUPER"), 1);
  EXPECT_EQ(super.states.size(), 6u);
  // Every screen is followed by a form-feed line, and none is taller than 25 rows.
  EXPECT_EQ(run.out.substr(run.out.size() - 3), "\n\f\n");
  std::size_t start = 0;
  for (std::size_t end = run.out.find("\f\n"); end != std::string::npos;
       start = end + 2, end = run.out.find("\f\n", start))
    EXPECT_LE(occurrences(run.out.substr(start, end - start), "\n"), 25);
}

// Create by hand with typing mistakes, then two creations given up midway.
TEST(SessionTest, CreateByHandWithMistakesAndEsc) {
  temp_dir dir;
  std::string user = dir.file("USER");
  fs::create_directory(user);
  session run = run_session(dir.path,
                            " t01\r"
                            "x/y\rtank 1\r"                     // "/" asks again
                            "99999999\r\b\b\b\b\b\b\b3\r"       // too many states, erased
                            "5\r\b0\r-1\r"                      // marker 5 refused
                            "0\r1\r1\r1\r2\r2\r2\r0\r0\r0\r1\r1\r-1\r"  // last one twice
                            "3\r\b1\r-1\r"                      // forcible 3 not listed
                            "\r\r"                              // no check; filed
                            "01\rtank 1\r\x1b"                  // Esc at overwrite question
                            "01\rtank 2\r2\r*\r0\r\x1b"         // Esc at an event label
                            "xx");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("TANK 1 has been filed as " + user + "/TANK 1.TDS"), std::string::npos);
  EXPECT_EQ(read_text(user + "/MAKEIT.TXT"),
            "TANK 1 = Create(TANK 1,[mark 0],[tran [0,1,1],[1,2,2],[2,0,0]],[forcible 1\n"
            "         ])  (3,3)\n\n");
  tds tank;
  int32_t code = 0;
  ASSERT_EQ(read_tds(tank, code, user + "/TANK 1"), 1);
  ASSERT_EQ(tank.states.size(), 3u);
  EXPECT_EQ(tank.states[0].trans.size(), 1u);  // the duplicate was dropped
  EXPECT_EQ(tank.forcible, event_list{1});
  EXPECT_EQ(dir_names(user), (std::vector<std::string>{"MAKEIT.TXT", "TANK 1.TDS"}));
}

// Two activity graphs composed: bounds of a shared label are intersected, and
// an empty intersection is refused with no file and no record.
TEST(SessionTest, ComposeActivityGraphs) {
  temp_dir dir;
  std::string user = dir.file("USER");
  fs::create_directory(user);
  // A machine: 0 -1-> 1 -2-> 0, 1 forcible, bounds of 2 given per graph.
  auto machine = [](const std::string& name, const std::string& bounds_of_2) {
    return "01\r" + name + "\r2\r0\r-1\r0\r1\r1\r1\r2\r0\r-1\r2\r" + bounds_of_2 +
           "1\r-1\r\r\r";
  };
  session run = run_session(dir.path, " a" + machine("m1", "\r5\r") + machine("m4", "6\r9\r") +
                                          machine("m5", "3\r\r") +
                                          "4m1\rm4\rm14\r\r"   // 2: [0,5] and [6,9]
                                          "4m1\rm5\rm15\r\r"   // 2: [0,5] and [3,inf]
                                          "xx");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Condition l < u violated ! Undefined ! Aborted !"), std::string::npos);
  EXPECT_FALSE(fs::exists(user + "/M14.ADS"));
  std::string makeit = read_text(user + "/MAKEIT.TXT");
  EXPECT_NE(makeit.find("M1 = ACreate(M1,[mark 0],[time bounds [1,2,1000],[2,0,5]],[forcible"),
            std::string::npos);
  EXPECT_EQ(makeit.find("M14"), std::string::npos);
  EXPECT_TRUE(makeit.ends_with("\n\nM15 = Comp(M1,M5)  (2,2)\n\n"));
  ads composed;
  int32_t code = 0;
  ASSERT_EQ(read_ads(composed, code, user + "/M15"), 1);
  ASSERT_EQ(composed.bounds.size(), 2u);
  EXPECT_EQ(composed.bounds[0].lower, 2);
  EXPECT_EQ(composed.bounds[0].upper, 1000);
  EXPECT_NE(composed.bounds[0].forcible, 0);
  EXPECT_EQ(composed.bounds[1].lower, 3);
  EXPECT_EQ(composed.bounds[1].upper, 5);
}

// Operands that are not sound TDS files end their procedure and nothing
// else: the files stay as they were and the next procedure works.
TEST(SessionTest, DamagedOperandsLeaveTheSessionWhole) {
  temp_dir dir;
  std::string user = user_with_samples(dir, {"MACH1.ATS"});
  session filing = run_session(dir.path, " tfd2\r\rxx");
  ASSERT_EQ(filing.status, 0);
  fs::remove(user + "/MAKEIT.TXT");
  std::vector<unsigned char> good = read_bytes(user + "/MACH1.TDS");
  ASSERT_EQ(good.size(), 109u);
  write_bytes(user + "/EMPTY.TDS", {});
  write_bytes(user + "/CUT.TDS", std::vector<unsigned char>(good.begin(), good.begin() + 60));
  std::vector<unsigned char> huge = good;  // state count 2^31 - 1, no room for it
  huge[49] = 0xff, huge[50] = 0xff, huge[51] = 0xff, huge[52] = 0x7f;
  write_bytes(user + "/HUGE.TDS", huge);
  fs::create_directory(user + "/DIRX.TDS");

  session run = run_session(dir.path,
                            " t"
                            "2empty\rn"          // unreadable: back to the menu
                            "2cut\rn"
                            "2dirx\ra/b\r\x1b"   // neither is a file there
                            "2huge\rn\r"         // refused count, said on the menu
                            "2mach1\r\rm1t\r\r"  // and a sound Trim still works
                            "xx");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err, "");
  EXPECT_NE(run.out.find("Filename DIRX not in directory!"), std::string::npos);
  EXPECT_NE(run.out.find("Filename A/B not in directory!"), std::string::npos);
  EXPECT_EQ(occurrences(run.out, "Problem too large -- out of memory!"), 0);
  EXPECT_NE(run.out.find("TDS file reading: state count 2147483647 out of range (abort)"),
            std::string::npos);
  EXPECT_EQ(read_text(user + "/MAKEIT.TXT"), "M1T = Trim(MACH1)  (2,2)\n\n");
  EXPECT_EQ(fs::file_size(user + "/EMPTY.TDS"), 0u);
  EXPECT_EQ(read_bytes(user + "/CUT.TDS").size(), 60u);
  EXPECT_EQ(read_bytes(user + "/HUGE.TDS"), huge);
  EXPECT_TRUE(fs::is_directory(user + "/DIRX.TDS"));
  EXPECT_EQ(dir_names(user), (std::vector<std::string>{"CUT.TDS", "DIRX.TDS", "EMPTY.TDS",
                                                       "HUGE.TDS", "M1T.TDS", "MACH1.ATS",
                                                       "MACH1.TDS", "MAKEIT.TXT"}));
}

// A vork.ini naming a directory that is gone falls back to USER, which is not
// there either; nothing can be filed until the user resets to a real one.
TEST(SessionTest, MissingUserDirectoryThenReset) {
  temp_dir dir;
  std::string work = dir.file("Work Dir");
  fs::create_directory(work);
  write_text(dir.file("vork.ini"), dir.path + "/gone\nCLOCK 1\n");
  session run = run_session(dir.path,
                            " tu\x1b"                     // listing of nothing
                            "02\rtpl\r\r"                 // template cannot be made
                            "x"
                            "rny" + work + "\r"           // reset to Work Dir
                            "t02\rtpl\r\r"                // now it can
                            "xx");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Number files: DIRECTORY NOT SET!"), std::string::npos);
  EXPECT_EQ(run.err, "Could not create file: " + dir.path + "/USER/TPL.ATS\n");
  EXPECT_EQ(occurrences(run.out, "Now exit to OS, use your ASCII editor to complete the file"), 1);
  EXPECT_NE(run.out.find("User directory: " + work), std::string::npos);
  EXPECT_EQ(read_text(dir.file("vork.ini")), work + "\nCLOCK 1\n");
  EXPECT_TRUE(fs::is_regular_file(work + "/TPL.ATS"));
  EXPECT_FALSE(fs::exists(dir.file("USER")));
}

// The untimed factory through every checking and reducing procedure, as a
// user types it: Minstate, BFS-recode and Isomorph of the supervisor,
// Nonconflict of plant and buffer, Project, Supreduce and Localize.
TEST(SessionTest, SupervisorMinimizedComparedProjectedAndReduced) {
  temp_dir dir;
  std::string user = user_with_samples(dir, {"MACH1.ATS", "MACH2.ATS", "BUF1.ATS"});
  session run = run_session(dir.path,
                            " tfd2\r\r"
                            "3mach1\rmach2\rplant\r\r"
                            "5plant\rbuf1\rsuper\r\r"
                            "9super\rysmin\r\r"                        // Minstate, new name
                            "bsuper\rsrec\r\r"                         // BFS-recode
                            "isuper\rsrec\r\r"                         // Isomorph
                            "nplant\rbuf1\r\r"                         // Nonconflict
                            "p0plant\rproj\ry12\r22\r-1\r\r"           // Project, null list
                            "8plant\rsuper\rsred\r\r"                  // Supreduce
                            "11plant\rsuper\rloc\rtloc\r11\r-1\r\r"    // Localize
                            "xx");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const std::string log = read_text(user + "/MAKEIT.TXT");
  const std::string tail = log.substr(log.find("SUPER = Supcon"));
  EXPECT_EQ(tail,
            "SUPER = Supcon(PLANT,BUF1)  (6,8)\n\n"
            "SMIN = Minstate(SUPER)  (6,8)\n\n"
            "SREC = Recode(SUPER)  (6,8)\n\n"
            "true = Isomorph(SREC,SUPER;identity)\n\n"
            "true = Nonconflict(PLANT,BUF1)\n\n"
            "PROJ = Project(PLANT,Null[12,22])  (1,2)\n\n"
            "SRED = Supreduce(PLANT,SUPER)  (2,5;slb=2)\n\n"
            "LOC = Localize(PLANT,SUPER,[11])  (2,5)\n\n"
            "TLOC = Localize(PLANT,SUPER, [Tick])  (1,4)\n\n");
  EXPECT_NE(run.out.find("SUPER and SREC are isomorphic, under state correspondence"),
            std::string::npos);
  EXPECT_NE(run.out.find("PLANT and BUF1 are NONCONFLICTING"), std::string::npos);
  EXPECT_NE(run.out.find("Simplified supervisor SRED has 2 states; compression ratio = 3.000000"),
            std::string::npos);
  EXPECT_NE(run.out.find("LOC.TDS is generated."), std::string::npos);
  for (const char* name : {"SMIN.TDS", "SREC.TDS", "PROJ.TDS", "SRED.TDS", "LOC.TDS", "TLOC.TDS"})
    EXPECT_TRUE(fs::exists(user + "/" + name)) << name;
  for (const std::string& name : dir_names(user))
    EXPECT_EQ(name.find("tmp"), std::string::npos) << name;  // no temporary left behind
}
