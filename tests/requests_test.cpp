// Every procedure run from a request, without its dialog, leaves the same
// files and the same MAKEIT record as when the user types its keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "cli/cli.h"
#include "shell/config.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "shell/procedures.h"
#include "shell/requests.h"
#include "store/io_desff.h"
#include "tests/session_util.h"
#include "tests/user_dir_fixture.h"

namespace {

namespace fs = std::filesystem;

using directory_state = std::map<std::string, std::string>;

// Fixture for comparing ways of running one operation. SetUp builds a small set of operands
// through the key-driven procedures, and snapshot and restore save and bring back the whole user
// directory, so that each run starts from the same bytes and its outcome can be compared as a
// single map.
class RequestsTest : public user_dir_test {
 protected:
  void SetUp() override {
    user_dir_test::SetUp();
    for (const char* name : {"MACH1.ATS", "MACH2.ATS", "BUF1.ATS", "TMACH1.AAS", "TMACH2.AAS"})
      fs::copy_file(std::string(VORK_SOURCE_DIR) + "/examples/" + name, user_dir + name);
    // The order of these runs matters, since each reads what earlier ones filed: the templates
    // become MACH1, MACH2 and BUF1, Sync makes PLANT from the two machines, and Supcon makes SUPER
    // from PLANT and BUF1.
    run(file_ats_procedure, "2\r\r");
    run(file_aas_procedure, "2\r\r");
    run(sync_procedure, "MACH1\rMACH2\rPLANT\r\r");
    run(supcon_procedure, "PLANT\rBUF1\rSUPER\r\r");
    // The result is also called SUPER but does not replace the supervisor: Condat's result takes
    // the .DAT extension. The DAT page in the Show test needs this file.
    run(condat_procedure, "PLANT\rSUPER\rSUPER\r\r");
    run(comp_procedure, "TMACH1\rTMACH2\rTPLANT\r\r");
    tds plant = read_result("PLANT");
    // OLD.DES is the operand of the "legacy DES" case. A fatal failure here in SetUp makes
    // GoogleTest skip the test body, so no case runs on an incomplete directory.
    ASSERT_GT(write_legacy_des(plant.states, user_dir + "OLD.DES"), 0);
  }

