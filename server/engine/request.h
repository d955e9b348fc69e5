#pragma once
// The analysis request body, checked and completed with its defaults.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace sagewell::engine {

// Where a context text came from, for citing it: set by the server, never read from a request.
struct ContextSource {
  std::string name;  // the file name, entry label or page address
  std::string kind;  // "uploaded file", "saved entry", "web source" or "text sent with the request"
};

struct AnalysisParams {
  std::string problem_statement;
  std::string analysis_mode = "simple";  // "simple" (Quick) or "full" (Deep)
  std::string effort_level = "medium";   // "low", "medium", "high"
  std::vector<std::string> context_texts;
  std::vector<ContextSource> context_sources;  // one per context text once the server named them
  int sufficiency_value = 1;             // conclusions wanted
  double feasibility_threshold = 80;     // 1..100
  std::optional<std::int64_t> max_total_llm_calls;
  std::optional<std::int64_t> max_total_tokens;
  std::optional<std::int64_t> max_wallclock_ms;
  int max_repair_iterations = 2;
  std::optional<double> theory_network_density;  // tokens of knowledge for the theory network
  std::vector<std::string> enabled_theory_agent_ids;
  std::vector<std::string> enabled_practicality_agent_ids;
  int max_veto_restarts = 3;
  double similarity_threshold = 0.65;
  double revision_strength = 0.5;
  double practicality_criticality = 0.5;
  double category_relevance_threshold = 0.5;
  double practicality_relevance_threshold = 0.45;
  int max_practicality_units = 12;
  std::string use_case_profile;  // empty: automatic
  std::string decision_type;     // empty: automatic

  bool full_mode() const { return analysis_mode == "full"; }
  // Framework coverage is automatic unless theory agents were hand-picked.
  bool automatic_coverage() const { return enabled_theory_agent_ids.empty(); }
};

struct RequestProblem {
  std::string field;
  std::string detail;
};

// The run parameters as the server understood them, for the final record (texts of the
// context are counted, not repeated).
nlohmann::json request_parameters(const AnalysisParams& p);

std::variant<AnalysisParams, RequestProblem> parse_analysis_request(const nlohmann::json& body);

}  // namespace sagewell::engine
