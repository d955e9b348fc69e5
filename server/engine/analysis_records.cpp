/*
 * Keeps one row per analysis run and moves it through its states: running at the start, then
 * complete, failed or interrupted. The functions that write hold the database's write mutex for
 * their whole body, while the loads take no lock here. Runs that end without a result get a
 * substitute record built by unfinished_record, so a client reads them in the same shape as
 * finished ones. Finished and interrupted runs are also entered in the history; failed ones are
 * only updated in their row. Apart from the start-up sweep, lookups match id and owner together,
 * so one account does not see another's run.
 */
#include "engine/analysis_records.h"

#include <mutex>

#include "store/history.h"

namespace sagewell::engine {
namespace {

using nlohmann::json;

// A name not listed here reads as complete, and load_analysis would then hand its record out as a
// finished result. A new state therefore needs its own line.
RunState state_of(const std::string& name) {
  if (name == "running") return RunState::running;
  if (name == "interrupted") return RunState::interrupted;
  if (name == "failed") return RunState::failed;
  return RunState::complete;
}

// A final record for a run that never finished: no recommendations, the reason in the
// termination and in an "error" audit entry, so the client shows a failure rather than nothing.
json unfinished_record(const std::string& id, std::int64_t created_at, const std::string& problem,
                       const std::string& analysis_type, const std::string& reason, const std::string& message) {
  // The type is compared exactly, so only "Deep analysis" gives the mode "full". The reason fills
  // both status and termination_reason, and the message appears in the audit entry, the final
  // response and the error.
  return {{"id", id},
          {"status", reason},
          {"created_at", created_at},
          {"problem_statement", problem},
          {"analysis_type", analysis_type},
          {"mode_used", analysis_type == "Deep analysis" ? "full" : "simple"},
          {"termination_reason", reason},
          {"recommendations", json::array()},
          {"vetoed_solutions", json::array()},
          {"response_visuals", json::array()},
          {"audit_trail", json::array({{{"event_type", "error"},
                                        {"agent_id", "server"},
                                        {"input_tokens", 0},
                                        {"output_tokens", 0},
                                        {"latency_ms", 0},
                                        {"details", {{"error", message}}}}})},
          {"final_response", message},
          {"error", message}};
}

}  // namespace

// The record starts as '{}' rather than empty text because load_run parses it even while the run
// is going on; empty text would not parse and the run would seem not to exist.
void record_run_start(Db& db, const std::string& owner, const RunStart& run) {
  std::lock_guard lock(db.write_mutex());
  db.prepare(
        "INSERT OR REPLACE INTO analyses (id, owner, created_at, problem_statement, analysis_type, record, state) "
        "VALUES (?, ?, ?, ?, ?, '{}', 'running')")
      .bind(1, run.id)
      .bind(2, owner)
      .bind(3, run.created_at)
      .bind(4, run.problem_statement)
      .bind(5, run.analysis_type)
      .run();
}

// Fields absent from the record are stored as empty text or 0. The dump replaces invalid UTF-8
// instead of throwing, so a stray byte in quoted source text cannot lose the whole analysis.
void save_analysis(Db& db, const std::string& owner, const json& record) {
  std::lock_guard lock(db.write_mutex());
  db.prepare(
        "INSERT OR REPLACE INTO analyses (id, owner, created_at, problem_statement, analysis_type, record, state) "
        "VALUES (?, ?, ?, ?, ?, ?, 'complete')")
      .bind(1, record.value("id", ""))
      .bind(2, owner)
      .bind(3, record.value("created_at", std::int64_t{0}))
      .bind(4, record.value("problem_statement", ""))
      .bind(5, record.value("analysis_type", ""))
      .bind(6, record.dump(-1, ' ', false, json::error_handler_t::replace))
      .run();
  History(db).record(owner, record);
}

void record_run_failure(Db& db, const std::string& owner, const std::string& id, const json& error) {
  std::lock_guard lock(db.write_mutex());
  // The start fields are read back from the row because the error does not carry them. Without a
  // row nothing is written, so a run already dropped by forget_run does not come back as failed.
  auto row = db.prepare("SELECT created_at, problem_statement, analysis_type FROM analyses WHERE id = ? AND owner = ?");
  row.bind(1, id).bind(2, owner);
  if (!row.step()) return;
  auto record = unfinished_record(id, row.integer(0), row.text(1), row.text(2), "failed",
                                  "The analysis failed: " + error.value("detail", std::string("unknown error")));
  record["error_code"] = error.value("error_code", "");
  record["stage"] = error.value("stage", "");
  db.prepare("UPDATE analyses SET state = 'failed', record = ? WHERE id = ? AND owner = ?")
      .bind(1, record.dump(-1, ' ', false, json::error_handler_t::replace))
      .bind(2, id)
      .bind(3, owner)
      .run();
}

void forget_run(Db& db, const std::string& owner, const std::string& id) {
  std::lock_guard lock(db.write_mutex());
  db.prepare("DELETE FROM analyses WHERE id = ? AND owner = ?").bind(1, id).bind(2, owner).run();
}

std::optional<StoredRun> load_run(Db& db, const std::string& owner, const std::string& id) {
  auto stmt = db.prepare("SELECT state, record FROM analyses WHERE id = ? AND owner = ?");
  stmt.bind(1, id).bind(2, owner);
  if (!stmt.step()) return std::nullopt;
  StoredRun run;
  run.state = state_of(stmt.text(0));
  // With exceptions switched off, a parse error yields a discarded value, and the caller gets
  // nothing, as for an unknown id.
  run.record = json::parse(stmt.text(1), nullptr, false);
  if (run.record.is_discarded()) return std::nullopt;
  return run;
}

// Running, failed and interrupted runs give nothing here even though they have a record; callers
// that need to tell them apart use load_run.
std::optional<json> load_analysis(Db& db, const std::string& owner, const std::string& id) {
  auto run = load_run(db, owner, id);
  if (!run || run->state != RunState::complete) return std::nullopt;
  return std::move(run->record);
}

namespace {

constexpr const char* kInterruptedMessage =
    "The server stopped before this analysis finished, so it has no result. Please run it again.";

// Marks the runs the query selects (id, owner, created_at, problem, type) interrupted, and lists
// them so in the history.
std::size_t mark_interrupted(Db& db, Statement& rows) {
  // Takes no lock itself: both callers already hold the write mutex when they pass their query in.
  std::size_t marked = 0;
  while (rows.step()) {
    const auto id = rows.text(0), owner = rows.text(1), problem = rows.text(3), type = rows.text(4);
    const auto created_at = rows.integer(2);
    const auto record = unfinished_record(id, created_at, problem, type, "interrupted", kInterruptedMessage);
    db.prepare("UPDATE analyses SET state = 'interrupted', record = ? WHERE id = ? AND owner = ?")
        .bind(1, record.dump(-1, ' ', false, json::error_handler_t::replace))
        .bind(2, id)
        .bind(3, owner)
        .run();
    History(db).record_interrupted(owner, id, problem, type, created_at,
                                   std::string("Interrupted: ") + kInterruptedMessage);
    ++marked;
  }
  return marked;
}

}  // namespace

std::size_t mark_interrupted_runs(Db& db) {
  std::lock_guard lock(db.write_mutex());
  auto rows = db.prepare(
      "SELECT id, owner, created_at, problem_statement, analysis_type FROM analyses WHERE state = 'running'");
  // The commit comes after the last row, so the sweep's row updates and history entries belong to
  // one transaction.
  Transaction tx(db);
  const auto marked = mark_interrupted(db, rows);
  tx.commit();
  return marked;
}

// A run already marked failed is not selected and keeps its error. If nothing matches, the loop
// does not run and nothing changes.
void record_run_interruption(Db& db, const std::string& owner, const std::string& id) {
  std::lock_guard lock(db.write_mutex());
  // Also a run whose record was stored while its events were still on their way: its client
  // never saw it end, so it did not finish.
  auto rows = db.prepare(
      "SELECT id, owner, created_at, problem_statement, analysis_type FROM analyses "
      "WHERE state IN ('running', 'complete') AND id = ? AND owner = ?");
  rows.bind(1, id).bind(2, owner);
  mark_interrupted(db, rows);
}

}  // namespace sagewell::engine
