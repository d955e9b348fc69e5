#include "sources/analysis_context.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/brief.h"

namespace sagewell::sources {
namespace {

// The saved entry a text came from, when the client has one with exactly this content.
engine::ContextSource name_of(Db& db, const std::string& client_id, const std::string& text) {
  auto row = db.prepare(
      "SELECT label, metadata FROM client_data WHERE client_id = ? AND content = ? ORDER BY id LIMIT 1");
  row.bind(1, client_id).bind(2, text);
  if (!row.step()) return {};
  auto metadata = nlohmann::json::parse(row.text(1), nullptr, false);
  if (metadata.is_object() && metadata.value("source", "") == "file_upload") {
    return {metadata.value("filename", row.text(0)), "uploaded file"};
  }
  return {row.text(0), "saved entry"};
}

// Cuts at a character boundary at or before `limit` bytes.
std::string cut(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
  text.resize(limit);
  return text;
}

}  // namespace

void attach_context(Db& db, const std::string& client_id, engine::AnalysisParams& params) {
  params.context_sources.clear();
  // Only the texts the run reads are worth a name.
  const auto named = std::min(params.context_texts.size(), engine::kContextTextsRead);
  for (std::size_t i = 0; i < params.context_texts.size(); ++i) {
    params.context_sources.push_back(i < named ? name_of(db, client_id, params.context_texts[i])
                                               : engine::ContextSource{});
  }
  auto pages = db.prepare(
      "SELECT url_or_query, content FROM scraped_sources WHERE source_type = 'url' AND status = 'completed' "
      "AND content != '' ORDER BY scraped_at DESC, id DESC LIMIT ?");
  pages.bind(1, static_cast<std::int64_t>(kWebSourcesAttached));
  while (pages.step()) {
    params.context_texts.push_back(cut(pages.text(1), kWebSourceBytes));
    params.context_sources.push_back({pages.text(0), "web source"});
  }
}

}  // namespace sagewell::sources
