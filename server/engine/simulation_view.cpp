/*
 * Converts a finished simulation into the JSON fields of its event, rounding amounts for display.
 * Metrics, inputs, variables and outputs are built first; then the distribution flag selects
 * either a histogram of NPV samples or a set of cash paths with their mean. Each branch completes
 * both the chart data and the spec, and the histogram branch also adds its samples to the outputs.
 * The spec refers to those outputs by selector, so output keys and selectors have to change
 * together.
 */
#include "engine/simulation_view.h"

#include <cmath>

namespace sagewell::engine {
namespace {

using nlohmann::json;

// These caps bound the size of the event; the metrics and the mean path still come from the whole
// ensemble.
constexpr std::size_t kShownPaths = 16;
constexpr std::size_t kShownSamples = 240;

double round1(double v) { return std::round(v * 10.0) / 10.0; }
// Rounds to the nearest multiple of `step`, which must not be zero: 12,345 with a step of 100
// gives 12,300.
double round_to(double v, double step) { return std::round(v / step) * step; }

// The index of a value is its month, so x starts at 0 with the cash at the outset.
json points_json(const std::vector<double>& values, double step) {
  json out = json::array();
  for (std::size_t t = 0; t < values.size(); ++t) {
    out.push_back({{"x", static_cast<int>(t)}, {"y", round_to(values[t], step)}});
  }
  return out;
}

}  // namespace

json simulation_fields(const SimulationRun& sim) {
  const auto& m = sim.model;
  const auto& s = sim.summary;
  // The explicit json::array keeps this a list; a bare brace list leaves it to the library to
  // choose between array and object.
  json metrics = json::array({{{"name", "npv_median"}, {"value", round_to(s.npv_p50, 100)}},
                              {{"name", "npv_p10"}, {"value", round_to(s.npv_p10, 100)}},
                              {{"name", "npv_p90"}, {"value", round_to(s.npv_p90, 100)}},
                              {{"name", "payback_probability"}, {"value", round1(s.probability_payback * 100)}},
                              {{"name", "loss_probability"}, {"value", round1(s.probability_loss * 100)}}});
  // This leaves out -1, when no path pays back, and 0, when the median path was never below zero.
  if (s.median_payback_month > 0) {
    metrics.push_back({{"name", "median_payback_months"}, {"value", round1(s.median_payback_month)}});
  }
  json inputs = {{"outlay", round_to(m.outlay, 1)},
                 {"monthly_revenue", round_to(m.monthly_revenue, 1)},
                 {"monthly_fixed_costs", round_to(m.monthly_fixed_costs, 1)},
                 {"variable_share", std::round(m.variable_share * 1000) / 1000},
                 {"growth", m.growth},
                 {"volatility", std::round(m.volatility * 1000) / 1000},
                 {"horizon_months", m.horizon_months},
                 {"paths", sim.ensemble.paths.size()}};
  // A negative value means the cash is not known, so the key is left out rather than shown as an
  // amount.
  if (m.cash_on_hand >= 0) inputs["cash_on_hand"] = round_to(m.cash_on_hand, 1);
  json variables = {{"discount_rate", m.discount_rate},
                    {"ramp_months", m.ramp_months},
                    {"upfront_share", m.upfront_share},
                    {"second_tranche_month", m.second_tranche_month},
                    {"start_delay_months", m.start_delay_months}};
  // Probabilities are shares to three decimals here but percentages to one decimal in the metrics:
  // 0.3472 becomes 0.347 here and 34.7 there.
  json outputs = {{"npv_mean", round_to(s.npv_mean, 100)},
                  {"npv_p10", round_to(s.npv_p10, 100)},
                  {"npv_p50", round_to(s.npv_p50, 100)},
                  {"npv_p90", round_to(s.npv_p90, 100)},
                  {"payback_probability", std::round(s.probability_payback * 1000) / 1000},
                  {"loss_probability", std::round(s.probability_loss * 1000) / 1000},
                  {"mean_path", points_json(sim.ensemble.mean_path, 100)}};
  json data = {{"title", sim.name},
               {"status", "ready"},
               {"metrics", metrics}};
  json spec = {{"spec_version", 1}, {"intent", "graph"}, {"artifact_id", sim.id}};
  if (sim.distribution) {
    json samples = json::array();
    // Takes the first paths in the order they were simulated, without sorting, and fewer than the
    // cap when the ensemble is smaller.
    for (std::size_t i = 0; i < sim.ensemble.paths.size() && i < kShownSamples; ++i) {
      samples.push_back(round_to(sim.ensemble.paths[i].npv, 10));
    }
    outputs["npv_samples"] = samples;
    data["kind"] = "distribution";
    data["label"] = "Net present value over " + std::to_string(m.horizon_months) + " months, " +
                    std::to_string(sim.ensemble.paths.size()) + " simulated paths";
    data["values"] = samples;
    data["x_label"] = "Net present value (" + sim.currency + ")";
    // The selector names the npv_samples key that this branch has just added to the outputs.
    spec["data_binding"] = {{"source", "analysis_event"}, {"selector", "$.outputs.npv_samples"}};
    spec["graph"] = {{"kind", "hist"},
                     {"x_axis", {{"field", "value"}, {"label", "Net present value (" + sim.currency + ")"}}},
                     {"y_axis", {{"field", "count"}, {"label", "Paths"}}},
                     {"series", json::array({{{"id", "npv"}, {"values", samples}}})}};
  } else {
    json series = json::array();
    // The ids count from 1, so the first path is "path-1".
    for (std::size_t i = 0; i < sim.ensemble.paths.size() && i < kShownPaths; ++i) {
      series.push_back({{"id", "path-" + std::to_string(i + 1)},
                        {"role", "sample"},
                        {"points", points_json(sim.ensemble.paths[i].cumulative, 100)}});
    }
    // The mean reuses the rounded points already in the outputs, so the chart and the outputs
    // agree exactly.
    series.push_back({{"id", "mean"}, {"role", "mean"}, {"points", outputs["mean_path"]}});
    data["kind"] = "path_ensemble";
    data["label"] = "Cumulative cash over " + std::to_string(m.horizon_months) + " months, " +
                    std::to_string(sim.ensemble.paths.size()) + " simulated paths";
    data["series"] = series;
    data["x_label"] = "Month";
    data["y_label"] = "Cumulative cash (" + sim.currency + ")";
    spec["data_binding"] = {{"source", "analysis_event"}, {"selector", "$.outputs.mean_path"}};
    spec["graph"] = {{"kind", "line"},
                     {"x_axis", {{"field", "x"}, {"label", "Month"}}},
                     {"y_axis", {{"field", "y"}, {"label", "Cumulative cash (" + sim.currency + ")"}}},
                     {"series", json::array({{{"id", "mean"}, {"data", outputs["mean_path"]}}})}};
  }
  json fields = json::object();
  fields["simulation_id"] = sim.id;
  fields["simulation_name"] = sim.name;
  fields["inputs"] = inputs;
  fields["variables"] = variables;
  fields["outputs"] = outputs;
  // Both branches set the label, so it is present for either kind of chart.
  fields["visualization"] = {{"status", "ready"},
                             {"label", data["label"]},
                             {"visualization_data", data},
                             {"spec", spec}};
  // The same spec is given twice, inside the visualization and at the top level, so it must be
  // complete before this point.
  fields["visualization_spec"] = spec;
  return fields;
}

}  // namespace sagewell::engine
