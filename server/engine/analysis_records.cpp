#include "engine/analysis_records.h"

#include <mutex>

#include "store/history.h"

namespace sagewell::engine {

void save_analysis(Db& db, const std::string& owner, const nlohmann::json& record) {
  std::lock_guard lock(db.write_mutex());
  db.prepare(
        "INSERT OR REPLACE INTO analyses (id, owner, created_at, problem_statement, analysis_type, record) "
        "VALUES (?, ?, ?, ?, ?, ?)")
      .bind(1, record.value("id", ""))
      .bind(2, owner)
      .bind(3, record.value("created_at", std::int64_t{0}))
      .bind(4, record.value("problem_statement", ""))
      .bind(5, record.value("analysis_type", ""))
      .bind(6, record.dump())
      .run();
  History(db).record(owner, record);
}

std::optional<nlohmann::json> load_analysis(Db& db, const std::string& owner, const std::string& id) {
  auto stmt = db.prepare("SELECT record FROM analyses WHERE id = ? AND owner = ?");
  stmt.bind(1, id).bind(2, owner);
  if (!stmt.step()) return std::nullopt;
  auto record = nlohmann::json::parse(stmt.text(0), nullptr, false);
  if (record.is_discarded()) return std::nullopt;
  return record;
}

}  // namespace sagewell::engine
