/*
 * Checks the simulation against figures that can be worked out by hand, and its random behaviour
 * by comparing runs with fixed seeds. calm_model supplies a plan without growth, volatility, ramp
 * or discounting, which tests then change one feature at a time, while others start from the
 * CashModel defaults. The summary is also tested on a hand-built ensemble, apart from the path
 * generator.
 */
#include "engine/simulation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sagewell::engine {
namespace {

TEST(Simulation, QuantileInterpolatesBetweenSortedValues) {
  EXPECT_EQ(quantile({}, 0.5), 0);
  EXPECT_EQ(quantile({4, 1, 3, 2}, 0.0), 1);
  EXPECT_EQ(quantile({4, 1, 3, 2}, 1.0), 4);
  EXPECT_DOUBLE_EQ(quantile({4, 1, 3, 2}, 0.5), 2.5);
  // The rank is 0.25, so the result is 10 + 0.25 x 10.
  EXPECT_DOUBLE_EQ(quantile({10, 20}, 0.25), 12.5);
}

CashModel calm_model() {
  CashModel m;
  m.outlay = 100'000;
  m.monthly_revenue = 10'000;
  m.variable_share = 0.75;
  m.monthly_fixed_costs = 0;
  m.growth = 0.0;
  m.volatility = 0.0;
  m.ramp_months = 0;
  m.horizon_months = 24;
  // Without discounting the NPV equals the final cumulative cash, which lets tests check both
  // against the same sum.
  m.discount_rate = 0.0;
  return m;
}

TEST(Simulation, WithoutVolatilityEveryPathFollowsTheCashFormula) {
  auto m = calm_model();
  Rng rng(1);
  const auto e = simulate(m, rng, 5);
  // 10,000 x 25% = 2,500 a month: paid back after 40 months, so not within 24.
  for (const auto& p : e.paths) {
    EXPECT_NEAR(p.cumulative[0], -100'000, 1e-6);
    EXPECT_NEAR(p.cumulative[24], -100'000 + 24 * 2'500, 1e-6);
    // 24 months of 2,500 bring back 60,000 of the 100,000 spent.
    EXPECT_NEAR(p.npv, -40'000, 1e-6);
    EXPECT_NEAR(p.peak_need, 100'000, 1e-6);
    EXPECT_EQ(p.payback_month, -1);
  }
  m.variable_share = 0.5;  // 5,000 a month: paid back in month 20
  Rng again(1);
  // After 20 months the cash is exactly zero, which already counts as paid back.
  EXPECT_EQ(simulate(m, again, 1).paths[0].payback_month, 20);
  EXPECT_EQ(expected_path(m).payback_month, 20);
}

TEST(Simulation, RecurringCostsRampAndDelayShapeTheMonths) {
  auto m = calm_model();
  m.outlay = 0;
  m.monthly_fixed_costs = 4'000;
  m.variable_share = 0.5;
  m.ramp_months = 4;
  const auto path = expected_path(m);
  // Month 1: a quarter of the sales (2,500), half of it kept (1,250), less 4,000 of costs.
  EXPECT_NEAR(path.cumulative[1], -2'750, 1e-6);
  // From month 4 the full 5,000 a month less 4,000.
  EXPECT_NEAR(path.cumulative[5] - path.cumulative[4], 1'000, 1e-6);
  EXPECT_NEAR(m.full_rate_profit(), 1'000, 1e-6);
  EXPECT_GT(path.peak_need, 0);
  // The path falls to -4,500 in month 3 and then gains 1,000 a month, so it first rises above zero
  // in month 8.
  EXPECT_GT(path.payback_month, 4);

  // The delay shifts the ramp as well: month 7 is the first active month and repeats the -2,750 of
  // month 1 above.
  m.start_delay_months = 6;
  m.outlay = 10'000;
  const auto later = expected_path(m);
  for (int month = 0; month < 6; ++month) EXPECT_EQ(later.cumulative[static_cast<std::size_t>(month)], 0) << month;
  EXPECT_NEAR(later.cumulative[6], -10'000, 1e-6);  // the outlay goes out when the plan starts
  EXPECT_NEAR(later.cumulative[7], -10'000 - 2'750, 1e-6);
}

TEST(Simulation, ANeedBeyondTheCashOnHandCountsAsUnfunded) {
  auto m = calm_model();
  Rng a(4), b(4);
  // Each path needs 100,000 at its deepest, which is more than 50,000 but less than the 150,000 of
  // the next check.
  EXPECT_DOUBLE_EQ(summarize(simulate(m, a, 10), 50'000).probability_unfunded, 1.0);
  EXPECT_DOUBLE_EQ(summarize(simulate(m, b, 10), 150'000).probability_unfunded, 0.0);
  Rng c(4);
  EXPECT_DOUBLE_EQ(summarize(simulate(m, c, 10)).probability_unfunded, 0.0);  // cash not known
}

TEST(Simulation, SameSeedSameEnsembleAndVolatilityWidensTheSpread) {
  CashModel m;
  Rng a(7), b(7);
  const auto first = simulate(m, a, 300);
  const auto second = simulate(m, b, 300);
  // Exact equality of doubles holds here because both runs take the same draws in the same order.
  EXPECT_EQ(first.mean_path, second.mean_path);
  auto calm = m;
  calm.volatility = 0.05;
  auto wild = m;
  wild.volatility = 0.6;
  // Equal seeds give both runs the same draws, so volatility alone accounts for the difference in
  // spread.
  Rng c(9), d(9);
  const auto s_calm = summarize(simulate(calm, c, 400));
  const auto s_wild = summarize(simulate(wild, d, 400));
  EXPECT_LT(s_calm.npv_p90 - s_calm.npv_p10, s_wild.npv_p90 - s_wild.npv_p10);
  EXPECT_LE(s_calm.npv_p10, s_calm.npv_p50);
  EXPECT_LE(s_calm.npv_p50, s_calm.npv_p90);
}

TEST(Simulation, StagedInvestmentPaysItsSecondTrancheLater) {
  CashModel m;
  m.upfront_share = 0.45;
  m.second_tranche_month = 6;
  m.volatility = 0;
  Rng rng(3);
  const auto path = simulate_path(m, rng);
  EXPECT_NEAR(path.cumulative[0], -m.outlay * m.upfront_share, 1e-6);
  const auto t = static_cast<std::size_t>(m.second_tranche_month);
  // The tranche is 55% of 120,000, or 66,000, against roughly 3,500 of operating cash in that
  // month.
  EXPECT_LT(path.cumulative[t], path.cumulative[t - 1]);  // the tranche outweighs that month's cash
}

TEST(Simulation, SummaryCountsPaybackAndLossShares) {
  Ensemble e;
  for (double npv : {-10.0, 5.0, 20.0, 30.0}) {
    PathResult p;
    p.npv = npv;
    // The path must not be empty, since summarize reads its last element as the final cash.
    p.cumulative = {-100, npv};
    p.payback_month = npv > 0 ? 1 : -1;
    e.paths.push_back(p);
  }
  const auto s = summarize(e);
  // One of the four NPVs is negative, three paths pay back, and the mean is 45 / 4.
  EXPECT_DOUBLE_EQ(s.probability_loss, 0.25);
  EXPECT_DOUBLE_EQ(s.probability_payback, 0.75);
  EXPECT_DOUBLE_EQ(s.npv_mean, 11.25);
  EXPECT_DOUBLE_EQ(s.median_payback_month, 1);
}

}  // namespace
}  // namespace sagewell::engine
