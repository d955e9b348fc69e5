#include "engine/visuals.h"

#include <algorithm>
#include <cmath>

#include "engine/text.h"

namespace sagewell::engine {
namespace {

using nlohmann::json;

struct Share {
  const char* label;
  double share;
};

std::vector<Share> cost_shares(const std::string& decision_type) {
  if (decision_type == "m_and_a") {
    return {{"Purchase price", 0.70}, {"Due diligence and advisers", 0.08}, {"Integration", 0.12},
            {"Working capital", 0.05}, {"Contingency", 0.05}};
  }
  if (decision_type == "pricing") {
    return {{"Customer research", 0.25}, {"Systems and billing changes", 0.30},
            {"Sales enablement", 0.20}, {"Expected churn cost", 0.15}, {"Contingency", 0.10}};
  }
  if (decision_type == "business_model_change") {
    return {{"Product and platform work", 0.35}, {"Transition costs", 0.20}, {"Marketing", 0.15},
            {"Hiring and training", 0.20}, {"Contingency", 0.10}};
  }
  return {{"Fit-out and equipment", 0.35}, {"Working capital", 0.20}, {"Launch marketing", 0.15},
          {"Hiring and training", 0.15}, {"Permits and professional fees", 0.05},
          {"Contingency", 0.10}};
}

double round_to(double v, double step) { return std::round(v / step) * step; }

}  // namespace

RiskPoint risk_point(const std::string& risk, const std::string& mitigation, int score) {
  RiskPoint p;
  auto label = risk;
  for (const char* prefix : {"High risk: ", "Moderate risk: "}) {
    if (label.rfind(prefix, 0) == 0) label = label.substr(std::string(prefix).size());
  }
  p.label = capitalize(first_words(label, 14));
  const bool high = risk.rfind("High risk", 0) == 0;
  const bool moderate = risk.rfind("Moderate risk", 0) == 0;
  p.severity = high ? (score < 50 ? 5 : 4) : moderate ? 3 : 2;
  p.likelihood = std::clamp(static_cast<int>(std::lround((100.0 - score) / 20.0)) + 1, 1, 5);
  p.mitigation = mitigation;
  p.score = score;
  return p;
}

std::string guess_decision_type(const BriefProfile& brief) {
  const auto text = lower(brief.problem);
  for (const char* cue : {"acquir", "acquisition", "merger", "buy out", "buyout", "take over"}) {
    if (text.find(cue) != std::string::npos) return "m_and_a";
  }
  for (const char* cue : {"price", "pricing", "discount", "subscription fee"}) {
    if (text.find(cue) != std::string::npos) return "pricing";
  }
  for (const char* cue : {"business model", "subscription", "platform", "licens", "franchis"}) {
    if (text.find(cue) != std::string::npos) return "business_model_change";
  }
  return "market_entry";
}

json response_visuals(const VisualInputs& in) {
  json blocks = json::array();

  json risks = json::array();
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

  const auto type = in.decision_type.empty() ? guess_decision_type(in.brief) : in.decision_type;
  json costs = json::array();
  for (const auto& s : cost_shares(type)) {
    costs.push_back({{"label", s.label},
                     {"value", round_to(in.model.investment * s.share, 100)},
                     {"share", std::round(s.share * 1000.0) / 10.0}});
  }
  blocks.push_back({{"id", "cost-composition"},
                    {"type", "cost_composition"},
                    {"title", "Cost composition of the investment"},
                    {"subtitle", std::string(in.brief.finance.investment_given ? "From the outlay in the brief"
                                                                              : "Assumed outlay") +
                                     ", " + format_money(in.model.investment, in.brief.finance.currency) + " in total"},
                    {"data", costs},
                    {"fields", json::array({{{"key", "value"}, {"label", "Amount"}, {"unit", in.brief.finance.currency}}})}});

  json timeline = json::array();
  const int years = in.model.horizon_months / 12;
  for (int y = 1; y <= years; ++y) {
    const auto month = static_cast<std::size_t>(y * 12);
    if (month >= in.ensemble.mean_path.size()) break;
    timeline.push_back({{"label", "Year " + std::to_string(y)},
                        {"year", y},
                        {"value", round_to(in.ensemble.mean_path[month], 100)}});
  }
  if (timeline.size() >= 2) {
    blocks.push_back({{"id", "cash-timeline"},
                      {"type", "royalty_timeline"},
                      {"title", "Expected cumulative cash by year"},
                      {"subtitle", "Mean of the simulated paths, after the investment"},
                      {"data", timeline},
                      {"fields", json::array({{{"key", "value"}, {"label", "Cumulative cash"}, {"unit", in.brief.finance.currency}}})}});
  }

  json gates = json::array();
  for (const auto& g : in.gates) {
    gates.push_back({{"label", g.name}, {"value", std::round(g.score * 10.0) / 10.0}, {"verdict", g.verdict}});
  }
  if (!gates.empty()) {
    char threshold[32];
    std::snprintf(threshold, sizeof threshold, "Threshold %.0f", in.threshold);
    blocks.push_back({{"id", "gate-feasibility"},
                      {"type", "feasibility_by_gate"},
                      {"title", "Feasibility by practicality gate"},
                      {"subtitle", "Average score of each gate across the recommendations"},
                      {"data", gates},
                      {"fields", json::array({{{"key", "value"}, {"label", "Feasibility score"}, {"unit", ""}}})},
                      {"reference_lines", json::array({{{"metric", "value"}, {"value", in.threshold}, {"label", threshold}}})}});
  }

  const auto& s = in.summary;
  blocks.push_back({{"id", "scenario-npv"},
                    {"type", "scenario_npv"},
                    {"title", "Net present value by scenario"},
                    {"subtitle", "Percentiles of the simulated outcomes"},
                    {"data", json::array({{{"scenario", "Downside (P10)"}, {"value", round_to(s.npv_p10, 100)}},
                                          {{"scenario", "Base (P50)"}, {"value", round_to(s.npv_p50, 100)}},
                                          {{"scenario", "Upside (P90)"}, {"value", round_to(s.npv_p90, 100)}}})},
                    {"fields", json::array({{{"key", "value"}, {"label", "Net present value"}, {"unit", in.brief.finance.currency}}})},
                    {"reference_lines", json::array({{{"metric", "value"}, {"value", 0}, {"label", "Break-even"}}})}});
  return blocks;
}

}  // namespace sagewell::engine
