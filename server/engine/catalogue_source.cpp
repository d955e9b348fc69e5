#include "engine/catalogue_source.h"

#include <cctype>
#include <cmath>
#include <map>

#include "store/catalogue.h"

namespace sagewell::engine {

std::vector<EngineAgent> published_agents(Db& db) {
  std::map<std::string, std::string> category_names;
  auto rows = db.prepare("SELECT id, name FROM categories");
  while (rows.step()) category_names[rows.text(0)] = rows.text(1);
  std::vector<EngineAgent> out;
  for (auto& record : Catalogue(db).agents("published")) {
    EngineAgent a;
    a.id = record.id;
    a.name = record.name;
    a.network_type = record.network_type;
    a.category_id = record.category_id;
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
  const auto expression = match_expression(terms);
  if (expression.empty() || limit <= 0) return out;
  std::string sql =
      "SELECT doc_id, kb_id, title, body, bm25(documents_fts) AS rank FROM documents_fts "
      "WHERE documents_fts MATCH ?";
  if (!knowledge_base_ids.empty()) {
    sql += " AND kb_id IN (";
    for (std::size_t i = 0; i < knowledge_base_ids.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += ")";
  }
  sql += " ORDER BY rank, doc_id LIMIT ?";
  auto stmt = db.prepare(sql);
  int index = 1;
  stmt.bind(index++, expression);
  for (const auto& kb : knowledge_base_ids) stmt.bind(index++, kb);
  stmt.bind(index, static_cast<std::int64_t>(limit));
  while (stmt.step()) {
    DocumentHit hit;
    hit.document_id = stmt.text(0);
    hit.knowledge_base_id = stmt.text(1);
    hit.title = stmt.text(2);
    hit.body = stmt.text(3);
    const double strength = std::max(0.0, -stmt.real(4));  // bm25: lower is better
    // Terms common to most documents have almost no weight in bm25; a match still counts a little.
    hit.score = std::max(0.01, std::round(strength / (strength + 3.0) * 1000.0) / 1000.0);
    out.push_back(std::move(hit));
  }
  return out;
}

DocumentSearch document_search(Db& db) {
  return [&db](const std::vector<std::string>& terms, const std::vector<std::string>& kbs, int limit) {
    return search_documents(db, terms, kbs, limit);
  };
}

}  // namespace sagewell::engine
