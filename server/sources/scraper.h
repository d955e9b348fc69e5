#pragma once
// Scrapes one web source. A search query searches the local knowledge bases (there is no web
// search behind this server) and charts what it found; an address is fetched when it is public,
// and its text kept: an HTML page's readable text, a PDF's text, plain text as it is.
#include <nlohmann/json.hpp>
#include <string>

#include "sources/web_fetch.h"
#include "store/db.h"

namespace sagewell::sources {

struct ScrapeOutcome {
  std::string status;  // "completed" or "failed"
  std::string detail;  // why it failed, or a short note of what was found
  std::string content;
  nlohmann::json visualization_spec;  // null when there is nothing to chart
};

ScrapeOutcome scrape_query(Db& db, const std::string& source_id, const std::string& query);
ScrapeOutcome scrape_url(const std::string& url, const FetchOptions& options = {});

}  // namespace sagewell::sources
