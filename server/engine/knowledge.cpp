/*
 * Cuts document text down to pieces small enough to quote. best_chunk splits a search hit with
 * paragraphs, picks one paragraph by counting terms, and fills a Chunk with its position, a
 * blended score and a short preview. lead_sentence works on its own and picks one whole sentence
 * from any text. Nothing is kept between calls.
 */
#include "engine/knowledge.h"

#include <vector>

#include <cmath>

#include "common/text.h"
#include "engine/text.h"

namespace sagewell::engine {

// Blank pieces are dropped, so paragraph numbers count only those with text; changing this rule
// shifts the page and chunk_id of later paragraphs.
std::vector<std::string> paragraphs(const std::string& body) {
  std::vector<std::string> out;
  for (const auto& piece : split(body, "\n\n")) {
    auto paragraph = trim(piece);
    if (!paragraph.empty()) out.push_back(std::move(paragraph));
  }
  return out;
}

std::string lead_sentence(const std::string& text, std::size_t max_words) {
  // The first three sentences, whole: a quotation is never cut mid-sentence.
  std::vector<std::string> sentences;
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < text.size() && sentences.size() < 3; ++i) {
    const char c = text[i];
    if ((c == '.' || c == '!' || c == '?') && text[i + 1] == ' ' &&
        !(i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
          std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      sentences.push_back(trim(text.substr(start, i + 1 - start)));
      start = i + 1;
    }
  }
  // The loop needs a space after the end mark, so the last sentence of a text is picked up here.
  if (sentences.size() < 3 && start < text.size()) sentences.push_back(trim(text.substr(start)));
  if (sentences.empty()) return "";
  for (const auto& s : sentences) {
    if (words(s).size() <= max_words) return s;
  }
  return sentences.front();
}

Chunk best_chunk(const DocumentHit& hit, const std::vector<std::string>& terms) {
  const auto parts = paragraphs(hit.body);
  std::size_t best = 0;
  // Starting at -1 lets the first paragraph win even when no term matches.
  int best_hits = -1;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    int hits = 0;
    for (const auto& term : terms) hits += mentions(parts[i], term) ? 1 : 0;
    if (hits > best_hits) {
      best_hits = hits;
      best = i;
    }
  }
  Chunk c;
  c.document_id = hit.document_id;
  c.knowledge_base_id = hit.knowledge_base_id;
  c.document_name = hit.title;
  c.document_type = "knowledge_document";
  c.page = static_cast<int>(best) + 1;
  c.chunk_id = hit.document_id + "#p" + std::to_string(c.page);
  c.text = parts.empty() ? "" : parts[best];
  // Blend search relevance with how much of the brief this paragraph covers.
  const double coverage =
      terms.empty() ? 0.0 : static_cast<double>(std::max(best_hits, 0)) / terms.size();
  // A hit of 0.5 covering one of three terms scores 0.35 + 0.10 = 0.45.
  c.score = std::round((0.7 * hit.score + 0.3 * coverage) * 100.0) / 100.0;
  // Preview: start at the sentence holding the first matching term.
  std::size_t from = 0;
  // The order of the terms decides, not their position in the text.
  for (const auto& term : terms) {
    const auto at = lower(c.text).find(lower(term));
    if (at != std::string::npos) {
      const auto sentence_start = c.text.rfind(". ", at);
      from = sentence_start == std::string::npos ? 0 : sentence_start + 2;
      break;
    }
  }
  c.preview = first_words(c.text.substr(std::min(from, c.text.size())), 40);
  return c;
}

}  // namespace sagewell::engine
