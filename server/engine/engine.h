#pragma once
// The reference server's analysis engine. One call runs one analysis: it plans the theory and
// practicality units, streams every step as an event through the hooks, and returns the final
// analysis record. It is deterministic for a given request and catalogue (seeded from the
// request); only the analysis id, timestamps and measured durations differ between runs.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/knowledge.h"
#include "engine/planner.h"
#include "engine/request.h"
#include "engine/scenario.h"

namespace sagewell::engine {

struct EngineHooks {
  DocumentSearch search;
  // Delivers one event; false once nobody listens any more. The run then finishes without
  // further events or pauses, so that its record can still be stored.
  std::function<bool(const nlohmann::json& event)> emit;
  // Waits for the realistic duration of a step, in milliseconds; pacing scales or skips it.
  std::function<void(int realistic_ms)> pause;
  // Monotonic milliseconds, for the measured duration and the wall-clock budget.
  std::function<std::int64_t()> clock_ms;
};

struct EngineRun {
  std::string analysis_id;
  std::uint64_t seed = 0;
  AnalysisParams params;
  std::vector<EngineAgent> agents;  // published agents only
  std::int64_t created_at = 0;      // seconds since the Unix epoch
  Scenario scenario;                // forced cases and the long run; off for ordinary runs
};

struct EngineOutcome {
  // The final analysis record; null when the run failed.
  nlohmann::json result;
  // When it failed: error_code, detail, message, stage.
  std::optional<nlohmann::json> error;
};

// Seed of a request body: a stable hash of its canonical JSON text.
std::uint64_t seed_for_request(const nlohmann::json& body);

EngineOutcome run_analysis(const EngineRun& run, const EngineHooks& hooks);

nlohmann::json complete_event(const std::string& analysis_id, const nlohmann::json& result);
nlohmann::json error_event(const std::string& analysis_id, const nlohmann::json& error);

}  // namespace sagewell::engine
