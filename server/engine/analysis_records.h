#pragma once
// Analysis runs kept per account. A run is recorded when it starts and its final record
// replaces that when it finishes, so a run cut off by a crash or a stop is still known: the next
// start marks it interrupted, and it reads as such instead of vanishing.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/db.h"

namespace sagewell::engine {

enum class RunState { running, complete, interrupted, failed };

struct StoredRun {
  RunState state = RunState::complete;
  nlohmann::json record;  // the final record; for interrupted and failed runs, a record saying so
};

struct RunStart {
  std::string id;
  std::int64_t created_at = 0;
  std::string problem_statement;
  std::string analysis_type;  // "Quick analysis" or "Deep analysis", as in the final record
};

void record_run_start(Db& db, const std::string& owner, const RunStart& run);
// Stores the final record of an analysis for its owner (replacing a record with the same id).
void save_analysis(Db& db, const std::string& owner, const nlohmann::json& record);
// The run ended with an error: kept as failed with the error's fields.
void record_run_failure(Db& db, const std::string& owner, const std::string& id, const nlohmann::json& error);
// Drops the run altogether (a test fault that loses the record).
void forget_run(Db& db, const std::string& owner, const std::string& id);

std::optional<StoredRun> load_run(Db& db, const std::string& owner, const std::string& id);
// The final record of a finished run, when it exists and belongs to the owner.
std::optional<nlohmann::json> load_analysis(Db& db, const std::string& owner, const std::string& id);

// At start-up: every run still marked running was cut off; returns how many were marked.
std::size_t mark_interrupted_runs(Db& db);
// A run the server stops in the middle of (also one whose record was stored while its events
// were still on their way): marked interrupted at once, and so in the history.
void record_run_interruption(Db& db, const std::string& owner, const std::string& id);

}  // namespace sagewell::engine
