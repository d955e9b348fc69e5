#pragma once
// The published catalogue: categories, knowledge bases with their documents, and agents.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/db.h"

namespace sagewell {

struct AgentRecord {
  std::string id;
  std::string name;
  std::string network_type;  // "theory" or "practicality"
  std::string status;
  std::string category_id;
  std::string framework;
  std::string description;
  std::string scoring_criteria;       // practicality agents only
  nlohmann::json rule;                // practicality scoring rule, null otherwise
  std::vector<std::string> knowledge_base_ids;
};

struct DensityBounds {
  std::int64_t min_doc_tokens = 0;
  std::int64_t sum_all_doc_tokens = 0;
};

// Rough token count used for documents: words plus punctuation runs, about what a
// sub-word tokenizer reports for English prose.
std::int64_t estimate_tokens(const std::string& text);

class Catalogue {
 public:
  explicit Catalogue(Db& db) : db_(db) {}

  // Loads the seed file into empty catalogue tables; does nothing when already seeded.
  // Throws on a malformed seed.
  void seed_if_empty(const std::filesystem::path& seed_file);
  void load(const nlohmann::json& seed);

  // status empty: every agent.
  std::vector<AgentRecord> agents(const std::string& status);
  nlohmann::json theory_summary();
  DensityBounds density_bounds(const std::vector<std::string>& kb_ids);

 private:
  Db& db_;
};

nlohmann::json agent_to_json(const AgentRecord& agent);

}  // namespace sagewell
