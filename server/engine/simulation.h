#pragma once
// The engine's financial model: a Monte Carlo ensemble of monthly cash paths for a decision,
// from the numbers of the brief. Each path draws a revenue driver as geometric Brownian motion,
// ramps it up over the first months, converts it to operating cash at the margin and
// accumulates it against the investment outlays.
#include <vector>

#include "engine/brief.h"
#include "engine/random.h"

namespace sagewell::engine {

struct CashModel {
  double investment = 120'000;
  double upfront_share = 1.0;     // share of the investment paid at month 0
  int second_tranche_month = 0;   // when the rest is paid (0: never split)
  double annual_revenue = 190'000;
  double margin = 0.22;
  double growth = 0.08;           // annual drift of the revenue driver
  double volatility = 0.30;       // annual volatility of the revenue driver
  int ramp_months = 6;            // revenue starts at 40% and reaches 100% after this
  int start_delay_months = 0;     // months before any revenue
  int horizon_months = 36;
  double discount_rate = 0.10;    // annual
};

// Stance adjustments to the base model, by the kind of recommendation being valued.
enum class Stance { proceed, phased, partner, defer, focus };

CashModel base_model(const FinancialInputs& inputs);
CashModel apply_stance(CashModel model, Stance stance);

struct PathResult {
  std::vector<double> cumulative;  // cumulative cash at months 0..horizon
  double npv = 0;
  int payback_month = -1;          // first month with cumulative cash >= 0, or -1
};

struct Ensemble {
  std::vector<PathResult> paths;
  std::vector<double> mean_path;  // mean cumulative cash per month
};

struct EnsembleSummary {
  double npv_mean = 0, npv_p10 = 0, npv_p50 = 0, npv_p90 = 0;
  double final_p10 = 0, final_p50 = 0, final_p90 = 0;
  double probability_payback = 0;  // share of paths paid back within the horizon
  double probability_loss = 0;     // share of paths with a negative NPV
  double median_payback_month = -1;  // among paths that pay back; -1 when none
};

PathResult simulate_path(const CashModel& model, Rng& rng);
Ensemble simulate(const CashModel& model, Rng& rng, int path_count);
EnsembleSummary summarize(const Ensemble& ensemble);
// Linear-interpolated quantile of unsorted values, p in [0, 1]; 0 for no values.
double quantile(std::vector<double> values, double p);

}  // namespace sagewell::engine
