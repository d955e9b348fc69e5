#include "engine/simulation.h"

#include <algorithm>
#include <cmath>

namespace sagewell::engine {

CashModel base_model(const FinancialInputs& inputs) {
  CashModel m;
  m.investment = std::max(inputs.investment, 1000.0);
  m.annual_revenue = inputs.revenue_given ? inputs.annual_revenue : m.investment * 1.6;
  m.margin = inputs.margin;
  m.growth = std::clamp(inputs.growth, -0.5, 1.5);
  m.horizon_months = std::clamp(inputs.horizon_months, 12, 120);
  return m;
}

CashModel apply_stance(CashModel m, Stance stance) {
  switch (stance) {
    case Stance::proceed:
      break;
    case Stance::phased:
      m.upfront_share = 0.45;
      m.second_tranche_month = 6;
      m.volatility *= 0.8;
      m.ramp_months = 8;
      break;
    case Stance::partner:
      m.investment *= 0.6;
      m.margin *= 0.75;
      m.volatility *= 0.8;
      break;
    case Stance::defer:
      m.start_delay_months = 6;
      m.volatility *= 0.7;
      break;
    case Stance::focus:
      m.investment *= 0.8;
      m.margin *= 1.05;
      m.volatility *= 0.9;
      break;
  }
  return m;
}

PathResult simulate_path(const CashModel& m, Rng& rng) {
  PathResult out;
  out.cumulative.reserve(static_cast<std::size_t>(m.horizon_months) + 1);
  const double monthly_rate = m.discount_rate / 12.0;
  const double sigma = m.volatility / std::sqrt(12.0);
  const double drift = (m.growth - m.volatility * m.volatility / 2.0) / 12.0;
  const double upfront = m.investment * m.upfront_share;
  double cash = -upfront;
  double npv = -upfront;
  double log_revenue = std::log(std::max(m.annual_revenue, 1.0));
  out.cumulative.push_back(cash);
  for (int month = 1; month <= m.horizon_months; ++month) {
    const double discount = std::pow(1.0 + monthly_rate, month);
    if (m.second_tranche_month > 0 && month == m.second_tranche_month) {
      const double tranche = m.investment - upfront;
      cash -= tranche;
      npv -= tranche / discount;
    }
    const int active = month - m.start_delay_months;
    if (active > 0) {
      log_revenue += drift + sigma * rng.normal();
      const double ramp =
          m.ramp_months > 0 ? std::min(1.0, 0.4 + 0.6 * (active - 1) / m.ramp_months) : 1.0;
      const double operating_cash = std::exp(log_revenue) * ramp * m.margin / 12.0;
      cash += operating_cash;
      npv += operating_cash / discount;
    }
    out.cumulative.push_back(cash);
    if (out.payback_month < 0 && cash >= 0 && month >= m.second_tranche_month) {
      out.payback_month = month;
    }
  }
  out.npv = npv;
  return out;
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
  const double rank = (static_cast<double>(values.size()) - 1.0) * std::clamp(p, 0.0, 1.0);
  const auto i = static_cast<std::size_t>(std::floor(rank));
  if (i + 1 >= values.size()) return values[i];
  return values[i] + (rank - static_cast<double>(i)) * (values[i + 1] - values[i]);
}

EnsembleSummary summarize(const Ensemble& ensemble) {
  EnsembleSummary s;
  if (ensemble.paths.empty()) return s;
  std::vector<double> npv, finals, paybacks;
  int losses = 0;
  for (const auto& p : ensemble.paths) {
    npv.push_back(p.npv);
    finals.push_back(p.cumulative.back());
    if (p.payback_month >= 0) paybacks.push_back(p.payback_month);
    if (p.npv < 0) ++losses;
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
  s.probability_payback = static_cast<double>(paybacks.size()) / n;
  s.probability_loss = losses / n;
  s.median_payback_month = paybacks.empty() ? -1 : quantile(paybacks, 0.5);
  return s;
}

}  // namespace sagewell::engine
