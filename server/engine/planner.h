#pragma once
// Chooses the theory units and practicality units of a run, or refuses the run when the
// catalogue cannot support it.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/brief.h"
#include "engine/knowledge.h"
#include "engine/lens.h"
#include "engine/practicality.h"
#include "engine/request.h"

namespace sagewell::engine {

// A published agent as the engine sees it.
struct EngineAgent {
  std::string id;
  std::string name;
  std::string network_type;  // "theory" or "practicality"
  std::string category_id;
  std::string category_name;
  std::string framework;
  std::string description;
  std::string scoring_criteria;
  nlohmann::json rule;  // practicality scoring rule
  std::vector<std::string> knowledge_base_ids;
};

struct Refusal {
  int status = 409;
  std::string error_code;
  std::string detail;
  std::string message;
  std::string stage;
};

struct TheoryUnitPlan {
  EngineAgent agent;
  std::string unit_id;
  const Lens* lens = nullptr;
  double relevance = 0;  // 0..1
};

struct PracticalityUnitPlan {
  EngineAgent agent;
  std::string unit_id;
  PracticalityRule rule;
  std::string rule_text;  // what the gate checks, for display
  double relevance = 0;
};

struct CategoryRelevance {
  std::string name;
  double relevance = 0;
};

struct Plan {
  std::vector<TheoryUnitPlan> theory;
  std::vector<PracticalityUnitPlan> practicality;
  std::string selection_mode;  // "automatic", "hand_picked" or "decision_type"
  std::vector<CategoryRelevance> category_relevance;  // every category considered, best first
};

// Checks that the catalogue can serve the request without searching anything.
std::optional<Refusal> check_catalogue(const AnalysisParams& params,
                                       const std::vector<EngineAgent>& agents);

// Units for the run; `search` supplies the document evidence of each theory agent's relevance.
Plan make_plan(const AnalysisParams& params, const std::vector<EngineAgent>& agents,
               const BriefProfile& brief, const DocumentSearch& search);

// How many theory units a run of this mode and effort asks for in automatic coverage.
std::size_t theory_unit_budget(const AnalysisParams& params);

}  // namespace sagewell::engine
