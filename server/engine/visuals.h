#pragma once
// The typed visual blocks of a finished analysis: a risk matrix, the costs of the leading option
// over the horizon, its expected cumulative cash by year, the feasibility of each gate against
// the threshold and its net present value by scenario. Every amount comes from the run's model.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/brief.h"
#include "engine/financial_model.h"

namespace sagewell::engine {

struct RiskPoint {
  std::string label;
  int severity = 1;    // 1..5
  int likelihood = 1;  // 1..5
  std::string mitigation;
  int score = 0;       // the vote that raised it
};

struct GateScore {
  std::string name;
  double score = 0;
  std::string verdict;
};

struct VisualInputs {
  const BriefProfile& brief;
  const FinancialModel& model;
  const OptionOutlook& headline;   // the leading option
  std::string headline_title;
  std::vector<RiskPoint> risks;
  std::vector<GateScore> gates;
  double threshold = 80;
};

// Severity from the wording of a risk and the score of the vote that raised it; likelihood
// from that score. The label is the risk's first sentence, whole.
RiskPoint risk_point(const std::string& risk, const std::string& mitigation, int score);
nlohmann::json response_visuals(const VisualInputs& inputs);

}  // namespace sagewell::engine
