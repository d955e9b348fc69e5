#pragma once
// What the engine reads from a decision brief: its subject, keywords and the numbers it names
// (amounts, rates, horizons), from which the financial model takes its inputs.
#include <string>
#include <vector>

namespace sagewell::engine {

enum class QuantityKind { money, percent, months, count };

struct Quantity {
  QuantityKind kind = QuantityKind::count;
  double value = 0;   // dollars, fraction (0.12 for 12%), months, or a plain count
  std::string text;   // as written
  std::string cue;    // the nearest content word before the number ("revenue of $600K")
  std::string cue_after;  // the content word right after it ("18% margin")
  std::string per;        // for a price: "month", "year" or "unit" ("$49 per month")
  std::string currency;   // "$", "€" or "£" when the amount names its currency
};

struct FinancialInputs {
  double investment = 120'000;    // upfront outlay, dollars
  double annual_revenue = 0;      // 0: derived from the investment
  double margin = 0.22;           // operating margin on revenue
  double growth = 0.08;           // expected annual growth of the revenue driver
  int horizon_months = 36;
  bool investment_given = false;  // each flag: taken from the brief rather than assumed
  bool revenue_given = false;
  bool margin_given = false;
  bool growth_given = false;
  bool horizon_given = false;
  std::string revenue_basis;      // how a derived revenue was reached ("1200 customers at $49 per month")
  std::string currency = "$";     // of the brief's first amount that names one
};

struct BriefProfile {
  std::string problem;                 // trimmed brief
  std::string subject;                 // "open a second bakery location in Lyon"
  std::string topic;                   // "the plan to open a second bakery location in Lyon"
  std::vector<std::string> keywords;   // of the brief, most frequent first
  std::vector<std::string> context_keywords;  // of the attached context, not in `keywords`
  std::vector<Quantity> quantities;    // in order of appearance, brief first
  FinancialInputs finance;
};

std::vector<Quantity> find_quantities(const std::string& text);
BriefProfile profile_brief(const std::string& problem, const std::vector<std::string>& context);

}  // namespace sagewell::engine
