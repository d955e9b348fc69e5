#pragma once
// The prose of a run: theory units' thinking, solutions, syntheses, recommendation texts and the
// final response. Written as Markdown with the headings, lists and pipe tables that the client's
// report reads (verdict line first, then financial outlook, scenarios, key risks, plan, evidence).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/brief.h"
#include "engine/compression.h"
#include "engine/knowledge.h"
#include "engine/lens.h"
#include "engine/simulation.h"

namespace sagewell::engine {

using Vocabulary = std::vector<std::pair<std::string, std::string>>;

// The placeholders every template may use: {topic}, {subject}, {k1}..{k3}, {investment},
// {tranche}, {revenue}, {margin}, {growth}, {horizon}, {milestone}.
Vocabulary vocabulary_for(const BriefProfile& brief);

// Thinking before the unit's simulation (or all of it when the unit runs none) and after it.
struct Thinking {
  std::string opening;
  std::string closing;
};
Thinking unit_thinking(const Lens& lens, const std::string& framework, const BriefProfile& brief,
                       const std::vector<Chunk>& references,
                       const std::optional<EnsembleSummary>& simulation, Stance stance, Rng& rng);

std::string solution_content(const Lens& lens, Stance stance, const Vocabulary& words);
std::string lens_insight(const Lens& lens, const Vocabulary& words);

std::string synthesis_title(Stance stance);
std::string synthesis_content(const std::vector<const Solution*>& members, Stance stance,
                              const Vocabulary& words);

enum class Verdict { go, conditional_go, defer, no_go, rejected_alternative };
std::string verdict_label(Verdict verdict);  // "GO", "Conditional GO", "DEFER", "NO-GO", ""

struct RiskLine {
  std::string risk;
  std::string mitigation;
};

struct RecommendationText {
  Verdict verdict = Verdict::conditional_go;
  Stance stance = Stance::phased;
  std::vector<std::string> insights;      // from the contributing units
  std::vector<std::string> revisions;     // repair notes, in order
  const CashModel* model = nullptr;
  const EnsembleSummary* outlook = nullptr;
  std::vector<RiskLine> risks;
  std::vector<std::string> steps;
  std::vector<const Chunk*> evidence;     // cited documents
  std::vector<std::string> evidence_lenses;  // the unit name citing each document
};
std::string recommendation_content(const RecommendationText& text, const Vocabulary& words);
std::vector<std::string> suggested_steps(Stance stance, const Vocabulary& words);

// The stored final response of a run, read back by the history.
struct FinalItem {
  std::string title;
  std::string verdict_line;
  std::string content;
  std::string reasoning;
  std::vector<std::string> steps;
};
std::string final_output(Verdict overall, const std::string& summary,
                         const std::vector<FinalItem>& recommendations,
                         const std::vector<FinalItem>& vetoed);

// The first line of a recommendation's content.
std::string verdict_line(Verdict verdict, Stance stance, const Vocabulary& words);

}  // namespace sagewell::engine
