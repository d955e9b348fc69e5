#pragma once
// The words of each option compared: its title, what it commits to (with the model's figures
// for it, so no two options read alike), its steps and the signal that confirms it.
#include <string>
#include <vector>

#include "engine/financial_model.h"
#include "engine/lens.h"

namespace sagewell::engine {

struct OptionText {
  std::string title;
  std::string core;                // one or two whole sentences
  std::vector<std::string> steps;  // without a closing full stop
  std::string signal;              // "sales covering the monthly costs by month 6"
  std::string summary;             // one short sentence with the option's key figures
};

OptionText option_text(const OptionOutlook& option, const FinancialModel& model, const std::string& topic);

// "the $250K outlay" or "the $101K of cash the plan needs before it pays its way".
std::string commitment_phrase(const OptionOutlook& option, const FinancialModel& model);

}  // namespace sagewell::engine
