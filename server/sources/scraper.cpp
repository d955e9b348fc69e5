#include "sources/scraper.h"

#include <sstream>

#include "engine/catalogue_source.h"
#include "sources/text_extract.h"
#include "sources/web_fetch.h"

namespace sagewell::sources {
namespace {

constexpr int kQueryHits = 8;
constexpr std::size_t kExcerpt = 600;

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

}  // namespace

ScrapeOutcome scrape_query(Db& db, const std::string& source_id, const std::string& query) {
  auto hits = engine::search_documents(db, words(query), {}, kQueryHits);
  ScrapeOutcome out;
  out.status = "completed";
  if (hits.empty()) {
    out.detail = "no knowledge-base document matches the query";
    out.visualization_spec = nullptr;
    return out;
  }
  nlohmann::json values = nlohmann::json::array();
  std::string content;
  for (const auto& hit : hits) {
    values.push_back({{"label", hit.title}, {"value", hit.score}, {"document_id", hit.document_id},
                      {"knowledge_base_id", hit.knowledge_base_id}});
    content += "## " + hit.title + "\n" + hit.body.substr(0, kExcerpt) + "\n\n";
  }
  out.detail = std::to_string(hits.size()) + " matching documents";
  out.content = std::move(content);
  out.visualization_spec = {
      {"spec_version", 1},
      {"intent", "graph"},
      {"artifact_id", source_id},
      {"title", "Knowledge-base matches for \"" + query + "\""},
      {"graph",
       {{"kind", "bar"},
        {"x_axis", {{"field", "label"}, {"label", "Document"}}},
        {"y_axis", {{"field", "value"}, {"label", "Relevance (0 to 1)"}}},
        {"series", nlohmann::json::array({{{"id", "relevance"}, {"data", values}}})}}}};
  return out;
}

ScrapeOutcome scrape_url(const std::string& url) {
  ScrapeOutcome out;
  out.visualization_spec = nullptr;
  auto page = fetch_page(url);
  if (!page.ok) {
    out.status = "failed";
    out.detail = page.error;
    return out;
  }
  out.status = "completed";
  const bool html = page.content_type.find("html") != std::string::npos;
  out.content = html ? html_to_text(page.body) : page.body;
  out.detail = std::to_string(out.content.size()) + " characters of text";
  return out;
}

}  // namespace sagewell::sources
