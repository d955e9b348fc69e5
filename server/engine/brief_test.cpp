#include "engine/brief.h"

#include <gtest/gtest.h>

#include "engine/simulation.h"

namespace sagewell::engine {
namespace {

TEST(Brief, QuantitiesAreReadWithTheirKindAndScale) {
  struct Case {
    const char* text;
    QuantityKind kind;
    double value;
  };
  const std::vector<Case> cases = {
      {"an outlay of $250,000", QuantityKind::money, 250000},
      {"about $1.2M in total", QuantityKind::money, 1.2e6},
      {"a budget of 300k", QuantityKind::money, 300000},
      {"€2 million", QuantityKind::money, 2e6},
      {"£45,500.50", QuantityKind::money, 45500.5},
      {"15000 dollars", QuantityKind::money, 15000},
      {"a 12% price rise", QuantityKind::percent, 0.12},
      {"20 percent", QuantityKind::percent, 0.2},
      {"within 18 months", QuantityKind::months, 18},
      {"over 3 years", QuantityKind::months, 36},
      {"we employ 45 people", QuantityKind::count, 45},
  };
  for (const auto& c : cases) {
    const auto found = find_quantities(c.text);
    ASSERT_EQ(found.size(), 1u) << c.text;
    EXPECT_EQ(found[0].kind, c.kind) << c.text;
    EXPECT_NEAR(found[0].value, c.value, 1e-6) << c.text;
  }
  EXPECT_TRUE(find_quantities("founded in 2019").empty());
}

TEST(Brief, TheBriefsCurrencyIsTheFirstOneItNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"Open a second bakery in Leeds for £250,000?", "£"},
      {"A €2 million plant, then $300k of tooling", "€"},
      {"Spend 15000 GBP on a pilot", "£"},
      {"Spend 40k euros on a pilot", "€"},
      {"Hire 12 engineers at a 300k budget", "$"},  // no currency named: dollars by default
      {"Should we open a café?", "$"},
  };
  for (const auto& [text, symbol] : cases) {
    EXPECT_EQ(profile_brief(text, {}).finance.currency, symbol) << text;
  }
  EXPECT_TRUE(find_quantities("no numbers at all").empty());
}

TEST(Brief, FinanceTakesTheOutlayRevenueMarginAndHorizonNamedInTheBrief) {
  const auto b = profile_brief(
      "Should we open a second bakery in Lyon for $250,000? Annual revenue is $600,000 at an 18% "
      "margin, with 6% growth expected over 36 months.",
      {});
  EXPECT_TRUE(b.finance.investment_given);
  EXPECT_EQ(b.finance.investment, 250000);
  EXPECT_TRUE(b.finance.revenue_given);
  EXPECT_EQ(b.finance.annual_revenue, 600000);
  EXPECT_TRUE(b.finance.margin_given);
  EXPECT_DOUBLE_EQ(b.finance.margin, 0.18);
  EXPECT_TRUE(b.finance.growth_given);
  EXPECT_DOUBLE_EQ(b.finance.growth, 0.06);
  EXPECT_EQ(b.finance.horizon_months, 36);
}

TEST(Brief, PricesAndCustomerCountsGiveRevenueNotAnOutlay) {
  const auto b = profile_brief(
      "Should we raise our subscription price from $49 to $59 per month? We have 1,200 customers and "
      "monthly churn of 3%.",
      {});
  EXPECT_FALSE(b.finance.investment_given);
  EXPECT_TRUE(b.finance.revenue_given);
  EXPECT_EQ(b.finance.annual_revenue, 49.0 * 12 * 1200);
  EXPECT_EQ(b.finance.revenue_basis, "1,200 customers at $49 per month");
  EXPECT_FALSE(b.finance.growth_given);  // churn is not growth
  const auto per = find_quantities("$59 per month, $500 a year, $12 each");
  ASSERT_EQ(per.size(), 3u);
  EXPECT_EQ(per[0].per, "month");
  EXPECT_EQ(per[1].per, "year");
  EXPECT_EQ(per[2].per, "");
}

