/*
 * Turns the results of a finished analysis into a JSON array of chart blocks, each with its id,
 * type, titles, data rows and field descriptions. risk_point first maps the wording and score of
 * one risk to a point on the matrix; the caller collects such points in the inputs of
 * response_visuals, which appends the blocks in a fixed order. A block whose data is missing is
 * left out, except the net present value scenarios, which are appended on every call. Amounts in
 * the data stay plain numbers with their currency in the field's unit, and only titles and
 * subtitles carry formatted text.
 */
#include "engine/visuals.h"

#include <algorithm>
#include <cmath>

#include "engine/text.h"

namespace sagewell::engine {
namespace {

using nlohmann::json;


}  // namespace

RiskPoint risk_point(const std::string& risk, const std::string& mitigation, int score) {
  RiskPoint p;
  auto label = risk;
  for (const char* prefix : {"High risk: ", "Moderate risk: "}) {
    // Only a prefix at the very start is cut: "High risk: costs overrun." ends up as the label
    // "Costs overrun".
    if (label.rfind(prefix, 0) == 0) label = label.substr(std::string(prefix).size());
  }
  while (!label.empty() && label.back() == '.') label.pop_back();
  p.label = capitalize(label);
  // Reads the untouched `risk`, because `label` has lost its prefix by now.
  const bool high = risk.rfind("High risk", 0) == 0;
  const bool moderate = risk.rfind("Moderate risk", 0) == 0;
  // A high risk scored 49 gets severity 5, one scored 50 gets 4. Wording with neither prefix gets
  // 2, so 1 is not produced here.
  p.severity = high ? (score < 50 ? 5 : 4) : moderate ? 3 : 2;
  // The lower the score, the likelier the risk, one step for every 20 points: 60 gives 40 / 20 + 1
  // = 3. A score of 0 would give 6, which the clamp brings back to 5.
  p.likelihood = std::clamp(static_cast<int>(std::lround((100.0 - score) / 20.0)) + 1, 1, 5);
  p.mitigation = mitigation;
  p.score = score;
  return p;
}

// Amounts go out as the model computed them, unrounded: rounded, one near a boundary would read as
// another figure than the report's ("$61K" against "$60K").
json response_visuals(const VisualInputs& in) {
  json blocks = json::array();
  const auto& fm = in.model;
  const auto& o = in.headline;
  const auto& m = o.model;
  const auto currency = fm.inputs.currency;

  json risks = json::array();
  // Takes the first 12 risks in the caller's order; nothing is sorted here, so the caller must put
  // the important ones first.
  for (std::size_t i = 0; i < in.risks.size() && i < 12; ++i) {
    const auto& r = in.risks[i];
    risks.push_back({{"label", r.label},
                     {"severity", r.severity},
                     {"likelihood", r.likelihood},
                     {"score", r.score},
                     {"mitigation", r.mitigation}});
  }
  if (!risks.empty()) {
    blocks.push_back({{"id", "risk-matrix"},
                      {"type", "risk_matrix"},
                      {"title", "Risk matrix"},
                      {"subtitle", "Risks raised by the practicality gates, by severity and likelihood"},
                      {"data", risks},
                      {"fields", json::array({{{"key", "severity"}, {"label", "Severity"}, {"unit", ""}},
                                              {{"key", "likelihood"}, {"label", "Likelihood"}, {"unit", ""}}})}});
  }

  // What the leading option spends over the horizon: its outlay and each recurring cost.
  const int active = std::max(0, m.horizon_months - m.start_delay_months);
  // Recurring costs count only for the months after the start: a 36-month horizon with a 6-month
  // delay leaves 30. A delay longer than the horizon leaves 0, and the recurring costs then drop
  // out.
  json costs = json::array();
  double total = 0;
  auto add_cost = [&](const std::string& label, double value) {
    // Letting in only positive values keeps `total` above zero as soon as `costs` has one entry,
    // which the division for the shares relies on.
    if (value <= 0) return;
    costs.push_back({{"label", label}, {"value", value}});
    total += value;
  };
  // This is the whole outlay, also when the model pays it in two tranches.
  add_cost("One-time outlay", m.outlay);
  for (const auto& c : fm.inputs.recurring) {
    // For example 2,000 a month at a cost scale of 0.5 over 30 months adds 30,000.
    add_cost(capitalize(c.label) + " over " + std::to_string(active) + " months", c.monthly * o.option.cost_scale * active);
  }
  // Needs the final total, hence a second pass. The share is a percentage with one decimal: 30,000
  // of 80,000 gives 375 / 10 = 37.5. Each share is rounded by itself, so three equal costs show
  // 33.3 each and add up to 99.9.
  for (auto& c : costs) c["share"] = std::round(c["value"].get<double>() / total * 1000.0) / 10.0;
  if (!costs.empty()) {
    blocks.push_back({{"id", "cost-composition"},
                      {"type", "cost_composition"},
                      {"title", "What \"" + in.headline_title + "\" spends over " + std::to_string(m.horizon_months) + " months"},
                      {"subtitle", "Outlay and recurring costs in the model, " + fm.money(total) + " in total"},
                      {"data", costs},
                      {"fields", json::array({{{"key", "value"}, {"label", "Amount"}, {"unit", currency}}})}});
  }

  json timeline = json::array();
  const auto years = yearly_cash(o);
  for (std::size_t y = 0; y < years.size(); ++y) {
    timeline.push_back({{"label", "Year " + std::to_string(y + 1)},
                        {"year", y + 1},
                        {"value", years[y]}});
  }
  // One year would be a single point with no course to show, so the block needs at least two.
  if (timeline.size() >= 2) {
    blocks.push_back({{"id", "cash-timeline"},
                      {"type", "cash_timeline"},
                      {"title", "Expected cumulative cash by year: " + in.headline_title},
                      {"subtitle", "Mean of the simulated paths, after outlay and costs"},
                      {"data", timeline},
                      {"fields", json::array({{{"key", "value"}, {"label", "Cumulative cash"}, {"unit", currency}}})}});
  }

  json gates = json::array();
  for (const auto& g : in.gates) {
    gates.push_back({{"label", g.name}, {"value", std::round(g.score * 10.0) / 10.0}, {"verdict", g.verdict}});
  }
  if (!gates.empty()) {
    char threshold[32];
    // The label shows whole points while the line is drawn at the exact threshold: 82.4 reads
    // "Threshold 82".
    std::snprintf(threshold, sizeof threshold, "Threshold %.0f", in.threshold);
    blocks.push_back({{"id", "gate-feasibility"},
                      {"type", "feasibility_by_gate"},
                      {"title", "Feasibility by practicality gate"},
                      {"subtitle", "Average score of each gate across the recommendations"},
                      {"data", gates},
                      {"fields", json::array({{{"key", "value"}, {"label", "Feasibility score"}, {"unit", ""}}})},
                      {"reference_lines", json::array({{{"metric", "value"}, {"value", in.threshold}, {"label", threshold}}})}});
  }

  const auto& s = o.summary;
  // Has no emptiness check, as the three percentiles come from the headline's summary, which is
  // there on each call.
  blocks.push_back({{"id", "scenario-npv"},
                    {"type", "scenario_npv"},
                    {"title", "Net present value by scenario: " + in.headline_title},
                    {"subtitle", "Percentiles of the simulated outcomes over " + std::to_string(m.horizon_months) + " months"},
                    {"data", json::array({{{"scenario", "Downside (P10)"}, {"value", s.npv_p10}},
                                          {{"scenario", "Base (P50)"}, {"value", s.npv_p50}},
                                          {{"scenario", "Upside (P90)"}, {"value", s.npv_p90}}})},
                    {"fields", json::array({{{"key", "value"}, {"label", "Net present value"}, {"unit", currency}}})},
                    {"reference_lines", json::array({{{"metric", "value"}, {"value", 0}, {"label", "Break-even"}}})}});
  return blocks;
}

}  // namespace sagewell::engine
