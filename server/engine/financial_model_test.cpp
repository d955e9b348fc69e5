// The one financial model of a run: inputs taken from the roles of the brief's figures, what is
// assumed and said to be, conflicts resolved on the safe side, and each option's cash flows.
#include "engine/financial_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sagewell::engine {
namespace {

// Each figure here sits beside words that give its role (revenue, margin, rent, staff, sales,
// ramp, cash), and the closing question names three courses. The checks below depend on this exact
// wording, so changing an amount or an option here changes what they must expect.
const char* kBakery =
    "Harbor Lane Bakery has one store in Portland with $3.2M annual revenue and a 14% operating margin. We are "
    "deciding whether to open a second location in Beaverton by March 2026. Rent and fit-out would cost $42,000 per "
    "month, extra staff $28,000 per month, and we expect sales of about $150,000 per month after a 6-month ramp. We "
    "hold $350,000 in cash. Should we open now, wait a year, or start with a delivery kitchen?";

// Each call starts a new generator from seed 42, so no test depends on how many draws an earlier
// one made. It asks for 200 paths instead of the default kModelPaths, and the ensemble size check
// below relies on that number.
FinancialModel model_of(const std::string& brief, const std::vector<std::string>& context = {}) {
  Rng rng(42);
  return build_financial_model(profile_brief(brief, context), rng, 200);
}

// Case-sensitive substring search: it is enough that one line holds the part. The tests therefore
// pin key phrases of the model's messages, not whole sentences.
bool mentions(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST(FinancialModel, TheBakeryBriefGivesItsCostsSalesRampCashAndMargin) {
  const auto fm = model_of(kBakery);
  const auto& in = fm.inputs;
  EXPECT_FALSE(in.outlay_given);
  EXPECT_EQ(in.outlay, 0);  // the $3.2M is today's revenue, not an outlay
  ASSERT_EQ(in.recurring.size(), 2u);
  EXPECT_EQ(in.recurring[0].label, "rent and fit-out");
  EXPECT_EQ(in.recurring[0].monthly, 42000);
  EXPECT_EQ(in.recurring[1].label, "extra staff");
  // Costs from separate lines add up: 42,000 + 28,000.
  EXPECT_EQ(in.monthly_costs(), 70000);
  EXPECT_EQ(in.monthly_revenue, 150000);
  EXPECT_EQ(in.current_annual_revenue, 3.2e6);
  // The margin and the costs together fix variable_share. 14% of 150,000 leaves 21,000, and with
  // 70,000 of recurring costs 91,000 must remain after variable costs, so the share comes out near
  // 0.393 and not at its default of 0.78.
  EXPECT_DOUBLE_EQ(in.margin, 0.14);
  EXPECT_EQ(in.ramp_months, 6);
  EXPECT_EQ(in.cash_on_hand, 350000);
  EXPECT_EQ(in.deadline, "March 2026");
  // At full sales the margin is what is left after recurring and variable costs.
  EXPECT_NEAR(150000 * (1 - in.variable_share) - 70000, 150000 * 0.14, 1e-6);
  // ASSERT, because the indexing below would run past the end if the question gave fewer options.
  ASSERT_EQ(fm.options.size(), 3u);
  // "Wait a year" becomes a delay of twelve months on the cash flows, not a separate set of
  // figures.
  EXPECT_EQ(fm.options[1].model.start_delay_months, 12);
  EXPECT_LT(fm.options[2].model.monthly_fixed_costs, 70000);
  for (const auto& o : fm.options) {
    // The variable share is common to the options, while revenue and fixed costs are the option's
    // own. With the brief's full figures this is 150,000 x 0.6067 - 70,000 = 21,000 a month.
    EXPECT_NEAR(o.full_rate_profit, o.model.monthly_revenue * (1 - in.variable_share) - o.model.monthly_fixed_costs, 1e-6);
    EXPECT_GT(o.expected.peak_need, 0);
    EXPECT_TRUE(o.fundable);  // well within $350,000
    EXPECT_EQ(o.ensemble.paths.size(), 200u);
  }
  EXPECT_TRUE(mentions(fm.assumptions, "no one-time outlay"));
  EXPECT_TRUE(mentions(fm.assumptions, "wait a year"));
  EXPECT_TRUE(mentions(fm.assumptions, "delivery kitchen"));
  // A figure the brief states must not also be listed as assumed.
  EXPECT_FALSE(mentions(fm.assumptions, "cash the business holds"));  // it is given
}

// A brief without a single figure still has to give a complete model, with each default it fell
// back on spelled out for the reader.
TEST(FinancialModel, WhatTheBriefLeavesOutIsAssumedAndSaid) {
  const auto fm = model_of("Should we expand into corporate catering?");
  EXPECT_EQ(fm.inputs.outlay, 120'000);
  EXPECT_GT(fm.inputs.monthly_revenue, 0);
  EXPECT_TRUE(mentions(fm.assumptions, "assumes a one-time outlay of $120K"));
  EXPECT_TRUE(mentions(fm.assumptions, "operating margin of 22% is assumed"));
  EXPECT_TRUE(mentions(fm.assumptions, "cannot check"));
  EXPECT_TRUE(mentions(fm.assumptions, "full rate over 6 months"));
  // The question names no alternatives, so the standard courses are compared and none of them is
  // marked as named.
  EXPECT_EQ(fm.options.size(), 5u);  // the standard courses
  EXPECT_FALSE(fm.options.front().option.named);
}

TEST(FinancialModel, RevenueTakesItsPeriodOrComesFromPriceAndCustomers) {
  struct Case {
    const char* brief;
    double monthly_revenue;
  };
  // Amounts are brought to a month through the year: a week counts 52 / 12 times, so $8,000 a week
  // is about 34,667 a month, and a quarter is divided by three. For the subscribers, 15 x 52 x 300
  // / 12 gives 19,500. In the Germany case the answer is 100,000, not the 58,800 that 49 x 1,200
  // would give.
  const Case cases[] = {
      {"Should we open a second shop for $90,000? We expect revenue of $42,000 per month.", 42'000},
      {"Should we open a second shop? We expect sales of $8,000 per week.", 8'000 * 52 / 12.0},
      {"Should we open a second shop? We expect quarterly revenue of $150,000.", 50'000},
      {"Should we open a second shop? We expect $600,000 of annual sales.", 50'000},
      {"Should we open a second shop? We expect revenue of $600,000.", 50'000},  // no period: a year
      {"Should we charge $15 per week? We have 300 subscribers.", 15.0 * 52 * 300 / 12},
      {"Should we charge $99 a year? We have 300 subscribers.", 99.0 * 300 / 12},
      // Today's revenue stands in for a second site's when the brief names none for it.
      {"Should we open a second bakery for $250,000? Revenue is $42,000 per month.", 42'000},
      {"Should we acquire Norden for $12M? Norden has revenue of $8M a year.", 8e6 / 12},
      // A new market is assumed to reach half of today's revenue; price and customers then
      // describe today's business, not the new course.
      {"Should we expand into Germany for $600,000? Revenue is $2.4M a year, price is $49 per seat per month and "
       "we have 1,200 customers.",
       2.4e6 / 2 / 12},
  };
  for (const auto& c : cases) {
    // The brief is printed on failure, since the loop would otherwise not show which case broke.
    EXPECT_NEAR(model_of(c.brief).inputs.monthly_revenue, c.monthly_revenue, 1e-6) << c.brief;
  }
  // Revenue that was worked out, not read, has to say how it was reached.
  EXPECT_EQ(model_of("Should we charge $15 per week? We have 300 subscribers.").inputs.revenue_basis,
            "300 subscribers at $15 per week");
}

// The new revenue is the price step times the customers: (59 - 49) x 1,200 = 12,000 a month.
// Counting the full $59 would credit the plan with money the business already earns.
TEST(FinancialModel, APriceChangeWorksOnTheDifferenceEveryCustomerPays) {
  const auto fm = model_of("We sell a subscription at $49 per month to 1,200 customers. Should we raise the price to "
                           "$59 per month or keep it flat?");
  EXPECT_EQ(fm.inputs.monthly_revenue, 12'000);
  EXPECT_TRUE(fm.conflicts.empty());  // today's price and the proposed one do not disagree
  EXPECT_TRUE(mentions(fm.assumptions, "keep every customer"));
  ASSERT_EQ(fm.options.size(), 2u);
  EXPECT_TRUE(fm.options[1].option.status_quo);
  // Cash flows are measured against today's business, so keeping the price flat adds nothing and
  // its value is exactly zero.
  EXPECT_EQ(fm.options[1].summary.npv_mean, 0);
}

// The safe side depends on the role of the figure: the lower one for cash and margin, the higher
// one for a cost. Each disagreement is reported once.
TEST(FinancialModel, DisagreeingFiguresAreResolvedOnTheSafeSideAndSaid) {
  const auto cash = model_of("We have $200,000 in cash. Should we open a café for $150,000? Our bank balance is $120,000.");
  EXPECT_EQ(cash.inputs.cash_on_hand, 120'000);
  ASSERT_EQ(cash.conflicts.size(), 1u);
  EXPECT_NE(cash.conflicts[0].find("$200,000 and $120,000"), std::string::npos) << cash.conflicts[0];
  const auto margin = model_of("Our margin is 20%. Should we launch a new line for $300,000 with a 12% margin?");
  EXPECT_DOUBLE_EQ(margin.inputs.margin, 0.12);
  EXPECT_EQ(margin.conflicts.size(), 1u);
  const auto rent = model_of("Should we move to a bigger unit? Rent is $5,000 a month. The landlord now asks $6,500 per month for rent.");
  // Two figures for the same rent are a conflict, not two cost lines; adding them would give
  // 11,500.
  EXPECT_EQ(rent.inputs.monthly_costs(), 6'500);
  EXPECT_EQ(rent.conflicts.size(), 1u);
  // Costs the stated margin cannot carry: the brief's costs stand and the margin follows from them.
  const auto tight = model_of("Should we open a kiosk? Rent is $9,000 a month and we expect sales of $10,000 a month at a 20% margin.");
  // Rent takes 9,000 of the 10,000, so a 20% margin would need a variable share of -0.1. The share
  // stops at zero and the margin becomes 1,000 / 10,000 = 0.1.
  EXPECT_EQ(tight.inputs.variable_share, 0);
  EXPECT_NEAR(tight.inputs.margin, 0.1, 1e-9);
  EXPECT_TRUE(mentions(tight.conflicts, "not the 20%"));
}

// The $2M outlay alone is four times the cash, and 30% of 100,000 earns back only 30,000 a month.
TEST(FinancialModel, APlanTheCashCannotCarryHasAFundingGapAndIsHeldBack) {
  const auto fm = model_of("Should we build a plant for $2M? We expect sales of $100,000 a month at a 30% margin. "
                           "We have $500,000 in cash.");
  const auto& plan = fm.options.front();
  EXPECT_FALSE(plan.fundable);
  EXPECT_NEAR(plan.funding_gap, plan.expected.peak_need - 500'000, 1e-6);
  // Either reason is accepted here, because a plan this size can both lose money and outgrow the
  // cash.
  EXPECT_NE(model_hold(plan), ModelHold::none);
  // About 500 a month, or 18,000 over the default 36 months, is set against 500,000 spent. No cash
  // is named, so the plan counts as fundable and the loss is the one reason left to hold it back.
  const auto losing = model_of("Should we open a shop for $500,000? We expect sales of $5,000 a month at a 10% margin.");
  EXPECT_GT(losing.options.front().summary.probability_loss, 0.5);
  EXPECT_EQ(model_hold(losing.options.front()), ModelHold::loses_money);
}

// Figures are merged role by role: the outlay of the brief beats the one in the context, while
// cash and rent come from the two attached texts. The readings number those texts from 1.
TEST(FinancialModel, ContextFillsWhatTheBriefLeavesOpenAndTheBriefWins) {
  const auto fm = model_of("Should we open a second café for $80,000?",
                           {"We hold $90,000 in cash.", "The outlay would be $95,000. Rent of $4,000 per month."});
  EXPECT_EQ(fm.inputs.outlay, 80'000);  // the brief's own figure
  EXPECT_EQ(fm.inputs.cash_on_hand, 90'000);
  EXPECT_EQ(fm.inputs.monthly_costs(), 4'000);
  EXPECT_TRUE(mentions(fm.readings, "attached context 1"));
  EXPECT_TRUE(mentions(fm.readings, "attached context 2"));
}

// Amounts are compared exactly, without a tolerance, so any draw that does not come from the
// passed generator would show up here.
TEST(FinancialModel, SameBriefAndSeedGiveTheSameModel) {
  const auto a = model_of(kBakery);
  const auto b = model_of(kBakery);
  EXPECT_EQ(a.money_figures(), b.money_figures());
  EXPECT_EQ(a.assumptions, b.assumptions);
}

}  // namespace
}  // namespace sagewell::engine
