// Supcon on components: the symbolic file against BFS-recode of the explicit
// Supcon through files, byte for byte; the machine-buffer family's exact
// counts against the closed form; too large for a file, the node limit and
// SIGINT, each with nothing written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "cli/cli.h"
#include "store/io_desff.h"
#include "symbolic/component_supcon.h"
#include "tests/session_util.h"
#include "tests/test_random.h"
#include "tests/user_dir_fixture.h"

namespace {

namespace fs = std::filesystem;

// "P3": a letter and a number.
std::string letter_name(char letter, std::size_t number) {
  std::string name(1, letter);
  name += std::to_string(number);
  return name;
}

// --- Random components ---------------------------------------------------------------

// A deterministic component over a few labels of a small pool (tick, three
// controllable and three uncontrollable events, shared at random), dense as
// `percent` says. Its forcible labels are the round's, where it uses them,
// and now and then others, which the Syncs and Supcon refuse; rarely it has
// no states at all.
tds random_component(test_random& rng, int percent, const event_list& forcible) {
  tds a;
  if (rng.chance(2)) return a;
  const int n = rng.between(1, 4);
  a.states.resize(static_cast<std::size_t>(n));
  std::vector<uint16_t> alphabet;
  for (uint16_t label : {0, 1, 2, 3, 4, 5, 6})
    if (rng.chance(label == 0 ? 60 : 45)) alphabet.push_back(label);
  for (des_state& s : a.states) {
    if (rng.chance(65)) s.status = marked_flag;
    for (uint16_t label : alphabet)
      if (rng.chance(percent)) s.trans.push_back(des_tran{rng.below(n), label});
  }
  for (uint16_t label : forcible)
    if (std::find(alphabet.begin(), alphabet.end(), label) != alphabet.end()) a.forcible.push_back(label);
  if (rng.chance(3)) a.forcible = {static_cast<uint16_t>(1 + 2 * rng.below(3))};
  return a;
}

// One state, marked, with a selfloop on every label of the pool: a
// specification that lets the others decide.
tds everything() {
  tds a;
  a.states.resize(1);
  a.states[0].status = marked_flag;
  for (uint16_t label : {0, 1, 2, 3, 4, 5, 6}) a.states[0].trans.push_back(des_tran{0, label});
  return a;
}

const command_settings quiet{false, true, false, false};

class ComponentSupcon : public user_dir_test {
 protected:
  int command(const std::vector<std::string>& words) {
    start_memory_console(std::string(64, '\r'));
    return run_command_words(words, quiet);
  }
  // The counts of the record made for `name`, "(n,m)".
  std::string record_counts(const std::string& name) {
    const std::string log = makeit();
    const std::size_t at = log.rfind("\n" + name + " = ");
    const std::size_t from = at == std::string::npos ? log.find(name + " = ") : at + 1;
    if (from == std::string::npos) return "";
    const std::size_t open = log.find("  (", from);
    return log.substr(open + 2, log.find(')', open) - open - 1);
  }
};

std::string comma_list(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    if (!list.empty()) list += ",";
    list += name;
  }
  return list;
}

