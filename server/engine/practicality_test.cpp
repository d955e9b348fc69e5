#include "engine/practicality.h"

#include <gtest/gtest.h>

namespace sagewell::engine {
namespace {

using nlohmann::json;

TEST(Practicality, VerdictFollowsTheThresholdAndTheFiftyLine) {
  struct Case {
    int score;
    double threshold;
    const char* verdict;
  };
  for (const auto& c : std::vector<Case>{{60, 60, "pass"}, {59, 60, "conditional"}, {50, 60, "conditional"},
                                         {49, 60, "fail"}, {47, 45, "pass"}, {100, 100, "pass"}, {0, 0, "pass"}}) {
    EXPECT_EQ(verdict_for(c.score, c.threshold), c.verdict) << c.score << " vs " << c.threshold;
  }
}

TEST(Practicality, RulesAreReadTolerantly) {
  auto rule = parse_rule({{"dimension", " Cost "}, {"base", 65}, {"weight", 8},
                          {"bonus_terms", {"phased", 3, "", {{"term", "pilot"}}}},
                          {"penalty_terms", "acquire"}});
  EXPECT_EQ(rule.dimension, "cost");
  EXPECT_DOUBLE_EQ(rule.base, 0.65);
  EXPECT_DOUBLE_EQ(rule.weight, 0.08);
  EXPECT_EQ(rule.bonus_terms, (std::vector<std::string>{"phased", "pilot"}));
  EXPECT_TRUE(rule.penalty_terms.empty());
  const auto fallback = parse_rule(json("not a rule"));
  EXPECT_EQ(fallback.dimension, "risk");
  EXPECT_DOUBLE_EQ(fallback.base, 0.65);
}

class VoteTest : public ::testing::Test {
 protected:
  Vote vote_on(const std::string& claim, const std::string& brief_text, double criticality = 0.5,
               std::vector<std::string> waived = {}) {
    brief_ = profile_brief(brief_text, {});
    VoteInput input{rule_, "Budget Realism", claim, brief_, criticality, 60, std::move(waived)};
    Rng rng(5);
    return cast_vote(input, rng);
  }
  static int judgement(const Vote& v) {
    for (const auto& part : v.breakdown) {
      if (part.label == "judgement") return static_cast<int>(part.points);
    }
    return 0;
  }
  PracticalityRule rule_ = parse_rule({{"dimension", "cost"}, {"base", 0.6}, {"weight", 0.1},
                                       {"bonus_terms", {"phased", "pilot", "staged", "contingency", "payback"}},
                                       {"penalty_terms", {"acquire", "global"}}});
  BriefProfile brief_;
};

TEST_F(VoteTest, ScoreIsBasePlusStrengthsMinusExposures) {
  const auto v = vote_on("A phased pilot with a global launch later.", "Open a shop?");
  EXPECT_EQ(v.bonus_found, (std::vector<std::string>{"phased", "pilot"}));
  EXPECT_EQ(v.penalty_found, std::vector<std::string>{"global"});
  EXPECT_EQ(v.score, 60 + 20 - 10 + judgement(v));
  EXPECT_EQ(v.verdict, verdict_for(v.score, 60));
  double total = 0;
  for (const auto& part : v.breakdown) total += part.points;
  EXPECT_EQ(v.score, static_cast<int>(total));
  EXPECT_NE(v.justification.find("\"phased\""), std::string::npos);
  EXPECT_EQ(v.risks.size(), v.mitigations.size());
  EXPECT_FALSE(v.challenges.empty());
}

TEST_F(VoteTest, AtMostThreeStrengthsCount) {
  const auto v = vote_on("phased pilot staged contingency payback", "x");
  EXPECT_EQ(v.bonus_found.size(), 5u);
  EXPECT_EQ(v.score, 60 + 30 + judgement(v));
}

TEST_F(VoteTest, ExposuresOnlyInTheBriefCountHalfAndWaivedOnesNotAtAll) {
  const auto v = vote_on("A careful plan.", "Should we acquire a rival?");
  EXPECT_EQ(v.brief_penalty_found, std::vector<std::string>{"acquire"});
  EXPECT_EQ(v.score, 60 - 5 + judgement(v));
  const auto waived = vote_on("Acquire quickly.", "x", 0.5, {"acquire"});
  EXPECT_TRUE(waived.penalty_found.empty());
}

TEST_F(VoteTest, StricterCriticalityLowersEveryScore) {
  const auto lenient = vote_on("pilot", "x", 0.0);
  const auto harsh = vote_on("pilot", "x", 1.0);
  EXPECT_EQ(lenient.score - harsh.score, 20);
}

TEST(Practicality, MissingBonusTermsKeepRuleOrder) {
  const auto rule = parse_rule({{"bonus_terms", {"phased", "pilot", "milestone"}}});
  EXPECT_EQ(missing_bonus_terms(rule, "a pilot with milestones"), std::vector<std::string>{"phased"});
}

}  // namespace
}  // namespace sagewell::engine
