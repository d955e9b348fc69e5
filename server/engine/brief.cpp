#include "engine/brief.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

#include "engine/regex_bounds.h"
#include "engine/text.h"

namespace sagewell::engine {
namespace {

// The sentences of a text; a point between digits does not end one.
std::vector<std::string> sentences_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool decimal_point = c == '.' && i > 0 && i + 1 < text.size() &&
                               std::isdigit(static_cast<unsigned char>(text[i - 1])) &&
                               std::isdigit(static_cast<unsigned char>(text[i + 1]));
    if ((c == '.' && !decimal_point) || c == '?' || c == '!' || c == '\n') {
      if (!trim(text.substr(start, i - start)).empty()) out.push_back(trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (!trim(text.substr(start)).empty()) out.push_back(trim(text.substr(start)));
  return out;
}

// A first word that only carries the sentence's capital: a common word, or one the brief also
// writes in lower case elsewhere. Names ("Harbor Lane Bakery") keep their capital.
bool capital_only_starts_sentence(const std::string& text, const std::string& problem) {
  const auto ws = words(text);
  if (ws.empty()) return false;
  static const std::set<std::string> kCommon = {
      "open", "raise", "lower", "cut", "hire", "buy", "sell", "expand", "launch", "enter", "build", "move",
      "add", "close", "invest", "acquire", "start", "stop", "keep", "replace", "switch", "offer", "introduce",
      "create", "develop", "rent", "lease", "outsource", "merge", "spend", "reduce", "increase", "use",
      "adopt", "automate", "relocate", "go", "take", "make", "run", "change", "drop", "partner", "franchise"};
  const auto& first = ws.front();
  if (is_stopword(first) || kCommon.count(first)) return true;
  // Elsewhere in lower case: the word preceded by a blank and starting in lower case.
  return problem.find(" " + first + " ") != std::string::npos;
}

struct Subject {
  std::string text;
  bool verb_phrase = false;
  bool gerund = false;
};

Subject find_subject(const std::string& problem) {
  static const std::regex kVerbLead(
      R"(\b(?:should|could|can|do|shall)\s+(?:we|i|you|they|our (?:company|team|business|firm)|the (?:company|team|business|firm))\s+|\b(?:whether|how) (?:or not )?to\s+|\b(?:wants?|plans?|planning|intends?|aims?|looking|hoping|need|needs|decide|deciding|trying|ready|going)\s+to\s+|\bis it (?:wise|worth it|a good idea|smart|sensible) to\s+|\bwould it (?:be wise|make sense|be smart) to\s+)",
      std::regex::icase);
  static const std::regex kGerundLead(
      R"(\b(?:considering|weighing|evaluating|exploring|contemplating|thinking about|thinking of)\s+(?:whether to\s+)?)",
      std::regex::icase);
  // The first sentence that names the decision with a lead ("we are deciding whether to ...");
  // else the first sentence as it stands.
  const auto sentences = sentences_of(problem);
  Subject out;
  std::smatch m;
  for (const auto& whole : sentences) {
    const auto sentence = regex_piece(whole);
    if (std::regex_search(sentence, m, kVerbLead)) {
      out.text = m.suffix().str();
      out.verb_phrase = true;
      break;
    }
  }
  if (out.text.empty()) {
    for (const auto& whole : sentences) {
      const auto sentence = regex_piece(whole);
      if (std::regex_search(sentence, m, kGerundLead)) {
        out.text = m.suffix().str();
        out.verb_phrase = m.str().find("whether to") != std::string::npos;
        out.gerund = !out.verb_phrase;
        break;
      }
    }
  }
  if (out.text.empty() && !sentences.empty()) out.text = regex_piece(sentences.front());
  // Stop at a clause that starts a second question or an aside.
  static const std::regex kClauseEnd(R"(,\s*(?:or|and|but|given|since|because|which|so)\b|;|:|\s+or not\b)",
                                     std::regex::icase);
  if (std::regex_search(out.text, m, kClauseEnd)) out.text = m.prefix().str();
  // The amount is reported on its own; the subject reads better without it ("for $250,000").
  static const std::regex kAmountClause(R"(\s+(?:for|at|with|costing|worth)\s+(?:about\s+|around\s+|roughly\s+)?~?(?:[$€£¥₹]|(?:usd|eur|gbp|chf)\s)\S*.*$)",
                                        std::regex::icase);
  out.text = std::regex_replace(out.text, kAmountClause, "");
  out.text = first_words(trim(out.text), 14);
  if (out.text.size() >= 3 && out.text.compare(out.text.size() - 3, 3, "...") == 0) {
    out.text.resize(out.text.size() - 3);
  }
  while (!out.text.empty() && std::string(",;:-").find(out.text.back()) != std::string::npos) {
    out.text.pop_back();
  }
  if (!out.text.empty() && capital_only_starts_sentence(out.text, problem) &&
      !(out.text.size() > 1 && std::isupper(static_cast<unsigned char>(out.text[1])))) {
    out.text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out.text[0])));
  }
  return out;
}

}  // namespace

BriefProfile profile_brief(const std::string& problem, const std::vector<std::string>& context) {
  BriefProfile brief;
  brief.problem = trim(problem);
  brief.keywords = top_keywords(brief.problem, 12);
  // The context's keywords come from its first texts up to a bound, so that the memory and time
  // a run spends on its context do not grow with what was attached.
  std::string context_text;
  for (const auto& c : context) {
    if (context_text.size() >= kContextKeywordBytes) break;
    context_text.append(c, 0, kContextKeywordBytes - context_text.size());
    context_text += '\n';
  }
  std::set<std::string> seen(brief.keywords.begin(), brief.keywords.end());
  for (auto& w : top_keywords(context_text, 16)) {
    if (seen.insert(w).second && brief.context_keywords.size() < 8) brief.context_keywords.push_back(w);
  }
  brief.figures = read_figures(brief.problem, 0);
  brief.context_count = context.size();
  for (std::size_t i = 0; i < context.size() && i < kContextTextsRead; ++i) {
    const auto head = context[i].substr(0, kContextBytesRead);
    for (auto& f : read_figures(head, static_cast<int>(i + 1))) brief.figures.push_back(std::move(f));
  }
  brief.options = find_options(brief.problem);

  const auto subject = find_subject(brief.problem);
  if (subject.text.empty()) {
    brief.subject = brief.keywords.empty() ? "the proposal" : join(brief.keywords, " ");
    brief.topic = "the proposal";
  } else {
    brief.subject = subject.text;
    brief.topic = subject.verb_phrase ? "the plan to " + subject.text
                  : subject.gerund    ? "the option of " + subject.text
                                      : "the proposal (" + subject.text + ")";
  }
  return brief;
}

}  // namespace sagewell::engine
