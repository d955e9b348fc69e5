/*
 * Provides the plain text tools for matching, ranking and formatting. words() splits text into
 * lower-cased tokens and is the base of the matching side: content_words filters its result, and
 * top_keywords and term_vector count what is left, while mentions compares the unfiltered tokens.
 * cosine then compares two term vectors. The remaining functions shape strings for ids and for
 * display, and work on bytes without sharing any state.
 */
#include "engine/text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <unordered_map>

namespace sagewell::engine {
namespace {

// Bytes from 0x80 up belong to multi-byte UTF-8 characters; counting them as word bytes keeps a
// word such as "café" in one piece.
bool word_byte(unsigned char c) { return std::isalnum(c) || c >= 0x80; }

// The set is built once, on first use. std::less<> allows lookups by string_view without making a
// string, and the entries are lower case, so the word looked up must be too.
const std::set<std::string, std::less<>>& stopwords() {
  static const std::set<std::string, std::less<>> kWords = {
      "a", "about", "above", "after", "again", "against", "all", "also", "am", "an", "and", "any",
      "are", "as", "at", "be", "because", "been", "before", "being", "below", "between", "both",
      "but", "by", "can", "could", "did", "do", "does", "doing", "down", "during", "each",
      "either", "even", "ever", "few", "for", "from", "further", "get", "got", "had", "has",
      "have", "having", "he", "her", "here", "hers", "him", "his", "how", "i", "if", "in", "into",
      "is", "it", "its", "itself", "just", "let", "like", "made", "make", "many", "may", "me",
      "might", "more", "most", "much", "must", "my", "need", "no", "nor", "not", "now", "of",
      "off", "on", "once", "one", "only", "or", "other", "ought", "our", "ours", "out", "over",
      "own", "per", "same", "she", "should", "so", "some", "such", "than", "that", "the", "their",
      "theirs", "them", "then", "there", "these", "they", "this", "those", "through", "to", "too",
      "under", "until", "up", "upon", "us", "very", "want", "was", "we", "were", "what", "when",
      "where", "whether", "which", "while", "who", "whom", "why", "will", "with", "within",
      "without", "would", "yes", "yet", "you", "your", "yours", "able", "really", "think",
      "consider", "considering", "thinking", "planning", "plan", "plans", "next", "year", "years",
      "month", "months", "currently", "thing", "things", "lot", "way", "well", "good", "best",
      "better", "new", "two", "three", "first", "second", "going", "wants", "wondering", "help",
      "advice", "decide", "decision", "option", "options", "onto", "via", "etc", "around",
      "roughly", "approximately", "today", "people", "someone", "open", "opening", "start",
      "starting", "launch", "launching", "expand", "expanding", "buy", "buying", "sell",
      "selling", "raise", "raising", "hire", "hiring", "enter", "entering", "build", "building",
      "making", "take", "taking", "move", "moving", "add", "adding", "run", "running", "use",
      "using", "keep", "put", "create", "creating", "grow", "cut", "reduce", "increase", "invest",
      "investing", "spend", "spending", "pay", "paying", "give", "come", "look", "see", "know",
      "find", "try", "ask", "work", "call", "annual", "current", "existing",
  };
  return kWords;
}

// An empty word would also pass; the caller's length test comes first and rules that out.
bool all_digits(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

// Any byte that is not a word byte ends the current word, except an apostrophe inside one: "Don't
// stop-now" gives "dont", "stop" and "now".
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (word_byte(c)) {
      current.push_back(static_cast<char>(std::tolower(c)));
    } else if (c == '\'' && !current.empty() && i + 1 < text.size() &&
               word_byte(static_cast<unsigned char>(text[i + 1]))) {
      continue;
    } else if (!current.empty()) {
      out.push_back(std::move(current));
      // A moved-from string has unspecified contents, so it is cleared before the next word is
      // collected.
      current.clear();
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

bool is_stopword(std::string_view word) { return stopwords().count(word) > 0; }

std::vector<std::string> content_words(std::string_view text) {
  std::vector<std::string> out;
  for (auto& w : words(text)) {
    // The length is in bytes. "q3" is too short and "2024" is all digits, so both are dropped,
    // while "b2b" stays.
    if (w.size() >= 3 && !is_stopword(w) && !all_digits(w)) out.push_back(std::move(w));
  }
  return out;
}

// Ranks content words by how often they occur, then by which came first: "coffee shop rent shop"
// gives "shop", "coffee", "rent".
std::vector<std::string> top_keywords(std::string_view text, std::size_t limit) {
  std::unordered_map<std::string, std::pair<int, std::size_t>> stats;  // count, first position
  const auto list = content_words(text);
  for (std::size_t i = 0; i < list.size(); ++i) {
    // try_emplace does nothing for a word already present, so the position of its first occurrence
    // is kept while the count goes up.
    auto [it, inserted] = stats.try_emplace(list[i], 0, i);
    ++it->second.first;
  }
  std::vector<std::pair<std::string, std::pair<int, std::size_t>>> ranked(stats.begin(),
                                                                           stats.end());
  // No two words share a first position, so the order is fully determined and does not depend on
  // how the hash map iterates.
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    if (a.second.first != b.second.first) return a.second.first > b.second.first;
    return a.second.second < b.second.second;
  });
  std::vector<std::string> out;
  for (auto& entry : ranked) {
    if (out.size() >= limit) break;
    out.push_back(entry.first);
  }
  return out;
}

TermVector term_vector(std::string_view text) {
  TermVector out;
  for (const auto& w : content_words(text)) out[w] += 1.0;
  return out;
}

// Divides the dot product by both vector lengths, so repeating a whole text does not change the
// result. Terms {x: 1, y: 1} against {x: 1} give 1 / sqrt(2), about 0.71; an empty vector gives 0.
double cosine(const TermVector& a, const TermVector& b) {
  if (a.empty() || b.empty()) return 0.0;
  double dot = 0.0, na = 0.0, nb = 0.0;
  for (const auto& [term, weight] : a) {
    na += weight * weight;
    auto it = b.find(term);
    if (it != b.end()) dot += weight * it->second;
  }
  // This needs its own loop, because the one above visits only the terms of `a`.
  for (const auto& entry : b) nb += entry.second * entry.second;
  if (na == 0.0 || nb == 0.0) return 0.0;
  // Rounding can push the quotient of two equal vectors slightly past 1, hence the clamp.
  return std::clamp(dot / (std::sqrt(na) * std::sqrt(nb)), 0.0, 1.0);
}

// Slides the term's words along the text's words, so case and punctuation do not matter. A term
// without any words is never mentioned.
bool mentions(std::string_view text, std::string_view term) {
  const auto needle = words(term);
  if (needle.empty()) return false;
  const auto hay = words(text);
  if (hay.size() < needle.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    bool match = true;
    for (std::size_t k = 0; k < needle.size() && match; ++k) {
      const bool last = k + 1 == needle.size();
      // Only the last word may match as a prefix, which lets endings through: "coffee shop" is
      // found in "Coffee shops" but not in "coffees shop". By the same rule "car" is found in
      // "carpet".
      match = last ? hay[i + k].rfind(needle[k], 0) == 0 : hay[i + k] == needle[k];
    }
    if (match) return true;
  }
  return false;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view text) {
  std::size_t start = 0, end = text.size();
  while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(start, end - start));
}

// Each run of other characters becomes one hyphen, with none at either end: "Hold & wait!" gives
// "hold-wait". Text without letters or digits gives an empty string.
std::string slug(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out.push_back(static_cast<char>(std::tolower(c)));
    } else if (!out.empty() && out.back() != '-') {
      out.push_back('-');
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// Splits on whitespace only, so punctuation stays with its word, and runs of spaces shrink to one.
// The dots appear only when something was cut: two words of "open a shop" give "open a...".
std::string first_words(std::string_view text, std::size_t n) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  if (parts.size() <= n) return join(parts, " ");
  parts.resize(n);
  return join(parts, " ") + "...";
}

std::string capitalize(std::string_view text) {
  std::string out(text);
  // toupper needs the cast, since a negative char is outside the range it accepts.
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

// Puts commas between items and "and" before the last: "a, b and c", or "a and b" for two.
std::string join_readable(const std::vector<std::string>& items) {
  if (items.empty()) return "";
  if (items.size() == 1) return items[0];
  std::string out;
  for (std::size_t i = 0; i + 1 < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out + " and " + items.back();
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

// Picks the unit by magnitude, so losses scale like gains: with "$", 2,500,000 gives "$2.50M",
// 12,345 gives "$12K", 1,500 gives "$1.5K" and -300 gives "-$300".
std::string format_money(double value, std::string_view symbol) {
  const double magnitude = std::fabs(value);
  // The minus goes before the symbol, which is why the branches below print the magnitude and not
  // the value.
  const std::string sign = (value < 0 ? "-" : "") + std::string(symbol);
  char buffer[64];
  if (magnitude >= 1'000'000.0) {
    std::snprintf(buffer, sizeof buffer, "%s%.2fM", sign.c_str(), magnitude / 1'000'000.0);
  } else if (magnitude >= 10'000.0) {
    std::snprintf(buffer, sizeof buffer, "%s%.0fK", sign.c_str(), std::round(magnitude / 1000.0));
  } else if (magnitude >= 1'000.0) {
    std::snprintf(buffer, sizeof buffer, "%s%.1fK", sign.c_str(), magnitude / 1000.0);
  } else {
    std::snprintf(buffer, sizeof buffer, "%s%.0f", sign.c_str(), std::round(magnitude));
  }
  return buffer;
}

// Expects a fraction, not a percentage: 0.256 gives "26%".
std::string format_percent(double fraction) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.0f%%", std::round(fraction * 100.0));
  return buffer;
}

}  // namespace sagewell::engine
