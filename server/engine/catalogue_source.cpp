/*
 * Turns rows from the store's catalogue into the engine's own agents and document hits. A search
 * runs from loose terms through match_expression to a quoted full-text query, and the bm25 value
 * of each match is then rescaled so that higher is better. document_search wraps that path in a
 * callable, so its user needs no database handle of its own.
 */
#include "engine/catalogue_source.h"

#include <cctype>
#include <cmath>
#include <map>

#include "store/catalogue.h"

namespace sagewell::engine {

std::vector<EngineAgent> published_agents(Db& db) {
  Catalogue catalogue(db);
  const auto category_names = catalogue.category_names();
  std::vector<EngineAgent> out;
  for (auto& record : catalogue.agents("published")) {
    EngineAgent a;
    a.id = record.id;
    a.name = record.name;
    a.network_type = record.network_type;
    a.category_id = record.category_id;
    // A category id without an entry gives an empty name; the agent is still returned.
    auto name = category_names.find(record.category_id);
    a.category_name = name == category_names.end() ? "" : name->second;
    a.framework = record.framework;
    a.description = record.description;
    a.scoring_criteria = record.scoring_criteria;
    a.rule = record.rule;
    a.knowledge_base_ids = record.knowledge_base_ids;
    out.push_back(std::move(a));
  }
  return out;
}

std::string match_expression(const std::vector<std::string>& terms) {
  std::string out;
  for (const auto& term : terms) {
    std::string clean;
    // The unsigned type matters: std::isalnum is undefined for negative values. Other characters
    // are dropped, not split on, so "price-list" becomes the single word "pricelist".
    for (unsigned char c : term) {
      if (std::isalnum(c)) clean.push_back(static_cast<char>(std::tolower(c)));
    }
    if (clean.empty()) continue;
    if (!out.empty()) out += " OR ";
    out += "\"" + clean + "\"";
  }
  return out;
}

std::vector<DocumentHit> search_documents(Db& db, const std::vector<std::string>& terms,
                                          const std::vector<std::string>& knowledge_base_ids,
                                          int limit) {
  std::vector<DocumentHit> out;
  for (auto& match : Catalogue(db).search_documents(match_expression(terms), knowledge_base_ids, limit)) {
    DocumentHit hit;
    hit.document_id = std::move(match.document_id);
    hit.knowledge_base_id = std::move(match.knowledge_base_id);
    hit.title = std::move(match.title);
    hit.body = std::move(match.body);
    // A bm25 of -1.5 gives 1.5 / 4.5, stored as 0.333; -7 gives 7 / 10, stored as 0.7.
    const double strength = std::max(0.0, -match.bm25);  // bm25: lower is better
    // Terms common to most documents have almost no weight in bm25; a match still counts a little.
    hit.score = std::max(0.01, std::round(strength / (strength + 3.0) * 1000.0) / 1000.0);
    out.push_back(std::move(hit));
  }
  return out;
}

DocumentSearch document_search(Db& db) {
  // The lambda keeps a reference, so db must outlive the returned function.
  return [&db](const std::vector<std::string>& terms, const std::vector<std::string>& kbs, int limit) {
    return search_documents(db, terms, kbs, limit);
  };
}

}  // namespace sagewell::engine
