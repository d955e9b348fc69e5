/*
 * Fills the catalogue tables from a JSON seed and answers queries over them. Seeding runs in one
 * transaction and writes each document twice: to documents, with its token and chunk counts, and
 * to documents_fts, which full-text search reads. theory_summary and density_bounds later add up
 * the counts made at load time, so the texts are not measured again. Agents keep their rule and
 * knowledge base ids as JSON text, which agents() parses back into AgentRecord; theory_summary
 * builds on that to find which knowledge bases count.
 */
#include "store/catalogue.h"

#include <cctype>
#include <fstream>
#include <set>

namespace sagewell {

using nlohmann::json;

void Catalogue::seed_if_empty(const std::filesystem::path& seed_file) {
  // A filled agents table marks the catalogue as seeded. As load commits all tables together, a
  // seed that fails half-way leaves no agents behind and the next call tries again.
  auto count = db_.prepare("SELECT COUNT(*) FROM agents");
  if (count.step() && count.integer(0) > 0) return;
  std::ifstream in(seed_file);
  if (!in) throw DbError("cannot read seed catalogue " + seed_file.string());
  json seed = json::parse(in);
  load(seed);
}

void Catalogue::load(const json& seed) {
  // at() throws on a missing key, while value() falls back to a default. A throw anywhere below
  // leaves the transaction uncommitted, so its destructor rolls the rows back. Parents go in
  // before children: categories, then each knowledge base, then its documents.
  Transaction tx(db_);
  for (const auto& c : seed.at("categories")) {
    db_.prepare("INSERT INTO categories (id, name, description) VALUES (?, ?, ?)")
        .bind(1, c.at("id").get<std::string>())
        .bind(2, c.at("name").get<std::string>())
        .bind(3, c.value("description", ""))
        .run();
  }
  for (const auto& kb : seed.at("knowledge_bases")) {
    const auto kb_id = kb.at("id").get<std::string>();
    db_.prepare("INSERT INTO knowledge_bases (id, name, category_id, description) VALUES (?, ?, ?, ?)")
        .bind(1, kb_id)
        .bind(2, kb.at("name").get<std::string>())
        .bind(3, kb.at("category_id").get<std::string>())
        .bind(4, kb.value("description", ""))
        .run();
    for (const auto& doc : kb.at("documents")) {
      std::string body;
      std::int64_t chunks = 0;
      // Paragraphs are joined by a blank line and counted as chunks: "Intro" and "Costs" give one
      // body with a blank line between them and a chunk_count of 2.
      for (const auto& paragraph : doc.at("paragraphs")) {
        if (!body.empty()) body += "\n\n";
        body += paragraph.get<std::string>();
        ++chunks;
      }
      const auto doc_id = doc.at("id").get<std::string>();
      const auto title = doc.at("title").get<std::string>();
      db_.prepare(
             "INSERT INTO documents (id, kb_id, title, body, token_count, chunk_count) "
             "VALUES (?, ?, ?, ?, ?, ?)")
          .bind(1, doc_id)
          .bind(2, kb_id)
          .bind(3, title)
          .bind(4, body)
          .bind(5, estimate_tokens(title) + estimate_tokens(body))
          .bind(6, chunks)
          .run();
      db_.prepare("INSERT INTO documents_fts (doc_id, kb_id, title, body) VALUES (?, ?, ?, ?)")
          .bind(1, doc_id)
          .bind(2, kb_id)
          .bind(3, title)
          .bind(4, body)
          .run();
    }
  }
  for (const auto& a : seed.at("agents")) {
    auto stmt = db_.prepare(
        "INSERT INTO agents (id, name, network_type, status, category_id, framework, description, "
        "scoring_criteria, rule_json, knowledge_base_ids_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    stmt.bind(1, a.at("id").get<std::string>())
        .bind(2, a.at("name").get<std::string>())
        .bind(3, a.at("network_type").get<std::string>())
        .bind(4, a.value("status", "published"))
        .bind(5, a.value("category_id", ""))
        .bind(6, a.value("framework", ""))
        .bind(7, a.value("description", ""));
    if (a.contains("scoring_criteria")) {
      stmt.bind(8, a.at("scoring_criteria").get<std::string>());
    } else {
      stmt.bind(8, nullptr);
    }
    if (a.contains("rule")) {
      stmt.bind(9, a.at("rule").dump());
    } else {
      stmt.bind(9, nullptr);
    }
    stmt.bind(10, a.value("knowledge_base_ids", json::array()).dump());
    stmt.run();
  }
  tx.commit();
}

std::vector<AgentRecord> Catalogue::agents(const std::string& status) {
  // ?1 appears twice but is bound once; when it is empty, the first half of the test holds for
  // every row. Descending network_type puts "theory" ahead of "practicality".
  auto stmt = db_.prepare(
      "SELECT id, name, network_type, status, category_id, framework, description, "
      "scoring_criteria, rule_json, knowledge_base_ids_json FROM agents "
      "WHERE (?1 = '' OR status = ?1) ORDER BY network_type DESC, name");
  stmt.bind(1, status);
  std::vector<AgentRecord> out;
  while (stmt.step()) {
    AgentRecord a;
    a.id = stmt.text(0);
    a.name = stmt.text(1);
    a.network_type = stmt.text(2);
    a.status = stmt.text(3);
    a.category_id = stmt.text(4);
    a.framework = stmt.text(5);
    a.description = stmt.text(6);
    a.scoring_criteria = stmt.text(7);
    if (auto rule = stmt.optional_text(8)) a.rule = json::parse(*rule, nullptr, false);
    // Parsed without exceptions: malformed text gives a discarded value, which is no array, so the
    // agent is still listed, with no knowledge bases.
    auto ids = json::parse(stmt.text(9), nullptr, false);
    if (ids.is_array()) {
      for (const auto& id : ids) {
        if (id.is_string()) a.knowledge_base_ids.push_back(id.get<std::string>());
      }
    }
    out.push_back(std::move(a));
  }
  return out;
}

json agent_to_json(const AgentRecord& a) {
  json out = {{"id", a.id},
              {"name", a.name},
              {"network_type", a.network_type},
              {"status", a.status},
              {"category_id", a.category_id},
              {"framework", a.framework},
              {"description", a.description},
              {"knowledge_base_ids", a.knowledge_base_ids}};
  if (a.network_type == "practicality") out["scoring_criteria"] = a.scoring_criteria;
  return out;
}

json Catalogue::theory_summary() {
  // Knowledge bases that a published theory agent reads.
  std::set<std::string> theory_kbs;
  for (const auto& agent : agents("published")) {
    if (agent.network_type != "theory") continue;
    theory_kbs.insert(agent.knowledge_base_ids.begin(), agent.knowledge_base_ids.end());
  }
  auto stmt = db_.prepare(
      "SELECT c.id, c.name, d.kb_id, d.token_count, d.chunk_count FROM documents d "
      "JOIN knowledge_bases k ON k.id = d.kb_id JOIN categories c ON c.id = k.category_id "
      "ORDER BY c.name");
  std::int64_t chunks = 0, tokens = 0, documents = 0;
  json categories = json::array();
  std::string last_category;
  // Rows arrive sorted by category name, so a new id opens a new category entry: documents in
  // categories A, A, B give entries with counts 2 and 1. Rows outside the theory knowledge bases
  // are skipped before anything is counted, so a category with no such document gets no entry.
  while (stmt.step()) {
    if (!theory_kbs.count(stmt.text(2))) continue;
    ++documents;
    tokens += stmt.integer(3);
    chunks += stmt.integer(4);
    if (stmt.text(0) != last_category) {
      last_category = stmt.text(0);
      categories.push_back({{"id", last_category}, {"name", stmt.text(1)}, {"document_count", 0}});
    }
    categories.back()["document_count"] = categories.back()["document_count"].get<int>() + 1;
  }
  return {{"total_chunks", chunks},
          {"total_tokens", tokens},
          {"total_categories", categories.size()},
          {"total_documents", documents},
          {"categories", categories}};
}

DensityBounds Catalogue::density_bounds(const std::vector<std::string>& kb_ids) {
  DensityBounds bounds;
  bool any = false;
  // The set drops repeated ids, which would otherwise add their documents to the sum twice.
  for (const auto& kb : std::set<std::string>(kb_ids.begin(), kb_ids.end())) {
    auto stmt = db_.prepare("SELECT token_count FROM documents WHERE kb_id = ?");
    stmt.bind(1, kb);
    while (stmt.step()) {
      auto tokens = stmt.integer(0);
      // The flag tells the first document from the initial 0, which would otherwise stay the
      // minimum: 120, 80 and 200 tokens give a minimum of 80 and a sum of 400. Without documents
      // both stay 0.
      bounds.min_doc_tokens = any ? std::min(bounds.min_doc_tokens, tokens) : tokens;
      bounds.sum_all_doc_tokens += tokens;
      any = true;
    }
  }
  return bounds;
}

std::map<std::string, std::string> Catalogue::category_names() {
  std::map<std::string, std::string> names;
  auto rows = db_.prepare("SELECT id, name FROM categories");
  while (rows.step()) names[rows.text(0)] = rows.text(1);
  return names;
}

std::vector<DocumentMatch> Catalogue::search_documents(const std::string& match_expression,
                                                       const std::vector<std::string>& knowledge_base_ids,
                                                       int limit) {
  std::vector<DocumentMatch> out;
  if (match_expression.empty() || limit <= 0) return out;
  std::string sql =
      "SELECT doc_id, kb_id, title, body, bm25(documents_fts) AS rank FROM documents_fts "
      "WHERE documents_fts MATCH ?";
  if (!knowledge_base_ids.empty()) {
    sql += " AND kb_id IN (";
    // Only placeholders are added to the SQL text, one per id; the ids themselves are bound below.
    // Two ids give "kb_id IN (?, ?)", with the expression as parameter 1, the ids as 2 and 3 and
    // the limit as 4.
    for (std::size_t i = 0; i < knowledge_base_ids.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += ")";
  }
  // bm25 ranks better matches lower, so ascending order puts them first; doc_id settles ties,
  // which keeps the cut at LIMIT stable.
  sql += " ORDER BY rank, doc_id LIMIT ?";
  auto stmt = db_.prepare(sql);
  int index = 1;
  stmt.bind(index++, match_expression);
  for (const auto& kb : knowledge_base_ids) stmt.bind(index++, kb);
  stmt.bind(index, static_cast<std::int64_t>(limit));
  while (stmt.step()) {
    out.push_back({stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3), stmt.real(4)});
  }
  return out;
}

}  // namespace sagewell
