#pragma once
// The charts of the simulations an analysis streamed, kept so that a client can look one up by
// its id during the run and afterwards.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/db.h"

namespace sagewell {

struct StoredSimulation {
  std::string id;
  std::string analysis_id;
  std::string owner;
  nlohmann::json spec;
};

class Simulations {
 public:
  explicit Simulations(Db& db) : db_(db) {}

  // Keeps (or replaces) the chart of a simulation streamed for the owner's analysis.
  void save(const StoredSimulation& simulation, std::int64_t created_at);
  std::optional<StoredSimulation> find(const std::string& id);

 private:
  Db& db_;
};

}  // namespace sagewell
