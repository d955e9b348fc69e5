#pragma once
// Finished analysis records, kept per account.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "store/db.h"

namespace sagewell::engine {

// Stores the final record of an analysis for its owner (replacing a record with the same id).
void save_analysis(Db& db, const std::string& owner, const nlohmann::json& record);
// The record, when it exists and belongs to the owner.
std::optional<nlohmann::json> load_analysis(Db& db, const std::string& owner, const std::string& id);

}  // namespace sagewell::engine
