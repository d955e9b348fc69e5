/*
 * Stores simulation charts as JSON text under their id and reads them back; saving an id again
 * replaces its row.
 */
#include "store/simulations.h"

namespace sagewell {

void Simulations::save(const StoredSimulation& simulation, std::int64_t created_at) {
  auto stmt = db_.prepare(
      "INSERT OR REPLACE INTO simulations (id, analysis_id, owner, spec, created_at) "
      "VALUES (?, ?, ?, ?, ?)");
  stmt.bind(1, simulation.id)
      .bind(2, simulation.analysis_id)
      .bind(3, simulation.owner)
      .bind(4, simulation.spec.dump())
      .bind(5, created_at);
  stmt.run();
}

std::optional<StoredSimulation> Simulations::find(const std::string& id) {
  auto row = db_.prepare("SELECT id, analysis_id, owner, spec FROM simulations WHERE id = ?");
  row.bind(1, id);
  if (!row.step()) return std::nullopt;
  // With exceptions off, damaged text yields a discarded value; the spec then becomes null, and
  // the ids and owner are still returned.
  auto spec = nlohmann::json::parse(row.text(3), nullptr, false);
  if (spec.is_discarded()) spec = nullptr;
  return StoredSimulation{row.text(0), row.text(1), row.text(2), std::move(spec)};
}

}  // namespace sagewell
