#pragma once
// The final analysis record: how each claim ends (approved, needing review, unvalidated or
// vetoed, and held back when the financial model shows its option loses money in most
// scenarios or cannot be funded), the termination reason of the run, and the record itself with
// its recommendations, visuals, financial model, audit trail, usage and final response text.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/run_state.h"

namespace sagewell::engine {

struct RecordContext {
  const EngineRun& run;
  const BriefProfile& brief;
  const Vocabulary& words;
  const Plan& plan;
  const FinancialModel& model;
  const std::vector<OptionText>& option_texts;
  bool restarts_exhausted = false;
  bool budget_exhausted = false;
};

struct Outcome {
  const Claim* claim = nullptr;
  std::string status;
  std::string validation_state;
  std::string validation_message;
  bool score_available = false;
  bool partial = false;
  Verdict verdict = Verdict::defer;
  std::string verdict_reason;  // why the model holds the verdict back, when it does
  bool vetoed = false;
};

// Every claim's outcome, approved ones first and then by average feasibility; with something to
// recommend, vetoed options become rejected alternatives.
std::vector<Outcome> judge_claims(const Pass& pass, const RecordContext& context);

// The leading option's verdict; a GO reads as a Conditional GO when another recommended option
// carries conditions, and with nothing but vetoed options it is a NO-GO.
Verdict overall_verdict(const std::vector<Outcome>& outcomes);

std::string termination_reason(const std::vector<Outcome>& outcomes, const Pass& pass,
                               const RecordContext& context);

struct RunTotals {
  const nlohmann::json& audit;
  int debate_rounds = 0;
  int veto_restarts = 0;
  std::size_t theory_units_created = 0;
  int repair_iterations = 0;
  nlohmann::json budget_usage;
  std::int64_t total_tokens = 0;
  std::int64_t duration_ms = 0;
  std::int64_t modelled_ms = 0;
};

nlohmann::json final_record(const Pass& pass, const std::vector<Outcome>& outcomes,
                            const RecordContext& context, const std::string& termination,
                            const RunTotals& totals, Rng& rng);

}  // namespace sagewell::engine
