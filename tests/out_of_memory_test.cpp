// Memory running out for real: the headless binary under an address-space
// limit, in a product, Supcon, Minstate and Supreduce. Each time the report
// is shown, nothing is filed or recorded, and the session goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/io_desff.h"
#include "tests/session_util.h"

namespace {


// The address space each session gets: far more than the program and the
// small operands need, far less than any of the runs below.
constexpr long limit_kb = 160 * 1024;

// A cycle of n states on label 1, every state marked: the meet of cycles
// of coprime lengths n and m is one cycle of n * m states.
tds cycle(int32_t n) {
  tds t;
  t.states.resize(static_cast<std::size_t>(n));
  for (int32_t s = 0; s < n; ++s) {
    t.states[s].status = marked_flag;
    t.states[s].trans = {des_tran{(s + 1) % n, 1}};
  }
  return t;
}

session run_limited(const std::string& dir, const std::string& keys) {
  namespace fs = std::filesystem;
  fs::copy_file(VORK_BINARY, dir + "/vork", fs::copy_options::overwrite_existing);
  write_text(dir + "/keys", keys);
  std::string command =
      "cd '" + dir + "' && ulimit -v " + std::to_string(limit_kb) + " && ./vork <keys >out 2>err";
  int raw = std::system(command.c_str());
  return session{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(dir + "/out"), read_text(dir + "/err")};
}

TEST(OutOfMemory, ReportedAndTheSessionGoesOn) {
  if (address_sanitizer) GTEST_SKIP() << "an address-space limit leaves AddressSanitizer no room";
  temp_dir dir;
  const std::string user = dir.file("USER");
  std::filesystem::create_directory(user);
  // 4001 x 4000: sixteen million product states, some gigabytes as records.
  ASSERT_GT(write_tds(cycle(4001), 0, user + "/A"), 0);
  ASSERT_GT(write_tds(cycle(4000), 0, user + "/B"), 0);
  // A chain of 2^21 states: its records alone exceed the limit.
  ASSERT_GT(write_tds(cycle(1 << 21), 0, user + "/LONG"), 0);
  // A supervisor of 60000 states: the lower bound's bit per pair of them takes 450 MB.
  ASSERT_GT(write_tds(cycle(60000), 0, user + "/SUP"), 0);
  ASSERT_GT(write_tds(cycle(3), 0, user + "/S1"), 0);
  ASSERT_GT(write_tds(cycle(2), 0, user + "/S2"), 0);
  struct {
    const char* procedure;
    const char* keys;
  } cases[] = {
      {"Meet", "4a\rb\rc\r"},
      {"Supcon", "5a\rb\rc\r"},
      {"Minstate", "9long\ryc\r"},
      {"Supreduce", "8sup\rsup\rc\r"},
  };
  for (const auto& c : cases) {
    // The failing run, then a small Meet that must still work.
    session run = run_limited(dir.path, std::string(" t") + c.keys + "\r" + "4s1\rs2\rok\r\r" + "xx");
    EXPECT_EQ(run.status, 0) << c.procedure;
    EXPECT_EQ(occurrences(run.out, "Problem too large -- out of memory!"), 1) << c.procedure;
    EXPECT_EQ(dir_names(user), (std::vector<std::string>{"A.TDS", "B.TDS", "LONG.TDS", "MAKEIT.TXT", "OK.TDS",
                                                         "S1.TDS", "S2.TDS", "SUP.TDS"}))
        << c.procedure;
    EXPECT_EQ(read_text(user + "/MAKEIT.TXT").find("OK = Meet(S1,S2)"), 0u) << c.procedure;
    EXPECT_EQ(read_text(user + "/MAKEIT.TXT").find(" = ", 5), std::string::npos) << c.procedure;
    std::filesystem::remove(user + "/MAKEIT.TXT");
    std::filesystem::remove(user + "/OK.TDS");
  }
}

}  // namespace
