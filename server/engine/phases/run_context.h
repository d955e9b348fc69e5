#pragma once
// What the phases of one run share: the request, the hooks, the random source, the budget, the
// brief as read and the plan, the audit trail and the run's counters, and the plumbing that
// emits events and audit entries.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/brief.h"
#include "engine/budget.h"
#include "engine/engine.h"
#include "engine/financial_model.h"
#include "engine/option_text.h"
#include "engine/planner.h"
#include "engine/random.h"
#include "engine/writer.h"

namespace sagewell::engine {

struct RunContext {
  RunContext(const EngineRun& run, const EngineHooks& hooks);

  // An event of this run: its type, the analysis id and the given fields.
  nlohmann::json event(const std::string& type, nlohmann::json fields = nlohmann::json::object()) const;
  // Emits an event and waits its realistic duration; once nobody listens, only the modelled
  // time advances.
  void emit(const std::string& type, nlohmann::json fields, int realistic_ms);
  void audit(const std::string& type, const std::string& agent_id, std::int64_t input, std::int64_t output,
             int latency, nlohmann::json details = nlohmann::json::object());
  std::int64_t now() const { return hooks.clock_ms(); }
  // Waits until the modelled time reaches `modelled` (nothing when it already has).
  void wait_until(std::int64_t modelled);
  nlohmann::json unit_identity(const TheoryUnitPlan& unit) const;
  static std::string category_of(const TheoryUnitPlan& unit);

  const EngineRun& run;
  const AnalysisParams& p;
  const EngineHooks& hooks;
  Rng rng;
  std::int64_t started_ms;
  Budget budget;
  BriefProfile brief;
  // The run's one financial model and the words of each option it compares, by option index.
  FinancialModel model;
  std::vector<OptionText> option_texts;
  Vocabulary words;
  Plan plan;
  nlohmann::json audit_trail = nlohmann::json::array();
  std::string stage = "planning";
  bool listening = true;
  std::int64_t modelled_ms = 0;
  int run_number = 1;
  int debate_rounds = 0;
  int veto_restarts = 0;
  int repair_iterations_total = 0;
  std::size_t theory_units_created = 0;
  bool restarts_exhausted = false;
  // Modelled time at which the latest practicality pass started, if one did.
  std::optional<std::int64_t> practicality_started_ms;
  // Forced cases of the pass under way: every vote held under the threshold (so the pass is
  // vetoed), or the first claim held under it until its repair lifts it to the threshold.
  bool veto_forced_pass = false;
  bool repair_forced_pass = false;
};

}  // namespace sagewell::engine
