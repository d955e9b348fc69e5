#pragma once
// The typed visual blocks of a finished analysis: a risk matrix, the cost composition of the
// investment, the cumulative cash timeline, the feasibility of each gate against the threshold
// and the net present value by scenario.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/brief.h"
#include "engine/simulation.h"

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
  std::string decision_type;  // empty: guessed from the brief
  const CashModel& model;
  const Ensemble& ensemble;
  const EnsembleSummary& summary;
  std::vector<RiskPoint> risks;
  std::vector<GateScore> gates;
  double threshold = 80;
};

// Severity from the wording of a risk and the score of the vote that raised it; likelihood
// from that score.
RiskPoint risk_point(const std::string& risk, const std::string& mitigation, int score);
std::string guess_decision_type(const BriefProfile& brief);
nlohmann::json response_visuals(const VisualInputs& inputs);

}  // namespace sagewell::engine
