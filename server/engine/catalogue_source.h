#pragma once
// What the engine reads from the catalogue, in the engine's own terms: the published agents with
// their category names, and full-text search over the seeded documents. All reading goes through
// the store's Catalogue.
#include <string>
#include <vector>

#include "engine/knowledge.h"
#include "engine/planner.h"
#include "store/db.h"

namespace sagewell::engine {

std::vector<EngineAgent> published_agents(Db& db);

// The FTS5 match expression for a list of terms: each term reduced to letters and digits and
// quoted, joined with OR; empty when no term is left.
std::string match_expression(const std::vector<std::string>& terms);

// Searches the documents of the given knowledge bases (every knowledge base when the list is
// empty), best first by bm25; the score maps bm25 onto 0..1.
std::vector<DocumentHit> search_documents(Db& db, const std::vector<std::string>& terms,
                                          const std::vector<std::string>& knowledge_base_ids,
                                          int limit);

DocumentSearch document_search(Db& db);

}  // namespace sagewell::engine
