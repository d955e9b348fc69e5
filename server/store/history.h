#pragma once
// The history of analyses, per account (finished ones, and runs a stop cut off, marked so): paged listing with full-text search and
// filters, one entry, soft deletion and the purge of deleted entries after retention.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/db.h"

namespace sagewell {

struct HistoryQuery {
  std::int64_t page = 1;
  std::int64_t page_size = 30;
  std::string text;            // full-text search over prompts and final outputs; "" for all
  std::string analysis_type;   // "" for all
  std::optional<std::int64_t> from_ms;  // generated at or after (inclusive)
  std::optional<std::int64_t> to_ms;    // generated before (exclusive)
};

struct HistoryPageResult {
  nlohmann::json items = nlohmann::json::array();
  std::int64_t total = 0;
  std::vector<std::string> analysis_types;  // every type among the account's visible entries
};

class History {
 public:
  explicit History(Db& db) : db_(db) {}

  // Adds (or replaces) the entry of a finished analysis record for its owner.
  void record(const std::string& owner, const nlohmann::json& record);
  // Adds (or replaces) the entry of a run that never finished: listed as "interrupted", its text
  // saying why, never as a completed analysis.
  void record_interrupted(const std::string& owner, const std::string& id, const std::string& prompt,
                          const std::string& analysis_type, std::int64_t created_at_seconds,
                          const std::string& message);
  HistoryPageResult list(const std::string& owner, const HistoryQuery& query);
  // The whole entry, when it exists, belongs to the owner and is not deleted.
  std::optional<nlohmann::json> get(const std::string& owner, const std::string& id);
  // Hides the entry at once; false when there is no such visible entry of the owner.
  bool soft_delete(const std::string& owner, const std::string& id, std::int64_t now_ms);
  // Removes entries deleted before `cutoff_ms`; returns how many were purged.
  std::int64_t purge_deleted_before(std::int64_t cutoff_ms);

 private:
  Db& db_;
};

// The FTS5 expression for a user's search text: each word quoted as a prefix term, all
// required; "" when the text holds no word (then nothing is searched for).
std::string history_match_expression(const std::string& text);

// The snippet shown in a history list: white space collapsed, cut at a word near 240 characters.
std::string history_snippet(const std::string& text);

}  // namespace sagewell
