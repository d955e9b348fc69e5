#pragma once
// The prose of a run: theory units' thinking, solutions, syntheses, recommendation texts and the
// final response. Written as Markdown with the headings, lists and pipe tables that the client's
// report reads (verdict line first, then financial outlook, scenarios, key risks, plan, evidence).
// Every figure in it comes from the run's financial model or, as written, from the brief.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/brief.h"
#include "engine/compression.h"
#include "engine/financial_model.h"
#include "engine/knowledge.h"
#include "engine/lens.h"
#include "engine/option_text.h"
#include "engine/simulation.h"

namespace sagewell::engine {

using Vocabulary = std::vector<std::pair<std::string, std::string>>;

// The placeholders every template may use: {topic}, {subject}, {k1}..{k3}, {investment} (a noun
// phrase: "the $250K outlay"), {revenue}, {margin}, {growth}, {horizon}, {milestone}.
Vocabulary vocabulary_for(const BriefProfile& brief, const FinancialModel& model);

// Thinking before the unit's simulation (or all of it when the unit runs none) and after it.
struct Thinking {
  std::string opening;
  std::string closing;
};
Thinking unit_thinking(const Lens& lens, const std::string& framework, const BriefProfile& brief,
                       const FinancialModel& model, const OptionOutlook& option, const OptionText& option_words,
                       const std::vector<Chunk>& references, bool simulated, Rng& rng);

std::string solution_content(const Lens& lens, const OptionText& option, const Vocabulary& words);
std::string lens_insight(const Lens& lens, const Vocabulary& words);
std::string synthesis_content(const std::vector<const Solution*>& members, const OptionText& option);

enum class Verdict { go, conditional_go, defer, no_go, rejected_alternative };
std::string verdict_label(Verdict verdict);  // "GO", "Conditional GO", "DEFER", "NO-GO", ""

struct RiskLine {
  std::string risk;
  std::string mitigation;
};

struct RecommendationText {
  Verdict verdict = Verdict::conditional_go;
  const OptionOutlook* option = nullptr;
  const OptionText* words = nullptr;
  std::string verdict_reason;             // why the model holds the verdict back, when it does
  Verdict overall = Verdict::defer;       // the run's
  std::vector<std::string> insights;      // from the contributing units
  std::vector<std::string> revisions;     // repair notes, in order
  std::vector<RiskLine> risks;
  std::vector<std::string> steps;
  std::vector<const Chunk*> evidence;     // cited documents
  std::vector<std::string> evidence_lenses;  // the unit name citing each document
};
std::string recommendation_content(const RecommendationText& text, const FinancialModel& model);

// One risk a practicality gate named, with the gate's score and the mitigation it gave for it.
struct GateRisk {
  std::string gate;
  int score = 0;
  std::string risk;
  std::string mitigation;
};

// The stored final response of a run, read back by the history. Each item is written as the
// client composes a recommendation (title, content, "Reasoning:", "Next steps:"), with its
// practicality review under the title: the score (or why there is none), the validation state
// and the risks the gates named, so a reader of the text alone sees what the live run showed.
struct FinalItem {
  std::string title;
  std::string content;
  std::string reasoning;
  std::vector<std::string> steps;
  std::optional<double> score;   // the average feasibility, when it counts
  std::string validation_state;  // "approved", "repaired", "validation_incomplete", ...; else the status
  std::vector<GateRisk> gate_risks;
};

// "Practicality review: 87.2 of 100 (approved)", or "... not scored (validation incomplete)".
std::string practicality_review_line(const FinalItem& item);
std::string final_output(Verdict overall, const std::string& summary,
                         const std::vector<FinalItem>& recommendations,
                         const std::vector<FinalItem>& vetoed, const std::string& model_section);

// The first line of a recommendation's content. A NO-GO is said as "Not recommended" unless the
// run's overall verdict is NO-GO, so that the text as a whole reads as the overall verdict.
std::string verdict_line(Verdict verdict, const OptionText& option, const std::string& reason, Verdict overall);

}  // namespace sagewell::engine
