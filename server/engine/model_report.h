#pragma once
// The financial model as a run reports it: the sentence of figures a unit's thinking names, the
// "Financial model" section of the final text (the figures read with their roles and sources,
// the assumptions, figures that disagree and the options compared) and the final record's
// `financial_model` object.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/brief.h"
#include "engine/financial_model.h"
#include "engine/option_text.h"

namespace sagewell::engine {

// What the brief gave, in a sentence: "rent and fit-out of $42,000 a month, ... and cash on hand of
// $350,000"; at most `limit` figures (a unit's thinking names six, the report lists them all).
std::string figures_read(const BriefProfile& brief, std::size_t limit = SIZE_MAX);

struct ComparedOption {
  const OptionOutlook* option = nullptr;
  std::string title;
  std::string verdict;  // "" when no recommendation judged it
};
std::string model_section(const BriefProfile& brief, const FinancialModel& model,
                          const std::vector<ComparedOption>& compared);

// The model as the record holds it: inputs, readings, assumptions, conflicts, each option's
// figures with its verdict (by option index), and every money figure the run states.
nlohmann::json model_record(const FinancialModel& model, const std::vector<OptionText>& texts,
                            const std::vector<std::string>& verdicts);

}  // namespace sagewell::engine