TEST_F(ComponentSupcon, RandomComponentsGiveTheFileOfRecodedExplicitSupcon) {
  test_random rng(31);
  int compared = 0, refused = 0, empty = 0;
  for (int round = 0; round < 400; ++round) {
    for (const std::string& name : dir_names(dir)) fs::remove(user_dir + name);
    std::vector<std::string> plants, specs;
    const int plant_count = rng.between(1, 3), spec_count = rng.between(1, 3);
    event_list forcible;
    for (uint16_t label : {1, 3, 5})
      if (rng.chance(30)) forcible.push_back(label);
    for (int i = 0; i < plant_count + spec_count; ++i) {
      const bool plant_side = i < plant_count;
      const std::string name = letter_name(plant_side ? 'P' : 'S', static_cast<std::size_t>(i));
      const tds part = !plant_side && rng.chance(50) ? everything()
                                                      : random_component(rng, plant_side ? 55 : 80, forcible);
      ASSERT_GT(write_tds(part, 0, user_dir + name), 0);
      (plant_side ? plants : specs).push_back(name);
    }
    // The explicit road through files: each side's Sync (when it has more
    // than one component), Supcon, BFS-recode.
    std::string plant = plants[0], spec = specs[0];
    int status = 0;
    for (auto [names, product] : {std::pair{&plants, &plant}, std::pair{&specs, &spec}}) {
      if (status != 0 || names->size() == 1) continue;
      std::vector<std::string> words{"sync"};
      words.insert(words.end(), names->begin(), names->end());
      *product = names == &plants ? "PLANT" : "SPEC";
      words.push_back(*product);
      status = command(words);
    }
    if (status == 0) status = command({"supcon", plant, spec, "SUP"});
    if (status == 0) status = command({"recode", "SUP", "SUPR"});
    const std::string plant_list = comma_list(plants), spec_list = comma_list(specs);
    // Every fourth round the symbolic engine also sifts its variables, so
    // that the supervisor is read off a diagram in another order.
    for (const char* engine : {"symbolic", "explicit", "reorder"}) {
      const std::string form = engine;
      if (form == "reorder" && round % 4 != 0) continue;
      const std::string out = form == "symbolic" ? "SYM" : form == "explicit" ? "EXP" : "SIFT";
      std::vector<std::string> words{"supcon", "--components", plant_list, spec_list, out, "--engine",
                                     form == "explicit" ? "explicit" : "symbolic"};
      if (form == "reorder") words.push_back("--reorder");
      const int own = command(words);
      ASSERT_EQ(own, status) << "round " << round << " " << engine;
      if (status != 0) {
        EXPECT_FALSE(exists(out + ".TDS")) << round;
        continue;
      }
      ASSERT_TRUE(exists(out + ".TDS")) << round;
      EXPECT_EQ(read_text(out + ".TDS"), read_text("SUPR.TDS")) << "round " << round << " " << engine;
      EXPECT_EQ(record_counts(out), record_counts("SUP")) << round;
      EXPECT_NE(makeit().find(out + " = Supcon([" + plant_list + "],[" + spec_list + "])"), std::string::npos);
    }
    if (status != 0) {
      ++refused;
    } else {
      ++compared;
      empty += read_result("SUPR").states.empty();
    }
  }
  // The mix covers refusals, empty supervisors and real ones.
  EXPECT_GT(refused, 100);
  EXPECT_GT(empty, 80);
  EXPECT_GT(compared - empty, 40);
}

TEST_F(ComponentSupcon, NondeterministicComponentsAreRefusedAsSupconRefusesThem) {
  tds plant = make_tds(2, {{0, 1, 1}, {0, 1, 0}, {1, 2, 0}}, {0});
  tds spec = make_tds(1, {{0, 1, 0}, {0, 2, 0}}, {0});
  ASSERT_GT(write_tds(plant, 0, user_dir + "P"), 0);
  ASSERT_GT(write_tds(spec, 0, user_dir + "S"), 0);
  EXPECT_EQ(command({"supcon", "P", "S", "SUP"}), 3);
  for (const char* engine : {"symbolic", "explicit"}) {
    EXPECT_EQ(command({"supcon", "--components", "P", "S", "SYM", "--engine", engine}), 3);
    EXPECT_TRUE(ever_shown("P is nondeterministic at state 0, event 1")) << engine;
  }
  EXPECT_FALSE(exists("SYM.TDS"));
  EXPECT_EQ(makeit(), "");
}

