#pragma once
// The server's own commentaries on current events, each citing the frameworks it draws on.
#include <nlohmann/json.hpp>

namespace sagewell {

// Newest first.
const nlohmann::json& seeded_commentaries();

}  // namespace sagewell
