#pragma once
// The one financial model of a run. Built once from the roles of the brief's figures (and the
// attached context's), it holds the plan's inputs, what was assumed where the brief says
// nothing, and for each option compared its monthly cash flows: the expected path, the Monte
// Carlo ensemble with its scenarios, and whether the cash on hand can carry it. Every figure a
// run states comes from here.
#include <string>
#include <vector>

#include "engine/brief.h"
#include "engine/options.h"
#include "engine/random.h"
#include "engine/simulation.h"

namespace sagewell::engine {

struct CostLine {
  std::string label;   // "rent and fit-out"
  double monthly = 0;  // per month
  std::string text;    // as written ("$42,000 per month")
  int source = 0;      // 0: the brief; n: the n-th context text
};

struct ModelInputs {
  std::string currency = "$";
  double outlay = 0;  // one-time
  bool outlay_given = false;
  std::vector<CostLine> recurring;
  double monthly_revenue = 0;  // of the new course at its full rate
  bool revenue_given = false;
  std::string revenue_basis;   // how it was reached, when not read as such
  double current_annual_revenue = 0;
  bool current_given = false;
  double margin = 0.22;        // operating margin at the full rate
  bool margin_given = false;
  double variable_share = 0.78;  // costs that scale with sales
  int ramp_months = 6;
  bool ramp_given = false;
  double cash_on_hand = 0;
  bool cash_given = false;
  double growth = 0.03;
  bool growth_given = false;
  double volatility = 0.30;
  int horizon_months = 36;
  bool horizon_given = false;
  double discount_rate = 0.10;
  std::string deadline;        // "March 2026"
  double price = 0;            // per customer and month, when named
  double customers = 0;
  double headcount = 0;

  double monthly_costs() const;
};

struct OptionOutlook {
  OptionSpec option;
  CashModel model;
  PathResult expected;     // sales on plan
  Ensemble ensemble;
  EnsembleSummary summary;
  double full_rate_profit = 0;  // operating cash a month once sales reach their full rate
  bool fundable = true;         // the expected peak need fits in the cash on hand (true when unknown)
  double funding_gap = 0;       // how much more than the cash on hand it needs
};

struct FinancialModel {
  ModelInputs inputs;
  std::vector<std::string> readings;     // what was read, with its source
  std::vector<std::string> assumptions;  // what was assumed where the brief says nothing
  std::vector<std::string> conflicts;    // figures that disagree, and which one the model uses
  std::vector<OptionOutlook> options;    // in the order compared
  int paths = 0;

  // Every money amount the model states (inputs, per-option figures, scenarios, yearly cash).
  std::vector<double> money_figures() const;
  std::string money(double value) const;
};

constexpr int kModelPaths = 400;

// Why the model holds an option back from a GO, whatever its feasibility: it loses money in
// most scenarios (a chance of a negative net present value above one half), or, with sales on
// plan, it needs more cash than the business holds.
enum class ModelHold { none, loses_money, unfundable };
ModelHold model_hold(const OptionOutlook& option);
inline bool held_by_model(const OptionOutlook& option) { return model_hold(option) != ModelHold::none; }

FinancialModel build_financial_model(const BriefProfile& brief, Rng& rng, int paths = kModelPaths);

// The cumulative expected cash at the end of each year of the horizon, from the mean path.
std::vector<double> yearly_cash(const OptionOutlook& outlook);

}  // namespace sagewell::engine
