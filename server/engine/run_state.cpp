/*
 * Averages the gates' vote scores for one claim, so that heavier rules count for more.
 */
#include "engine/run_state.h"

#include <algorithm>
#include <cmath>

namespace sagewell::engine {

double average_feasibility(const Claim& claim, const std::vector<PracticalityUnitPlan>& gates) {
  double weighted = 0, weights = 0;
  for (const auto& [g, record] : claim.votes) {
    // The 0.01 floor keeps the divisor above zero even when a rule weighs nothing.
    const double w = std::max(gates[g].rule.weight, 0.01);
    weighted += w * record.vote.score;
    weights += w;
  }
  return weights > 0 ? std::round(weighted / weights * 10.0) / 10.0 : 0.0;
}

}  // namespace sagewell::engine
