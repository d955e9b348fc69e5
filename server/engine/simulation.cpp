/*
 * Runs the cash simulation and reduces it to summary figures. simulate_path walks the months of
 * one path, and the rest builds on it: expected_path runs it with volatility off, simulate repeats
 * it on one shared generator and averages the results month by month, and summarize turns the
 * ensemble into quantiles and shares. The draws come from the Rng alone, so the same seed and
 * model repeat a result as long as the order of draws is kept.
 */
#include "engine/simulation.h"

#include <algorithm>
#include <cmath>

namespace sagewell::engine {

PathResult simulate_path(const CashModel& m, Rng& rng) {
  PathResult out;
  out.cumulative.reserve(static_cast<std::size_t>(m.horizon_months) + 1);
  const double monthly_rate = m.discount_rate / 12.0;
  const double sigma = m.volatility / std::sqrt(12.0);
  // Half the variance is taken off because exp() of a normal draw lifts the mean; the average
  // sales then grow at `growth`. With the defaults this is (0.03 - 0.045) / 12 = -0.00125 a month.
  const double drift = (m.growth - m.volatility * m.volatility / 2.0) / 12.0;
  const double upfront = m.outlay * m.upfront_share;
  // The value -1 matches no month, so no tranche is paid, and it also lets the payback test below
  // pass on cash alone.
  const int tranche_month = m.second_tranche_month > 0 ? m.start_delay_months + m.second_tranche_month : -1;
  double cash = 0, npv = 0, factor = 0, lowest = 0;
  int lowest_month = 0;
  auto spend = [&](double amount, double discount) {
    cash -= amount;
    npv -= amount / discount;
  };
  if (m.start_delay_months == 0) spend(upfront, 1.0);
  out.cumulative.push_back(cash);
  lowest = std::min(lowest, cash);
  for (int month = 1; month <= m.horizon_months; ++month) {
    const double discount = std::pow(1.0 + monthly_rate, month);
    if (m.start_delay_months > 0 && month == m.start_delay_months) spend(upfront, discount);
    if (month == tranche_month) spend(m.outlay - upfront, discount);
    const int active = month - m.start_delay_months;
    if (active > 0) {
      // Sales only move once the course is active, so a path takes one draw for each active month.
      factor += drift + sigma * rng.normal();
      const double ramp = m.ramp_months > 0 ? std::min(1.0, static_cast<double>(active) / m.ramp_months) : 1.0;
      const double sales = m.monthly_revenue * ramp * std::exp(factor);
      const double operating_cash = sales * (1.0 - m.variable_share) - m.monthly_fixed_costs;
      cash += operating_cash;
      npv += operating_cash / discount;
    }
    out.cumulative.push_back(cash);
    // The strict comparison keeps the first month of the low when later months merely equal it.
    if (cash < lowest) {
      lowest = cash;
      lowest_month = month;
    }
  }
  out.peak_need = -lowest;
  if (lowest >= 0) {
    out.payback_month = 0;
  } else {
    // The search starts after the low, and a return to zero before the second tranche is paid does
    // not count, as that payment is still to come. If no month qualifies, payback_month stays at
    // -1.
    for (int month = lowest_month + 1; month <= m.horizon_months; ++month) {
      if (out.cumulative[static_cast<std::size_t>(month)] >= 0 && month >= tranche_month) {
        out.payback_month = month;
        break;
      }
    }
  }
  out.npv = npv;
  return out;
}

PathResult expected_path(const CashModel& model) {
  CashModel calm = model;
  calm.volatility = 0;
  // With no volatility the drift alone moves sales; the draws are multiplied by zero.
  Rng unused(0);
  return simulate_path(calm, unused);
}

Ensemble simulate(const CashModel& model, Rng& rng, int path_count) {
  Ensemble out;
  const auto months = static_cast<std::size_t>(model.horizon_months) + 1;
  out.mean_path.assign(months, 0.0);
  for (int i = 0; i < path_count; ++i) {
    auto path = simulate_path(model, rng);
    for (std::size_t t = 0; t < months; ++t) out.mean_path[t] += path.cumulative[t];
    out.paths.push_back(std::move(path));
  }
  if (path_count > 0) {
    for (auto& v : out.mean_path) v /= path_count;
  }
  return out;
}

double quantile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // The rank is a fractional index into the sorted values: 300 values at p = 0.1 give 29.9, so the
  // result lies nine tenths of the way from values[29] to values[30].
  const double rank = (static_cast<double>(values.size()) - 1.0) * std::clamp(p, 0.0, 1.0);
  const auto i = static_cast<std::size_t>(std::floor(rank));
  if (i + 1 >= values.size()) return values[i];
  return values[i] + (rank - static_cast<double>(i)) * (values[i + 1] - values[i]);
}

EnsembleSummary summarize(const Ensemble& ensemble, double cash_on_hand) {
  EnsembleSummary s;
  if (ensemble.paths.empty()) return s;
  std::vector<double> npv, finals, paybacks, needs;
  int losses = 0, unfunded = 0;
  for (const auto& p : ensemble.paths) {
    npv.push_back(p.npv);
    finals.push_back(p.cumulative.back());
    needs.push_back(p.peak_need);
    // A payback month of 0, for a path that never went below zero, counts as paid back too.
    if (p.payback_month >= 0) paybacks.push_back(p.payback_month);
    if (p.npv < 0) ++losses;
    if (cash_on_hand >= 0 && p.peak_need > cash_on_hand) ++unfunded;
  }
  const double n = static_cast<double>(ensemble.paths.size());
  double total = 0;
  for (double v : npv) total += v;
  s.npv_mean = total / n;
  s.npv_p10 = quantile(npv, 0.1);
  s.npv_p50 = quantile(npv, 0.5);
  s.npv_p90 = quantile(npv, 0.9);
  s.final_p10 = quantile(finals, 0.1);
  s.final_p50 = quantile(finals, 0.5);
  s.final_p90 = quantile(finals, 0.9);
  s.peak_need_p50 = quantile(needs, 0.5);
  s.peak_need_p90 = quantile(needs, 0.9);
  s.probability_payback = static_cast<double>(paybacks.size()) / n;
  s.probability_loss = losses / n;
  s.probability_unfunded = unfunded / n;
  s.median_payback_month = paybacks.empty() ? -1 : quantile(paybacks, 0.5);
  return s;
}

}  // namespace sagewell::engine
