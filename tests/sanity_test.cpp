// Tests of the structural soundness check.
#include <gtest/gtest.h>

#include <vector>

#include "ops/sanity.h"
#include "tests/test_util.h"

namespace {

// Builds a small automaton from each row's state count and edges and compares the verdict of
// tds_sane with the expected one, with rows on both sides of two limits: label 999 against 1000,
// and target n-1 against n.
struct sanity_case {
  const char* name;
  int32_t count;
  std::vector<edge> edges;
  bool sane;
};

TEST(SanityTest, LabelsUpTo999AndTargetsBelowTheCountAreSane) {
  const std::vector<sanity_case> cases = {
      {"no_states", 0, {}, true},
      {"label_999", 2, {{0, 999, 1}}, true},
      {"label_1000", 2, {{0, 1, 1}, {1, 1000, 0}}, false},
      {"label_1023", 1, {{0, 1023, 0}}, false},
      {"target_n_minus_1", 3, {{2, 0, 2}}, true},
      {"target_n", 3, {{0, 1, 1}, {2, 0, 3}}, false},
      {"negative_target", 2, {{1, 4, -1}}, false},
  };
  for (const sanity_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tds_sane(make_states(c.count, c.edges)), c.sane);
  }
}

}  // namespace
