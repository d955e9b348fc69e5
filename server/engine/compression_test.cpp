/*
 * Pins down how compression ends: at the target, by stagnation or at the round limit, and how
 * pairs are chosen within a round. Short texts with identical, overlapping or disjoint words steer
 * the similarity.
 */
#include "engine/compression.h"

#include <gtest/gtest.h>

namespace sagewell::engine {
namespace {

// Only the content is set, so all solutions share option 0 and the default for keeping options
// apart plays no part.
std::vector<Solution> solutions(std::initializer_list<const char*> texts) {
  std::vector<Solution> out;
  for (const char* t : texts) {
    Solution s;
    s.content = t;
    out.push_back(s);
  }
  return out;
}

TEST(Compression, MergesOnlyPairsAtOrAboveTheThreshold) {
  const auto s = solutions({"pilot bakery lyon staged pilot", "pilot bakery lyon staged trial",
                            "partner licensing franchise network", "partner licensing franchise deal"});
  const auto r = compress(s, 0.7, 1, 1);
  ASSERT_EQ(r.rounds.size(), 1u);
  // The two topics share no words, so merging stays within each pair and two clusters remain
  // despite the target of 1.
  EXPECT_EQ(r.rounds[0].merges.size(), 2u);
  ASSERT_EQ(r.clusters.size(), 2u);
  EXPECT_EQ(r.clusters[0].members, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(r.clusters[1].members, (std::vector<std::size_t>{2, 3}));
}

TEST(Compression, EachItemMergesAtMostOncePerRoundAndRoundsContinue) {
  const auto s = solutions({"same words here", "same words here", "same words here", "same words here"});
  const auto r = compress(s, 0.5, 1, 5);
  ASSERT_GE(r.rounds.size(), 2u);
  // All six pairs tie. Taking (0, 1) blocks each other pair but (2, 3), so four items become two,
  // and a further round makes one.
  EXPECT_EQ(r.rounds[0].merges.size(), 2u);
  EXPECT_EQ(r.rounds[0].count_after, 2u);
  EXPECT_EQ(r.clusters.size(), 1u);
  EXPECT_TRUE(r.target_reached);
}

TEST(Compression, StopsAtTheTargetWithinARound) {
  const auto s = solutions({"red fox", "red fox", "red fox", "red fox"});
  // A threshold of 0 lets all pairs qualify, so only the target stops the merging, after one
  // merge.
  const auto r = compress(s, 0.0, 3, 5);
  EXPECT_EQ(r.clusters.size(), 3u);
  EXPECT_TRUE(r.target_reached);
}

TEST(Compression, NothingSimilarEnoughIsStagnation) {
  const auto s = solutions({"alpha beta", "gamma delta", "epsilon zeta"});
  const auto r = compress(s, 0.65, 1, 3);
  EXPECT_TRUE(r.stagnated);
  EXPECT_EQ(r.clusters.size(), 3u);
  // The round without merges is still recorded.
  ASSERT_EQ(r.rounds.size(), 1u);
  EXPECT_TRUE(r.rounds[0].merges.empty());
}

TEST(Compression, RoundLimitEndsCompressionBeforeTheTarget) {
  const auto s = solutions({"alpha beta", "alpha beta", "alpha beta", "alpha beta", "alpha beta", "alpha beta", "alpha beta", "alpha beta"});
  const auto r = compress(s, 0.1, 1, 1);
  EXPECT_EQ(r.rounds.size(), 1u);
  // Eight items allow four disjoint pairs, and one round is all that is permitted.
  EXPECT_EQ(r.clusters.size(), 4u);
  EXPECT_FALSE(r.target_reached);
  EXPECT_FALSE(r.stagnated);
}

}  // namespace
}  // namespace sagewell::engine