TEST_F(ComponentSupcon, WordsOfTheComponentFormAreCheckedBeforeAnyRun) {
  ASSERT_GT(write_tds(make_tds(1, {}, {0}), 0, user_dir + "P"), 0);
  EXPECT_EQ(command({"supcon", "--components", "P", "P", "R", "--engine", "fast"}), status_usage);
  EXPECT_EQ(command({"supcon", "P", "P", "R", "--engine", "symbolic"}), status_usage);
  EXPECT_EQ(command({"supcon", "--components", "P,", "P", "R"}), status_usage);
  EXPECT_EQ(command({"supcon", "--components", "P,Q", "P", "R"}), status_refused);  // Q is not there
  EXPECT_EQ(command({"supcon", "--components", "P,P", "P", "R", "--engine", "explicit", "--reorder"}), status_usage);
  EXPECT_FALSE(exists("R.TDS"));
  EXPECT_EQ(makeit(), "");
}

// --- The machine-buffer family --------------------------------------------------------

// Machines M1..Mk, buffers of capacity c, and ENDS leaving the line's two ends free.
struct family {
  std::vector<tds> parts;  // plants first
  std::size_t plant_count = 0;
  std::vector<const tds*> plants() const {
    std::vector<const tds*> p;
    for (std::size_t i = 0; i < plant_count; ++i) p.push_back(&parts[i]);
    return p;
  }
  std::vector<const tds*> specs() const {
    std::vector<const tds*> p;
    for (std::size_t i = plant_count; i < parts.size(); ++i) p.push_back(&parts[i]);
    return p;
  }
};

family line_of(int k, int capacity) {
  family f;
  for (int i = 1; i <= k; ++i) f.parts.push_back(bench::machine(i));
  f.plant_count = f.parts.size();
  for (int i = 1; i < k; ++i) f.parts.push_back(bench::buffer(i, capacity));
  f.parts.push_back(make_tds(1, {{0, bench::start_label(1), 0}, {0, bench::finish_label(k), 0}}, {0}));
  return f;
}

big_count closed_form(int k, int capacity) {
  big_count n = big_from(2);
  for (int i = 1; i < k; ++i) big_multiply(n, static_cast<uint32_t>(2 * capacity + 1));
  return n;
}

TEST(ComponentFamily, ExactCountsAgainstTheClosedForm) {
  struct family_case {
    int k, capacity;
    const char* transitions;  // "" when only the states are checked
  } cases[] = {{2, 1, "8"}, {5, 1, "432"}, {9, 1, ""}, {20, 1, "21695547384"}, {40, 1, ""},
               {20, 2, ""}, {20, 3, ""}, {12, 3, ""}};
  for (const family_case& c : cases) {
    const family f = line_of(c.k, c.capacity);
    tds result;
    component_counts counts;
    symbolic_options options;
    options.most_states = 5000;
    ASSERT_EQ(symbolic_supcon(f.plants(), f.specs(), options, result, counts), core_status::done);
    EXPECT_TRUE(big_equal(counts.states, closed_form(c.k, c.capacity))) << c.k << " " << c.capacity;
    if (*c.transitions) {
      EXPECT_EQ(big_text(counts.transitions), c.transitions) << c.k;
    }
    // Built exactly when small enough, and then with the counts it claims.
    uint64_t states = 0;
    EXPECT_EQ(counts.built, big_fits(counts.states, 5000, states)) << c.k;
    if (counts.built) {
      EXPECT_EQ(result.states.size(), states);
      EXPECT_EQ(big_text(counts.transitions), std::to_string(count_transitions(result.states)));
    } else {
      EXPECT_TRUE(result.states.empty());
    }
  }
  EXPECT_EQ(big_text(closed_form(100, 1)), "343585013821340887357640753177080848468071681334");
}

