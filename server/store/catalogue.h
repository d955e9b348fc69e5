#pragma once
// The published catalogue: categories, knowledge bases with their documents, and agents. The
// one layer that reads and writes the catalogue tables; the engine and the routes go through it.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/text.h"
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

// One document found by full-text search.
struct DocumentMatch {
  std::string document_id;
  std::string knowledge_base_id;
  std::string title;
  std::string body;
  double bm25 = 0;  // SQLite's bm25 rank: lower (more negative) is better
};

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
  // Category id to name.
  std::map<std::string, std::string> category_names();
  // Documents matching an FTS5 expression, in the given knowledge bases (all when the list is
  // empty), best first; nothing for an empty expression or limit.
  std::vector<DocumentMatch> search_documents(const std::string& match_expression,
                                              const std::vector<std::string>& knowledge_base_ids, int limit);

 private:
  Db& db_;
};

nlohmann::json agent_to_json(const AgentRecord& agent);

}  // namespace sagewell
