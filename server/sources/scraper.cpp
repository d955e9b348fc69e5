/*
 * Turns one source into a ScrapeOutcome holding a status, a detail line, text content and an
 * optional chart. A query is split into words and searched in the knowledge base, giving excerpts
 * and a bar graph of the scores. A URL is fetched and its body converted according to its content
 * type, with no chart. Problems with fetching or reading a page come back as status "failed" with
 * the reason in detail.
 */
#include "sources/scraper.h"

#include <cctype>
#include <sstream>

#include "engine/catalogue_source.h"
#include "sources/document_text.h"
#include "sources/text_extract.h"
#include "sources/web_fetch.h"

namespace sagewell::sources {
namespace {

constexpr int kQueryHits = 8;
constexpr std::size_t kExcerpt = 600;

std::string lower(std::string text) {
  // The cast matters: tolower is undefined for negative values, which bytes above 0x7F have where
  // char is signed.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // Extraction skips runs of whitespace, so no empty words arise and a blank query gives an empty
  // list.
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

}  // namespace

ScrapeOutcome scrape_query(Db& db, const std::string& source_id, const std::string& query) {
  auto hits = engine::search_documents(db, words(query), {}, kQueryHits);
  ScrapeOutcome out;
  out.status = "completed";
  // Finding nothing is a completed scrape, not a failure: content stays empty and there is no
  // chart.
  if (hits.empty()) {
    out.detail = "no knowledge-base document matches the query";
    out.visualization_spec = nullptr;
    return out;
  }
  nlohmann::json values = nlohmann::json::array();
  std::string content;
  for (const auto& hit : hits) {
    // The keys "label" and "value" must match the field names of the two axes below, which refer
    // to them.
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

ScrapeOutcome scrape_url(const std::string& url, const FetchOptions& options) {
  ScrapeOutcome out;
  // Set before the first return, so failed and successful pages alike carry no chart.
  out.visualization_spec = nullptr;
  auto page = fetch_page(url, options);
  if (!page.ok) {
    out.status = "failed";
    out.detail = page.error;
    return out;
  }
  const auto type = lower(page.content_type);
  if (type.find("pdf") != std::string::npos) {
    auto document = pdf_text(page.body);
    if (!document.ok) {
      out.status = "failed";
      out.detail = "fetch failed: " + document.error;
      return out;
    }
    // A missing content type is treated as HTML. HTML must also be tested before the plain-text
    // branch, since "text/html" starts with "text/" too and would keep its tags there.
    out.content = std::move(document.text);
  } else if (type.find("html") != std::string::npos || type.empty()) {
    out.content = html_to_text(page.body);
  } else if (type.rfind("text/", 0) == 0) {
    out.content = std::move(page.body);
  } else {
    out.status = "failed";
    out.detail = "fetch failed: the page is not text, HTML or PDF (" + page.content_type + ")";
    return out;
  }
  out.status = "completed";
  out.detail = std::to_string(out.content.size()) + " characters of text";
  ParsedUrl asked;
  // The requested address goes through parse_url and url_text first, so it is compared in the form
  // url_text gives and not as it was typed.
  if (parse_url(url, asked) && url_text(asked) != page.final_url) out.detail += " from " + page.final_url;
  return out;
}

}  // namespace sagewell::sources
