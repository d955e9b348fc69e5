/*
 * Checks the voting rules in points, with expected scores worked out from a rule whose base is 60
 * and whose terms weigh 10. The vote tests share a fixture that rebuilds brief, model and input on
 * each call from fixed seeds, so two votes on the same brief differ only by what the test changes.
 * The judgement and the model's points are read back from the breakdown and added to the expected
 * sum.
 */
#include "engine/practicality.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sagewell::engine {
namespace {

using nlohmann::json;

TEST(Practicality, VerdictFollowsTheThresholdAndTheFiftyLine) {
  struct Case {
    int score;
    double threshold;
    const char* verdict;
  };
  // The pairs 47 against 45 and 0 against 0 show that reaching the threshold is enough to pass,
  // even under fifty.
  for (const auto& c : std::vector<Case>{{60, 60, "pass"}, {59, 60, "conditional"}, {50, 60, "conditional"},
                                         {49, 60, "fail"}, {47, 45, "pass"}, {100, 100, "pass"}, {0, 0, "pass"}}) {
    EXPECT_EQ(verdict_for(c.score, c.threshold), c.verdict) << c.score << " vs " << c.threshold;
  }
}

TEST(Practicality, RulesAreReadTolerantly) {
  // Mixes wrong types with good ones: the number and the empty string drop out of bonus_terms, the
  // object gives its term, and a bare string in place of a list gives no penalty terms.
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
  // VoteInput holds references, so the rule, brief and model are members that outlive it. Each
  // call overwrites brief_ and model_, so a test that reads model_ afterwards sees the last brief
  // voted on.
  Vote vote_on(const std::string& claim, const std::string& brief_text, double criticality = 0.5,
               std::vector<std::string> waived = {}) {
    brief_ = profile_brief(brief_text, {});
    Rng model_rng(9);
    model_ = build_financial_model(brief_, model_rng, 100);
    VoteInput input{rule_, "Budget Realism", claim, brief_, model_, model_.options.front(), criticality, 60,
                    std::move(waived)};
    Rng rng(5);
    return cast_vote(input, rng);
  }
  // cast_vote leaves out parts worth nothing, so an absent label counts as 0.
  static double part(const Vote& v, const std::string& label) {
    for (const auto& p : v.breakdown) {
      if (p.label == label) return p.points;
    }
    return 0;
  }
  // The gate's own judgement and what the cash model adds, together.
  static int judgement(const Vote& v) {
    return static_cast<int>(std::lround(part(v, "judgement") + part(v, "cash model")));
  }
  PracticalityRule rule_ = parse_rule({{"dimension", "cost"}, {"base", 0.6}, {"weight", 0.1},
                                       {"bonus_terms", {"phased", "pilot", "staged", "contingency", "payback"}},
                                       {"penalty_terms", {"acquire", "global"}}});
  BriefProfile brief_;
  FinancialModel model_;
};

TEST_F(VoteTest, ScoreIsBasePlusStrengthsMinusExposures) {
  const auto v = vote_on("A phased pilot with a global launch later.", "Open a shop?");
  EXPECT_EQ(v.bonus_found, (std::vector<std::string>{"phased", "pilot"}));
  EXPECT_EQ(v.penalty_found, std::vector<std::string>{"global"});
  EXPECT_EQ(v.score, 60 + 20 - 10 + judgement(v));
  EXPECT_EQ(v.verdict, verdict_for(v.score, 60));
  // The parts add up to the score here because the sum stays inside 0..100 and needs no clamping.
  double total = 0;
  for (const auto& p : v.breakdown) total += p.points;
  EXPECT_EQ(v.score, static_cast<int>(std::lround(total)));
  EXPECT_NE(v.justification.find("\"phased\""), std::string::npos);
  EXPECT_EQ(v.risks.size(), v.mitigations.size());
  EXPECT_FALSE(v.challenges.empty());
}

TEST_F(VoteTest, AtMostThreeStrengthsCount) {
  const auto v = vote_on("phased pilot staged contingency payback", "x");
  EXPECT_EQ(v.bonus_found.size(), 5u);
  // Five terms at 10 each would add 50; the cap leaves 30, though all five are still reported as
  // found.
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
  // Criticality 0 adds 10 and 1 takes 10. The other parts cancel out because both votes share the
  // claim, brief and seeds.
  EXPECT_EQ(lenient.score - harsh.score, 20);
}

TEST_F(VoteTest, TheCashModelCountsAgainstAnOptionThatLosesMoneyOrCannotBeFunded) {
  const auto sound = vote_on("pilot", "Should we open a shop for $50,000? We expect sales of $40,000 a month at a 30% margin.");
  EXPECT_GT(part(sound, "cash model"), 0);
  const auto losing = vote_on("pilot", "Should we open a shop for $500,000? We expect sales of $5,000 a month at a 10% margin.");
  // The risk text expected below is written only for a fundable option, so the whole deduction
  // comes from the chance of loss: more than 20 points at a rate of 60 needs a chance above 0.58.
  EXPECT_LT(part(losing, "cash model"), -20);
  EXPECT_NE(losing.justification.find("chance of a negative net present value"), std::string::npos);
  EXPECT_TRUE(std::any_of(losing.risks.begin(), losing.risks.end(),
                          [](const std::string& r) { return r.find("the cash model gives a") != std::string::npos; }));
  const auto short_of_cash = vote_on("pilot", "Should we build a plant for $2M? We expect sales of $100,000 a month at "
                                               "a 30% margin. We have $500,000 in cash.");
  EXPECT_TRUE(std::any_of(short_of_cash.risks.begin(), short_of_cash.risks.end(), [](const std::string& r) {
    return r.find("more than the $500K the business holds") != std::string::npos;
  }));
  // The money gates weigh the model most.
  const auto& option = model_.options.front();
  // model_ still holds the short-of-cash case, where the funding gap alone takes 30 points at the
  // cost gate and 12 at the capability gate.
  EXPECT_LT(model_points("cost", option, model_).points, model_points("capability", option, model_).points);
}

TEST(Practicality, MissingBonusTermsKeepRuleOrder) {
  const auto rule = parse_rule({{"bonus_terms", {"phased", "pilot", "milestone"}}});
  // The plural "milestones" counts as a mention of "milestone", so only "phased" is left.
  EXPECT_EQ(missing_bonus_terms(rule, "a pilot with milestones"), std::vector<std::string>{"phased"});
}

}  // namespace
}  // namespace sagewell::engine