TEST(ComponentFamily, BothEnginesAgreeOnTheLine) {
  for (int capacity : {1, 2}) {
    const family f = line_of(6, capacity);
    tds symbolic, explicit_result;
    component_counts counts;
    ASSERT_EQ(symbolic_supcon(f.plants(), f.specs(), symbolic_options(), symbolic, counts), core_status::done);
    ASSERT_EQ(explicit_supcon(f.plants(), f.specs(), explicit_result), core_status::done);
    ASSERT_EQ(symbolic.states.size(), explicit_result.states.size());
    for (std::size_t s = 0; s < symbolic.states.size(); ++s) {
      EXPECT_EQ(symbolic.states[s].status, explicit_result.states[s].status) << s;
      EXPECT_TRUE(symbolic.states[s].trans == explicit_result.states[s].trans) << s;
    }
    EXPECT_EQ(symbolic.forcible, explicit_result.forcible);
  }
}

// Thirty components of 6 states (3 bits each) that move together on shared
// labels: a small supervisor whose codes take two words, with one
// component's bits across the boundary between them.
TEST(ComponentFamily, CodesOfSeveralWordsAreReadBackExactly) {
  std::vector<tds> parts;
  for (int i = 0; i < 30; ++i) {
    std::vector<edge> edges;
    for (int32_t x = 0; x < 6; ++x) edges.push_back({x, static_cast<uint16_t>(x % 2 == 0 ? 1 : 2), (x + 1) % 6});
    if (i % 7 == 3) edges.push_back({2, 3, 0});  // a few may also reset on 3
    parts.push_back(make_tds(6, edges, {0, 3}));
  }
  std::vector<const tds*> plants, specs;
  for (std::size_t i = 0; i < parts.size(); ++i) (i < 20 ? plants : specs).push_back(&parts[i]);
  tds symbolic, explicit_result;
  component_counts counts;
  ASSERT_EQ(symbolic_supcon(plants, specs, symbolic_options(), symbolic, counts), core_status::done);
  ASSERT_EQ(explicit_supcon(plants, specs, explicit_result), core_status::done);
  ASSERT_FALSE(symbolic.states.empty());
  EXPECT_EQ(describe(symbolic.states), describe(explicit_result.states));
}

TEST(ComponentFamily, TheNodeLimitIsAnAllocationFailure) {
  const family f = line_of(40, 1);
  tds result;
  component_counts counts;
  symbolic_options options;
  options.node_limit = 3000;
  EXPECT_THROW(symbolic_supcon(f.plants(), f.specs(), options, result, counts), std::bad_alloc);
  // The manager ends with the failure: the next computation starts afresh.
  options.node_limit = 0;
  ASSERT_EQ(symbolic_supcon(f.plants(), f.specs(), options, result, counts), core_status::done);
  EXPECT_TRUE(big_equal(counts.states, closed_form(40, 1)));
}

// The family's files in `dir`, and the two component lists.
void write_line(const std::string& dir, int k, std::string& plants, std::string& specs) {
  const family f = line_of(k, 1);
  plants.clear();
  specs.clear();
  for (std::size_t i = 0; i < f.parts.size(); ++i) {
    const bool plant = i < f.plant_count;
    const std::string name = i + 1 == f.parts.size() ? std::string("ENDS")
                             : letter_name(plant ? 'M' : 'B', plant ? i + 1 : i + 1 - f.plant_count);
    ASSERT_GT(write_tds(f.parts[i], 0, dir + "/" + name), 0);
    std::string& list = plant ? plants : specs;
    if (!list.empty()) list += ",";
    list += name;
  }
}

TEST_F(ComponentSupcon, TheNodeLimitThroughTheCommandIsOutOfMemory) {
  std::string plants, specs;
  write_line(dir, 40, plants, specs);
  set_default_node_limit(3000);
  const int status = command({"supcon", "--components", plants, specs, "SUP"});
  set_default_node_limit(0);
  EXPECT_EQ(status, status_out_of_memory);
  EXPECT_TRUE(ever_shown("Problem too large -- out of memory!"));
  EXPECT_FALSE(exists("SUP.TDS"));
  EXPECT_EQ(makeit(), "");
}

