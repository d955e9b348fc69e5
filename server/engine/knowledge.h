#pragma once
// Knowledge the theory units read: documents found by full-text search, narrowed to the
// paragraph (chunk) that best matches the brief.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sagewell::engine {

struct DocumentHit {
  std::string document_id;
  std::string knowledge_base_id;
  std::string title;
  std::string body;    // paragraphs separated by blank lines
  double score = 0;    // search relevance, 0..1, higher is better
};

// Full-text search over the documents of the given knowledge bases for any of the terms,
// best first. Implemented over the store; the engine only calls it.
using DocumentSearch = std::function<std::vector<DocumentHit>(
    const std::vector<std::string>& terms, const std::vector<std::string>& knowledge_base_ids,
    int limit)>;

struct Chunk {
  std::string chunk_id;        // "<document id>#p<paragraph number>"
  std::string document_id;
  std::string knowledge_base_id;
  std::string document_name;
  std::string document_type;   // "knowledge_document" or "client_context"
  int page = 1;                // paragraph number, from 1
  double score = 0;            // 0..1
  std::string text;            // the whole paragraph
  std::string preview;         // about 40 words around the first matching term
};

std::vector<std::string> paragraphs(const std::string& body);
// The paragraph of the document that mentions most of the terms (the first on ties).
Chunk best_chunk(const DocumentHit& hit, const std::vector<std::string>& terms);
// A whole sentence of a text: the first, or a later one among the first three when the first runs
// past `max_words` and that one does not.
std::string lead_sentence(const std::string& text, std::size_t max_words);

}  // namespace sagewell::engine
