#pragma once
// The engine's cash simulation: a Monte Carlo ensemble of monthly cash paths for one course of
// action. Each path draws the sales of the new course as geometric Brownian motion around its
// plan, ramps them up over the first months, keeps what is left after the costs that scale with
// sales and the recurring costs, and accumulates it against the one-time outlay.
#include <vector>

#include "engine/random.h"

namespace sagewell::engine {

struct CashModel {
  double outlay = 120'000;        // one-time spend
  double upfront_share = 1.0;     // share of the outlay paid when the course starts
  int second_tranche_month = 0;   // months after the start when the rest is paid (0: never split)
  double monthly_revenue = 16'000;  // sales a month at the full rate
  double monthly_fixed_costs = 0;   // recurring costs a month, from the start
  double variable_share = 0.78;     // costs that scale with sales, as a share of sales
  double growth = 0.03;           // annual drift of sales
  double volatility = 0.30;       // annual volatility of sales
  int ramp_months = 6;            // sales grow linearly to the full rate over these months
  int start_delay_months = 0;     // months before the course starts (outlay, costs and sales)
  int horizon_months = 36;
  double discount_rate = 0.10;    // annual
  double cash_on_hand = -1;       // what the business holds; below 0 when not known

  // Operating cash a month at the full rate: what the sales leave after all costs.
  double full_rate_profit() const { return monthly_revenue * (1.0 - variable_share) - monthly_fixed_costs; }
};

// Kinds of course a decision can take: commit, stage, partner, hold, fix the constraint.
enum class Stance { proceed, phased, partner, defer, focus };

struct PathResult {
  std::vector<double> cumulative;  // cumulative cash at months 0..horizon
  double npv = 0;
  double peak_need = 0;            // the deepest the cumulative cash goes below zero (>= 0)
  int payback_month = -1;          // first month the cash is back at zero after its low; 0 when never below
};

struct Ensemble {
  std::vector<PathResult> paths;
  std::vector<double> mean_path;  // mean cumulative cash per month
};

struct EnsembleSummary {
  double npv_mean = 0, npv_p10 = 0, npv_p50 = 0, npv_p90 = 0;
  double final_p10 = 0, final_p50 = 0, final_p90 = 0;
  double peak_need_p50 = 0, peak_need_p90 = 0;
  double probability_payback = 0;    // share of paths paid back within the horizon
  double probability_loss = 0;       // share of paths with a negative NPV
  double probability_unfunded = 0;   // share of paths needing more than the cash on hand
  double median_payback_month = -1;  // among paths that pay back; -1 when none
};

PathResult simulate_path(const CashModel& model, Rng& rng);
// The path with sales exactly on plan (no volatility).
PathResult expected_path(const CashModel& model);
Ensemble simulate(const CashModel& model, Rng& rng, int path_count);
EnsembleSummary summarize(const Ensemble& ensemble, double cash_on_hand = -1);
// Linear-interpolated quantile of unsorted values, p in [0, 1]; 0 for no values.
double quantile(std::vector<double> values, double p);

}  // namespace sagewell::engine