// A scratch directory with the binary and USER holding the family's files.
struct line_directory {
  temp_dir dir;
  std::string plants, specs;
  explicit line_directory(int k) {
    fs::create_directory(dir.file("USER"));
    write_line(dir.file("USER"), k, plants, specs);
    fs::copy_file(VORK_BINARY, dir.file("vork"));
  }
};

TEST(ComponentCommand, ASupervisorTooLargeForAFileIsCountedAndNotWritten) {
  const line_directory line(20);
  const temp_dir& dir = line.dir;
  const std::string &plants = line.plants, &specs = line.specs;
  const std::string run = "cd '" + dir.path + "' && ./vork -d USER supcon --components " + plants + " " + specs +
                          " SUP 2>err >out";
  const int raw = std::system(run.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), status_out_of_memory);
  EXPECT_NE(read_text(dir.file("out")).find("(2324522934,21695547384)"), std::string::npos);
  const std::string err = read_text(dir.file("err"));
  EXPECT_NE(err.find("SUP has 2324522934 states and 21695547384 transitions;"), std::string::npos) << err;
  EXPECT_NE(err.find("2097152 states."), std::string::npos) << err;
  EXPECT_NE(err.find("SUP was not filed."), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.file("USER/SUP.TDS")));
  EXPECT_FALSE(fs::exists(dir.file("USER/MAKEIT.TXT")));
  // In JSON, the one object of the result carries the exact counts.
  const int json = std::system((run + " --json").c_str());
  ASSERT_TRUE(WIFEXITED(json));
  EXPECT_EQ(WEXITSTATUS(json), status_out_of_memory);
  EXPECT_EQ(read_text(dir.file("out")),
            "{\"command\":\"supcon\",\"result\":\"SUP\",\"states\":2324522934,\"transitions\":21695547384,"
            "\"verdict\":null,\"record\":null,\"status\":4}\n");
}

TEST(ComponentCommand, SigintStopsWithNothingWritten) {
  const line_directory line(90);
  const temp_dir& dir = line.dir;
  const std::string &plants = line.plants, &specs = line.specs;
  const std::string out = dir.file("out"), err = dir.file("err");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(99);
    const std::string user = dir.file("USER");
    execl(dir.file("vork").c_str(), "vork", "-d", user.c_str(), "supcon", "--components", plants.c_str(),
          specs.c_str(), "SUP", static_cast<char*>(nullptr));
    _exit(98);
  }
  // Long enough for the progress lines to begin.
  usleep(2500 * 1000);
  kill(child, SIGINT);
  int raw = 0;
  ASSERT_EQ(waitpid(child, &raw, 0), child);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), status_stopped);
  EXPECT_NE(read_text(err).find("vork: Supcon: reachability, round "), std::string::npos) << read_text(err);
  EXPECT_FALSE(fs::exists(dir.file("USER/SUP.TDS")));
  EXPECT_FALSE(fs::exists(dir.file("USER/MAKEIT.TXT")));
}

}  // namespace

namespace {

TEST_F(ComponentSupcon, ItsRecordIsReplayedAsTheSameCommand) {
  for (const char* name : {"MACH1.ATS", "MACH2.ATS", "BUF1.ATS"})
    fs::copy_file(std::string(VORK_SOURCE_DIR) + "/examples/" + name, user_dir + name);
  ASSERT_EQ(command({"file-all", "--tds"}), 0);
  ASSERT_EQ(command({"supcon", "--components", "MACH1,MACH2", "BUF1", "SUP"}), 0);
  EXPECT_NE(makeit().find("SUP = Supcon([MACH1,MACH2],[BUF1])  (6,8)"), std::string::npos);
  const temp_dir again("vork_again_");
  // --check compares the file made again with SUP.TDS, byte for byte.
  EXPECT_EQ(command({"replay", user_dir + "MAKEIT.TXT", "--into", again.path, "--check"}), 0);
}

}  // namespace