// Amounts with a period are scaled to the model's year; the simulations receive the result.
TEST(Brief, PeriodsScaleAmountsToTheYearTheSimulationsUse) {
  struct Case {
    const char* brief;
    double annual_revenue;  // what base_model hands the simulations
    const char* per;        // the period read on the first amount
  };
  const Case cases[] = {
      {"Should we open a second bakery for $250,000? Revenue is $42,000 per month.", 504'000, ""},
      {"Should we expand? Our revenue is $42,000 a month and the fit-out costs $90,000.", 504'000, "month"},
      {"Should we expand? Revenue of $42,000 monthly; the fit-out costs $90,000.", 504'000, "month"},
      {"Should we expand? Sales are $8,000 per week.", 416'000, "week"},
      {"Should we expand? Sales are $8,000 weekly.", 416'000, "week"},
      {"Should we expand? Quarterly revenue of $150,000 and a $200,000 outlay.", 600'000, "quarter"},
      {"Should we expand? Revenue is $150k per quarter.", 600'000, "quarter"},
      {"Should we expand? Revenue is $600,000 per year.", 600'000, "year"},
      {"Should we expand? Revenue is $600,000 annually.", 600'000, "year"},
      {"Should we expand? Annual revenue is $600,000.", 600'000, "year"},
      {"Should we expand? MRR is $20,000 and growing.", 240'000, "month"},
      {"Should we expand? Revenue is $600,000.", 600'000, ""},  // no period: a year's revenue
      {"Should we charge $15 per week? We have 300 subscribers.", 15.0 * 52 * 300, "week"},
      {"Should we charge $120 per quarter? We have 300 subscribers.", 120.0 * 4 * 300, "quarter"},
      {"Should we charge $99 a year? We have 300 subscribers.", 99.0 * 300, "year"},
  };
  for (const auto& c : cases) {
    const auto b = profile_brief(c.brief, {});
    ASSERT_FALSE(b.quantities.empty()) << c.brief;
    EXPECT_EQ(b.quantities.front().per, c.per) << c.brief;
    EXPECT_TRUE(b.finance.revenue_given) << c.brief;
    EXPECT_DOUBLE_EQ(base_model(b.finance).annual_revenue, c.annual_revenue) << c.brief;
  }
  // A monthly revenue is not an outlay: the outlay named beside it stays.
  const auto b = profile_brief("Should we expand? Our revenue is $42,000 a month and the fit-out costs $90,000.", {});
  EXPECT_EQ(b.finance.investment, 90'000);
  EXPECT_EQ(profile_brief("Should we charge $15 per week? We have 300 subscribers.", {}).finance.revenue_basis,
            "300 subscribers at $15 per week");
}

TEST(Brief, WithoutNumbersTheModelUsesStatedAssumptions) {
  const auto b = profile_brief("Should we expand into corporate catering?", {});
  EXPECT_FALSE(b.finance.investment_given);
  EXPECT_GT(b.finance.investment, 0);
  EXPECT_EQ(b.finance.horizon_months, 36);
}

TEST(Brief, SubjectAndTopicComeFromTheDecisionClause) {
  struct Case {
    const char* brief;
    const char* subject;
    const char* topic;
  };
  const std::vector<Case> cases = {
      {"Should we open a second bakery in Lyon? We have savings.", "open a second bakery in Lyon",
       "the plan to open a second bakery in Lyon"},
      {"We are considering entering the German market, given our growth.",
       "entering the German market", "the option of entering the German market"},
      {"Our firm wants to acquire a regional competitor for $3M.", "acquire a regional competitor",
       "the plan to acquire a regional competitor"},
      {"Is it worth it to hire two more engineers", "hire two more engineers",
       "the plan to hire two more engineers"},
      {"Raise prices by 1.5 percent.", "raise prices by 1.5 percent", "the proposal (raise prices by 1.5 percent)"},
  };
  for (const auto& c : cases) {
    const auto b = profile_brief(c.brief, {});
    EXPECT_EQ(b.subject, c.subject) << c.brief;
    EXPECT_EQ(b.topic, c.topic) << c.brief;
  }
}

TEST(Brief, KeywordsSkipFillerAndContextAddsItsOwn) {
  const auto b = profile_brief("Should we open a bakery? The bakery would sell bread and pastries.",
                               {"Catering contracts with offices nearby."});
  ASSERT_FALSE(b.keywords.empty());
  EXPECT_EQ(b.keywords[0], "bakery");
  for (const auto& k : b.keywords) EXPECT_NE(k, "should");
  EXPECT_NE(std::find(b.context_keywords.begin(), b.context_keywords.end(), "catering"), b.context_keywords.end());
}

}  // namespace
}  // namespace sagewell::engine