  // Maps each file name to its full contents, so one comparison catches a missing file, an extra
  // file or a changed byte, MAKEIT.TXT included. The map sorts by name, so the order of the
  // directory listing has no effect.
  directory_state snapshot() const {
    directory_state files;
    for (const std::string& name : dir_names(dir)) files[name] = read_text(name);
    return files;
  }
  void restore(const directory_state& files) const {
    // Everything goes before the saved files are written back. Otherwise a result such as R would
    // survive from the run before, and the next run would find its name already taken.
    for (const std::string& name : dir_names(dir)) fs::remove_all(user_dir + name);
    for (const auto& [name, bytes] : files) write_text(name, bytes);
  }
};

// The extension is part of the operand, because one name can stand for several files: SUPER exists
// both as a .TDS and as a .DAT.
name_slot tds_slot(const std::string& name) { return slot_for(name, ".TDS"); }
name_slot ads_slot(const std::string& name) { return slot_for(name, ".ADS"); }

// One operation given twice: as the keys a user types and as a direct request. The two must
// describe the same answers, or the comparison fails for the wrong reason. run_request is a
// std::function because the Create cases capture local objects, which a plain function pointer
// cannot hold.
struct request_case {
  const char* name;
  void (*procedure)();
  const char* keys;
  std::function<void()> run_request;
};

// Each case runs from the same starting directory by keys, then by request, then, if it has
// command words, as a command. The directory left by the keys is the reference for the other two.
TEST_F(RequestsTest, EveryProcedureFromItsRequestAsFromItsKeys) {
  // Must match the keys of the Create case: the triple {0, 11, 1} is typed as 0, 11, 1, and a -1
  // that closes a list in the keys has no counterpart here.
  tds created = make_tds(2, {{0, 11, 1}, {1, 12, 0}});
  created.forcible = {11};
  created.states[0].status |= marked_flag;
  ads created_ads;
  created_ads.states = make_states(2, {{0, 11, 1}, {1, 12, 0}});
  created_ads.states[0].status |= marked_flag;
  // The keys give 1 and 3 as the lower bounds of 11 and 12 and no number for an upper bound, which
  // the request has to spell out as max_time_bound.
  created_ads.bounds = {{11, 1, max_time_bound, 0}, {12, 3, max_time_bound, 0}};
  const request_case cases[] = {
      {"Trim", trim_tds_procedure, "PLANT\ryR\r\r",
       [] { run_request<unary_request>(run_trim_tds, {tds_slot("PLANT"), tds_slot("R")}); }},
      {"ATrim", trim_ads_procedure, "TPLANT\rnR\r",
       [] { run_request<unary_request>(run_trim_ads, {ads_slot("TPLANT"), ads_slot("TPLANT")}); }},
      {"Recode", recode_tds_procedure, "SUPER\rR\r\r",
       [] { run_request<unary_request>(run_recode_tds, {tds_slot("SUPER"), tds_slot("R")}); }},
      {"ARecode", recode_ads_procedure, "TPLANT\rR\r\r",
       [] { run_request<unary_request>(run_recode_ads, {ads_slot("TPLANT"), ads_slot("R")}); }},
      {"Minstate", minstate_procedure, "SUPER\ryR\r\r",
       [] { run_request<unary_request>(run_minstate, {tds_slot("SUPER"), tds_slot("R")}); }},
      {"Timed_Graph", timed_graph_procedure, "TPLANT\ryR\rn\r",
       [] {
         // Note the sense of the flag: false here matches the answer n in the keys and --mark-all
         // on the command line.
         run_request<timed_graph_request>(run_timed_graph,
                                          {ads_slot("TPLANT"), tds_slot("R"), false});
       }},
      {"Sync", sync_procedure, "MACH1\rBUF1\rR\r\r",
       [] {
         run_request<binary_request>(run_sync,
                                     {tds_slot("MACH1"), tds_slot("BUF1"), tds_slot("R")});
       }},
      {"Meet", meet_procedure, "PLANT\rBUF1\rR\r\r",
       [] {
         run_request<binary_request>(run_meet,
                                     {tds_slot("PLANT"), tds_slot("BUF1"), tds_slot("R")});
       }},
      {"Comp", comp_procedure, "TMACH2\rTMACH1\rR\r\r",
       [] {
         run_request<binary_request>(run_comp,
                                     {ads_slot("TMACH2"), ads_slot("TMACH1"), ads_slot("R")});
       }},
      {"Supcon", supcon_procedure, "PLANT\rBUF1\rR\r\r",
       [] {
         run_request<binary_request>(run_supcon,
                                     {tds_slot("PLANT"), tds_slot("BUF1"), tds_slot("R")});
       }},
      {"Condat", condat_procedure, "PLANT\rSUPER\rR\r\r",
       [] {
         // The result slot is a .DAT here, while the operands stay .TDS.
         run_request<binary_request>(
             run_condat, {tds_slot("PLANT"), tds_slot("SUPER"), slot_for("R", ".DAT")});
       }},
      {"Supreduce", supreduce_procedure, "PLANT\rSUPER\rR\r\r",
       [] {
         run_request<binary_request>(run_supreduce,
                                     {tds_slot("PLANT"), tds_slot("SUPER"), tds_slot("R")});
       }},
      {"Localize", localize_procedure, "PLANT\rSUPER\rR\rT\r11\r-1\r\r",
       [] {
         // Localize has two result slots, R and T. The event list holds only 11; the -1 after it
         // in the keys just ends the typing.
         run_request<localize_request>(
             run_localize, {tds_slot("PLANT"), tds_slot("SUPER"), tds_slot("R"), tds_slot("T"),
                            {11}});
       }},
      {"Isomorph", isomorph_tds_procedure, "SUPER\rPLANT\r\r",
       [] { run_request<verdict_request>(run_isomorph_tds, {tds_slot("SUPER"), tds_slot("PLANT")}); }},
      {"AIsomorph", isomorph_ads_procedure, "TMACH1\rTMACH1\r\r",
       [] {
         // A verdict request has no result slot, so what it leaves to compare is its record in
         // MAKEIT.TXT.
         run_request<verdict_request>(run_isomorph_ads, {ads_slot("TMACH1"), ads_slot("TMACH1")});
       }},
      {"Nonconflict", nonconflict_procedure, "PLANT\rBUF1\r\r",
       [] { run_request<verdict_request>(run_nonconflict, {tds_slot("PLANT"), tds_slot("BUF1")}); }},
      {"Project", project_procedure, "PLANT\rR\rn11\r21\r-1\r\r",
       [] {
         // true means that 11 and 21 form an image list, as --image does in the command. The keys
         // choose it with n; answering y makes the typed events a null list instead.
         run_request<project_request>(run_project,
                                      {tds_slot("PLANT"), tds_slot("R"), true, {11, 21}});
       }},
      {"Create", create_tds_procedure, "1\rR\r2\r0\r-1\r0\r11\r1\r1\r12\r0\r-1\r-1\r11\r-1\r\r\r",
       [&] { run_request<create_tds_request>(run_create_tds, {tds_slot("R"), created}); }},
      {"ACreate", create_ads_procedure,
       "1\rR\r2\r0\r-1\r0\r11\r1\r1\r12\r0\r-1\r1\r3\r\r\r-1\r\r\r",
       [&] { run_request<create_ads_request>(run_create_ads, {ads_slot("R"), created_ads}); }},
      {"ATS template", create_tds_procedure, "2\rTPL\r\r",
       [] { run_request<blank_template_request>(run_blank_ats, {slot_for("TPL", ".ATS")}); }},
      {"AAS template", create_ads_procedure, "2\rTPL\r\r",
       [] { run_request<blank_template_request>(run_blank_aas, {slot_for("TPL", ".AAS")}); }},
      {"legacy DES", create_tds_procedure, "3\rOLD\rR\r",
       [] { run_request<unary_request>(run_legacy_des, {slot_for("OLD", ".DES"), tds_slot("R")}); }},
      {"FD one", file_ats_procedure, "1\rMACH1\rnR\r\r",
       [] {
         // MACH1.TDS already exists from SetUp, so the keys answer n to overwriting it and type R.
         // The request simply names R as its result.
         run_request<file_template_request>(run_file_ats,
                                            {slot_for("MACH1", ".ATS"), tds_slot("R")});
       }},
      {"AFD one", file_aas_procedure, "1\rTMACH1\r\r\r\r",
       [] {
         run_request<file_template_request>(run_file_aas,
                                            {slot_for("TMACH1", ".AAS"), ads_slot("TMACH1")});
       }},
      {"FD all", file_ats_procedure, "2\r\r", [] { run_procedure(run_file_all_ats); }},
      {"Convert", convert_procedure, "PLANT\rR\r21\r11\r-1\r\r",
       [] {
         run_request<convert_request>(run_convert, {tds_slot("PLANT"), tds_slot("R"), {{21, 11}}});
       }},
      {"Allevents", allevents_procedure, "PLANT\rR\r\r",
       [] { run_request<unary_request>(run_allevents, {tds_slot("PLANT"), tds_slot("R")}); }},
      {"Supnorm", supnorm_procedure, "BUF1\rPLANT\rR\r22\r-1\r\r",
       [] {
         // The operands come in the opposite order to Supcon's: BUF1 first, then PLANT.
         run_request<supnorm_request>(run_supnorm,
                                      {tds_slot("BUF1"), tds_slot("PLANT"), tds_slot("R"), {22}});
       }},
      {"Selfloop", selfloop_tds_procedure, "MACH1\rnR\r0\r13\r-1\r13\r-1\r\r",
       [] {
         // The three lists are the events, their time bounds and the forcible events. A TDS has no
         // time bounds, so the middle one stays empty.
         run_request<label_request>(run_selfloop_tds,
                                    {tds_slot("MACH1"), tds_slot("R"), {0, 13}, {}, {13}});
       }},
      {"ASelfloop", selfloop_ads_procedure, "TMACH1\rnR\r13\r-1\r2\r13\r-1\r",
       [] {
         // An ADS needs bounds for the added label. The keys type only the lower bound 2; the
         // command writes the same bounds as 13:2:1000.
         run_request<label_request>(
             run_selfloop_ads,
             {ads_slot("TMACH1"), ads_slot("R"), {13}, {{13, 2, max_time_bound, 0}}, {13}});
       }},
      {"Complement", complement_tds_procedure, "MACH1\rR\rn99\r-1\r-1\r\r",
       [] {
         // The keys hold two -1 answers: the first ends the event list after 99, the second leaves
         // the forcible list empty.
         run_request<label_request>(run_complement_tds,
                                    {tds_slot("MACH1"), tds_slot("R"), {99}, {}, {}});
       }},
      {"AComplement", complement_ads_procedure, "TMACH1\rR\rn13\r-1\r2\r-1\r\r",
       [] {
         run_request<label_request>(
             run_complement_ads,
             {ads_slot("TMACH1"), ads_slot("R"), {13}, {{13, 2, max_time_bound, 0}}, {}});
       }},
      {"Mutex", mutex_tds_procedure, "MACH1\rMACH2\rR\r1\r1\r-1\r\r",
       [] {
         // The inner braces hold one pair of states, typed as 1, 1 and written 1:1 in the command.
         run_request<mutex_request>(
             run_mutex_tds, {tds_slot("MACH1"), tds_slot("MACH2"), tds_slot("R"), {{1, 1}}});
       }},
      {"AMutex", mutex_ads_procedure, "TMACH1\rTMACH2\rR\r1\r1\r-1\r\r",
       [] {
         run_request<mutex_request>(
             run_mutex_ads, {ads_slot("TMACH1"), ads_slot("TMACH2"), ads_slot("R"), {{1, 1}}});
       }},
  };
  // The same answers as words of the command line; the cases without words
  // (Create and its templates) have no command.
  const std::map<std::string, std::vector<std::string>> command_words = {
      {"Trim", {"trim", "PLANT", "R"}},
      {"ATrim", {"atrim", "TPLANT", "TPLANT"}},
      {"Recode", {"recode", "SUPER", "R"}},
      {"ARecode", {"arecode", "TPLANT", "R"}},
      {"Minstate", {"minstate", "SUPER", "R"}},
      {"Timed_Graph", {"timed_graph", "TPLANT", "R", "--mark-all"}},
      {"Sync", {"sync", "MACH1", "BUF1", "R"}},
      {"Meet", {"meet", "PLANT", "BUF1", "R"}},
      {"Comp", {"comp", "TMACH2", "TMACH1", "R"}},
      {"Supcon", {"supcon", "PLANT", "BUF1", "R"}},
      {"Condat", {"condat", "PLANT", "SUPER", "R"}},
      {"Supreduce", {"supreduce", "PLANT", "SUPER", "R"}},
      {"Localize", {"localize", "PLANT", "SUPER", "R", "T", "--events", "11"}},
      {"Isomorph", {"isomorph", "SUPER", "PLANT"}},
      {"AIsomorph", {"aisomorph", "TMACH1", "TMACH1"}},
      {"Nonconflict", {"nonconflict", "PLANT", "BUF1"}},
      {"Project", {"project", "PLANT", "R", "--image", "11,21"}},
      {"FD one", {"file", "MACH1", "R"}},
      {"AFD one", {"file", "TMACH1"}},
      {"FD all", {"file-all", "--tds"}},
      {"Convert", {"convert", "PLANT", "R", "--pairs", "21:11"}},
      {"Allevents", {"allevents", "PLANT", "R"}},
      {"Supnorm", {"supnorm", "BUF1", "PLANT", "R", "--null=22"}},
      {"Selfloop", {"selfloop", "MACH1", "R", "--events", "0,13", "--forcible", "13"}},
      {"ASelfloop", {"aselfloop", "TMACH1", "R", "--events", "13", "--bounds", "13:2:1000", "--forcible", "13"}},
      {"Complement", {"complement", "MACH1", "R", "--events", "99"}},
      {"AComplement", {"acomplement", "TMACH1", "R", "--events", "13", "--bounds", "13:2:1000"}},
      {"Mutex", {"mutex", "MACH1", "MACH2", "R", "--pairs", "1:1"}},
      {"AMutex", {"amutex", "TMACH1", "TMACH2", "R", "--pairs", "1:1"}},
  };
  const directory_state start = snapshot();
  for (const request_case& c : cases) {
    restore(start);
    try {
      run(c.procedure, c.keys);
    } catch (const console_end_of_input&) {
      // A key string that is too short fails this case only. The rest of the case is skipped
      // because there is no reference state to compare with.
      ADD_FAILURE() << c.name << ": the keys ran out\n" << screen_text();
      continue;
    }
    const directory_state by_keys = snapshot();
    // Without this check, a procedure that gave up early would match a request that also did
    // nothing, and the case would pass without testing anything.
    EXPECT_NE(by_keys, start) << c.name << ": the keys changed nothing\n" << screen_text();
    restore(start);
    // A request asks for no operands, but its run may still pause for a key. Eight Enters cover
    // such pauses; a run that wants more throws and is reported below.
    start_memory_console(std::string(8, '\r'));
    try {
      c.run_request();
    } catch (const console_end_of_input&) {
      ADD_FAILURE() << c.name << ": the run asked for more keys\n" << screen_text();
    }
    EXPECT_EQ(snapshot(), by_keys) << c.name;
    const auto words = command_words.find(c.name);
    if (words == command_words.end()) continue;
    restore(start);
    const int status = run_command_words(words->second, command_settings{false, true, false, false});
    // Status 0 and 1 are both accepted; whether the command did the same work is decided by the
    // directory comparison that follows.
    EXPECT_LE(status, 1) << c.name;
    EXPECT_EQ(snapshot(), by_keys) << c.name << " as a command";
  }
}

// Show writes nothing: the page a request opens is the page the keys open.
TEST_F(RequestsTest, ShowFromItsRequestAsFromItsKeys) {
  struct show_case {
    const char* name;
    void (*procedure)();
    const char* keys;
    void (*run)(const show_request&);
    name_slot operand;
  } cases[] = {
      {"TDS", show_tds_procedure, "SUPER\r", run_show_tds, tds_slot("SUPER")},
      {"ADS", show_ads_procedure, "TPLANT\r", run_show_ads, ads_slot("TPLANT")},
      {"DAT", show_dat_procedure, "SUPER\r", run_show_dat, slot_for("SUPER", ".DAT")},
      {"TXT", show_txt_procedure, "MAKEIT\r", run_show_txt, slot_for("MAKEIT", ".TXT")},
  };
  for (const show_case& c : cases) {
    start_memory_console(c.keys);
    // The keys hold only the file name, so the procedure opens the page and then runs out of input
    // while waiting there. The exception is therefore expected, and the screen still shows the
    // page.
    EXPECT_THROW(c.procedure(), console_end_of_input) << c.name;
    const std::string by_keys = screen_text();
    // The console starts with no keys because the request already carries the name. The first wait
    // for a key then ends the run at the same page.
    start_memory_console("");
    EXPECT_THROW(run_request<show_request>(c.run, show_request{c.operand}), console_end_of_input) << c.name;
    EXPECT_EQ(screen_text(), by_keys) << c.name;
  }
}

}  // namespace
